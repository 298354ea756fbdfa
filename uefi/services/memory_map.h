// The firmware's memory map.
#pragma once

#include "include/kernel_records.h"
#include "uefi/firmware/types.h"

struct memory_map_geometry {
  UINTN size;
  UINTN descriptor_size;
  uint32_t descriptor_version;
};

/// Asks how large the map is just now.
EFI_STATUS probe_memory_map(memory_map_geometry& geometry);

/// Fetches the map into a new pool block, which the caller owns. With `install`, the record is also
/// published for the kernel. A failure leaves nothing behind and `map` untouched.
EFI_STATUS get_boot_memory_map(boot_memory_map*& map, bool install);

/// Gives up a record that was published.
void withdraw_boot_memory_map(boot_memory_map* map);

/// Fetches the map into a record that exists. It allocates nothing.
EFI_STATUS fill_boot_memory_map(boot_memory_map& map);

uint32_t descriptor_count(const boot_memory_map& map);

/// A firmware's descriptors may be longer than ours, so they are no array.
inline EFI_MEMORY_DESCRIPTOR& descriptor_at(boot_memory_map& map, uint32_t index) {
  return *reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(bytes_behind(map) + index * map.descriptor_size);
}
