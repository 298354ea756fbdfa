#include "uefi/handover/handover.h"

#include "include/boot_options.h"
#include "include/boot_registers.h"
#include "lib/address.h"
#include "uefi/console/printer.h"
#include "uefi/firmware/system_table.h"
#include "uefi/handover/device_tree.h"
#include "uefi/handover/exit_boot_services.h"
#include "uefi/handover/tree_source.h"
#include "uefi/handover/virtual_map.h"
#include "uefi/records/cpu_state.h"
#include "uefi/services/pages.h"

namespace {

struct handover {
  EFI_HANDLE image_handle;
  uint32_t kernel_exec_address;
  const char* command_line;
  exit_context context;
  UINTN descriptor_size;  // of the runtime virtual map
  uint32_t descriptor_version;
};

/// Boot services are gone: nothing can be printed, and nothing may fail.
[[noreturn]] void enter_kernel(const handover& state) {
  const exit_context& context = state.context;
  if (!novamap_flag) {
    const EFI_STATUS status = runtime_services().SetVirtualAddressMap(
        context.runtime_descriptor_count * state.descriptor_size, state.descriptor_size,
        state.descriptor_version, context.runtime_virtual_map.data());
    if (status != EFI_SUCCESS) revoke_runtime_virtual_addresses(*context.final_map);
  }
  record_exit_cpu_state();
  uefi_handoff_entry(state.kernel_exec_address, context.boot_device_tree,
                     total_size_of(context.boot_device_tree));
}

/// Returns only on failure.
void boot_with_tree_from(const tree_source& source, handover& state) {
  log_printf(LOG_INFO "Exiting boot services...\n");
  uint32_t tree;
  if (allocate_pages_below(device_tree_buffer_size, tree, no_address_limit) != EFI_SUCCESS) {
    log_printf(LOG_ERROR "Unable to allocate memory for new device tree.\n");
    return;
  }
  state.context.boot_device_tree = pointer_to(tree);

  if (!build_boot_device_tree(pointer_to(tree), source, state.command_line)) {
    log_printf(LOG_ERROR "Unable to construct new device tree.\n");
  } else if (exit_boot_services_with_retry(state.image_handle, state.context,
                                           patch_memory_map_properties) != EFI_SUCCESS) {
    log_printf(LOG_ERROR "Exit boot services failed.\n");
  } else {
    enter_kernel(state);
  }
  free_pages_of_size(device_tree_buffer_size, tree);
}

EFI_STATUS try_to_boot(const EFI_LOADED_IMAGE_PROTOCOL& image, handover& state) {
  if (!novamap_flag) {
    if (EFI_STATUS status = allocate_runtime_virtual_map(
            state.context.runtime_virtual_map, state.descriptor_size, state.descriptor_version)) {
      log_printf(LOG_ERROR "Unable to retrieve UEFI memory map.\n");
      return status;
    }
  }
  tree_source source;
  if (choose_tree_source(image, state.command_line, source) == EFI_SUCCESS) {
    boot_with_tree_from(source, state);
    release_tree_source(source);
  }
  if (!novamap_flag) free_pool(state.context.runtime_virtual_map.data());
  return EFI_LOAD_ERROR;
}

}  // namespace

EFI_STATUS build_device_tree_and_exit(EFI_HANDLE image_handle,
                                      const EFI_LOADED_IMAGE_PROTOCOL& image,
                                      uint32_t kernel_exec_address, const char* command_line) {
  handover state = {};
  state.image_handle = image_handle;
  state.kernel_exec_address = kernel_exec_address;
  state.command_line = command_line;

  const EFI_STATUS status = try_to_boot(image, state);
  log_printf(LOG_ERROR "Failed to update FDT and exit boot services\n");
  return status;
}
