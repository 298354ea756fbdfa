#include "uefi/services/memory_map.h"

#include "uefi/firmware/system_table.h"

namespace {

/// The map grows between the probe and the fetch, if only by the record's own allocation.
constexpr uint32_t spare_descriptors = 32;

}  // namespace

EFI_STATUS probe_memory_map(memory_map_geometry& geometry) {
  UINTN key;
  geometry.size = 0;
  const EFI_STATUS status = boot_services().GetMemoryMap(
      &geometry.size, nullptr, &key, &geometry.descriptor_size, &geometry.descriptor_version);
  // Firmware tells the size by refusing a buffer that is too small. No map is empty, so any other
  // answer, even success, has told us nothing.
  return status == EFI_BUFFER_TOO_SMALL ? EFI_SUCCESS : EFI_LOAD_ERROR;
}

EFI_STATUS get_boot_memory_map(boot_memory_map*& map, bool install) {
  memory_map_geometry geometry;
  if (EFI_STATUS status = probe_memory_map(geometry)) return status;

  const uint32_t capacity = geometry.size + spare_descriptors * geometry.descriptor_size;
  const EFI_MEMORY_TYPE type = install ? EfiACPIReclaimMemory : EfiLoaderData;
  boot_memory_map* record;
  if (EFI_STATUS status = allocate_pool(type, sizeof *record + capacity, record)) return status;
  record->capacity = capacity;

  // Installing may allocate, so it comes before the fetch.
  if (install) {
    if (EFI_STATUS status = install_or_free_record(boot_memory_map_table_guid, record)) {
      return status;
    }
  }
  if (EFI_STATUS status = fill_boot_memory_map(*record)) {
    if (install) install_configuration_table(boot_memory_map_table_guid, nullptr);
    free_pool(record);
    return status;
  }
  map = record;
  return EFI_SUCCESS;
}

void withdraw_boot_memory_map(boot_memory_map* map) {
  withdraw_and_free_record(boot_memory_map_table_guid, map);
}

EFI_STATUS fill_boot_memory_map(boot_memory_map& map) {
  map.memory_map_size = map.capacity;
  return boot_services().GetMemoryMap(&map.memory_map_size, bytes_behind(map), &map.memory_map_key,
                                      &map.descriptor_size, &map.descriptor_version);
}

uint32_t descriptor_count(const boot_memory_map& map) {
  return map.memory_map_size / map.descriptor_size;
}
