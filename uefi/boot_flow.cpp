#include "uefi/boot_flow.h"

#include "include/boot_options.h"
#include "lib/address.h"
#include "uefi/firmware/system_table.h"
#include "uefi/handover/handover.h"
#include "uefi/records/cpu_state.h"
#include "uefi/records/graphics_output.h"
#include "uefi/records/initrd.h"
#include "uefi/records/memory_reserve.h"
#include "uefi/records/random_seed.h"
#include "uefi/records/screen_info.h"
#include "uefi/records/tpm_event_log.h"
#include "uefi/services/pages.h"

namespace {

/// The installed record, or null when there is no frame buffer to describe.
screen_info_table* set_up_screen() {
  const EFI_GUID& protocol = EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID;
  UINTN size = 0;
  if (locate_handles(protocol, size, nullptr) != EFI_BUFFER_TOO_SMALL) return nullptr;

  screen_info_table* screen = request_screen_info_table();
  if (screen != nullptr && setup_graphics_output(*screen, protocol, size) != EFI_SUCCESS) {
    free_screen_info_table(screen);
    return nullptr;
  }
  return screen;
}

/// The initial RAM disk must lie in the memory that the kernel maps from the start.
uint32_t initrd_limit(uint32_t kernel_exec_address) {
  constexpr uint32_t base_alignment = 0x400000;
  constexpr uint32_t reach = 0x20000000;
  const uint32_t base = align_down(kernel_exec_address, base_alignment);
  return base <= no_address_limit - reach ? base + reach : no_address_limit;
}

void heed_runtime_properties() {
  const auto* properties = static_cast<const EFI_RT_PROPERTIES_TABLE*>(
      find_configuration_table(EFI_RT_PROPERTIES_TABLE_GUID));
  if (properties != nullptr &&
      !(properties->RuntimeServicesSupported & EFI_RT_SUPPORTED_SET_VIRTUAL_ADDRESS_MAP)) {
    novamap_flag = true;
  }
}

}  // namespace

screen_info_table* request_screen_info_table() { return allocate_screen_info_table(); }

EFI_STATUS run_boot_flow(EFI_HANDLE image_handle, const EFI_LOADED_IMAGE_PROTOCOL& image,
                         uint32_t kernel_exec_address, const char* command_line) {
  if (EFI_STATUS status = install_cpu_state_table()) return status;

  // The kernel can do without any of these.
  screen_info_table* screen = set_up_screen();
  install_tpm_event_log_table();
  load_initrd(&image, no_address_limit, initrd_limit(kernel_exec_address), nullptr);
  install_random_seed_table();
  heed_runtime_properties();
  install_memory_reserve_table();

  const EFI_STATUS status =
      build_device_tree_and_exit(image_handle, image, kernel_exec_address, command_line);
  free_screen_info_table(screen);
  return status;
}
