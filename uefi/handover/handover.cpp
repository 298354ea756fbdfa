#include "uefi/handover/handover.h"

#include <optional>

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

/// What the steps have taken so far. All of it starts out empty.
struct handover {
  exit_context context;
  UINTN descriptor_size;  // of the runtime virtual map
  uint32_t descriptor_version;
  tree_source source;
  std::optional<uint32_t> tree_buffer;  // its address, which may be 0
};

EFI_STATUS allocate_virtual_map_if_wanted(handover& state) {
  if (novamap_flag) return EFI_SUCCESS;
  return allocate_runtime_virtual_map(state.context.runtime_virtual_map, state.descriptor_size,
                                      state.descriptor_version);
}

EFI_STATUS allocate_tree_buffer(handover& state) {
  uint32_t address;
  if (EFI_STATUS status =
          allocate_pages_below(device_tree_buffer_size, address, no_address_limit)) {
    return status;
  }
  state.tree_buffer = address;
  state.context.boot_device_tree = pointer_to(address);
  return EFI_SUCCESS;
}

void set_virtual_map_if_wanted(const handover& state) {
  if (novamap_flag) return;
  const exit_context& context = state.context;
  const EFI_STATUS status = runtime_services().SetVirtualAddressMap(
      context.runtime_descriptor_count * state.descriptor_size, state.descriptor_size,
      state.descriptor_version, context.runtime_virtual_map.data());
  if (status != EFI_SUCCESS) revoke_runtime_virtual_addresses(*context.final_map);
}

/// Gives back whatever has been taken, and returns `status`.
EFI_STATUS give_up(const handover& state, EFI_STATUS status = EFI_LOAD_ERROR) {
  if (state.tree_buffer) free_pages_of_size(device_tree_buffer_size, *state.tree_buffer);
  release_tree_source(state.source);
  if (uint8_t* virtual_map = state.context.runtime_virtual_map.data()) free_pool(virtual_map);
  log_printf(LOG_ERROR "Failed to update FDT and exit boot services\n");
  return status;
}

}  // namespace

EFI_STATUS build_device_tree_and_exit(EFI_HANDLE image_handle,
                                      const EFI_LOADED_IMAGE_PROTOCOL& image,
                                      uint32_t kernel_exec_address, const char* command_line) {
  handover state = {};
  if (EFI_STATUS status = allocate_virtual_map_if_wanted(state)) {
    log_printf(LOG_ERROR "Unable to retrieve UEFI memory map.\n");
    return give_up(state, status);
  }
  if (choose_tree_source(image, command_line, state.source) != EFI_SUCCESS) {
    log_printf(LOG_ERROR "Failed to load device tree!\n");
    return give_up(state);
  }

  log_printf(LOG_INFO "Exiting boot services...\n");
  if (allocate_tree_buffer(state) != EFI_SUCCESS) {
    log_printf(LOG_ERROR "Unable to allocate memory for new device tree.\n");
    return give_up(state);
  }
  void* const tree = state.context.boot_device_tree;
  if (!build_boot_device_tree(tree, state.source, command_line)) {
    log_printf(LOG_ERROR "Unable to construct new device tree.\n");
    return give_up(state);
  }
  if (exit_boot_services_with_retry(image_handle, state.context, patch_memory_map_properties) !=
      EFI_SUCCESS) {
    log_printf(LOG_ERROR "Exit boot services failed.\n");
    return give_up(state);
  }

  // Boot services are gone: nothing can be printed, and nothing may fail.
  set_virtual_map_if_wanted(state);
  record_exit_cpu_state();
  uefi_handoff_entry(kernel_exec_address, tree, total_size_of(tree));
}
