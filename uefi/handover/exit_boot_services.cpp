#include "uefi/handover/exit_boot_services.h"

#include "include/boot_options.h"
#include "uefi/firmware/system_table.h"
#include "uefi/handover/device_tree.h"
#include "uefi/handover/virtual_map.h"
#include "uefi/services/memory_map.h"
#include "uefi/services/pci.h"

EFI_STATUS patch_memory_map_properties(boot_memory_map& map, exit_context& context) {
  context.final_map = &map;
  if (EFI_STATUS status = assign_runtime_virtual_addresses(map, context.runtime_virtual_map,
                                                           context.runtime_descriptor_count)) {
    return status;
  }
  return write_memory_map_properties(context.boot_device_tree, map);
}

EFI_STATUS exit_boot_services_with_retry(EFI_HANDLE image_handle, exit_context& context,
                                         exit_callback callback) {
  if (disable_pci_dma_flag) disable_pci_bus_mastering();

  boot_memory_map* map;
  if (EFI_STATUS status = get_boot_memory_map(map, /*install=*/true)) return status;
  if (EFI_STATUS status = callback(*map, context)) {
    withdraw_boot_memory_map(map);
    return status;
  }
  const EFI_STATUS first_attempt =
      boot_services().ExitBootServices(image_handle, map->memory_map_key);
  if (first_attempt != EFI_INVALID_PARAMETER) return first_attempt;

  // The key was stale: some event changed the map. The firmware has stopped its events by now, so
  // one more attempt is enough, but GetMemoryMap is the only other service that it still allows.
  if (EFI_STATUS status = fill_boot_memory_map(*map)) return status;
  if (EFI_STATUS status = callback(*map, context)) return status;
  return boot_services().ExitBootServices(image_handle, map->memory_map_key);
}
