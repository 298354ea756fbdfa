#include "uefi/handover/virtual_map.h"

#include <cstring>

#include "include/boot_options.h"
#include "lib/address.h"
#include "uefi/firmware/system_table.h"
#include "uefi/services/memory_map.h"

namespace {

constexpr uint64_t first_virtual_address = 0x20000000;
constexpr uint64_t no_virtual_address = UINT64_MAX;

// A region keeps its offset within the largest page that a kernel may use, and one that could be
// mapped by whole blocks keeps that alignment.
constexpr uint32_t largest_page = 0x10000;
constexpr uint32_t block_size = 0x200000;

bool is_runtime(const EFI_MEMORY_DESCRIPTOR& region) {
  return region.Attribute & EFI_MEMORY_RUNTIME;
}

uint64_t take_virtual_address(const EFI_MEMORY_DESCRIPTOR& region, uint64_t& next_free) {
  const uint32_t offset = region.PhysicalStart % largest_page;
  const uint64_t size = offset + region.NumberOfPages * EFI_PAGE_SIZE;
  const bool whole_blocks = region.PhysicalStart % block_size == 0 && size >= block_size;
  const uint64_t start = align_up(next_free, whole_blocks ? block_size : largest_page);
  next_free = start + size;
  return start + offset;
}

}  // namespace

EFI_STATUS allocate_runtime_virtual_map(std::span<uint8_t>& runtime_virtual_map,
                                        UINTN& descriptor_size, uint32_t& descriptor_version) {
  memory_map_geometry geometry;
  uint8_t* buffer;
  if (EFI_STATUS status = probe_memory_map(geometry)) return status;
  if (EFI_STATUS status = allocate_pool(EfiLoaderData, geometry.size, buffer)) return status;
  runtime_virtual_map = {buffer, geometry.size};
  descriptor_size = geometry.descriptor_size;
  descriptor_version = geometry.descriptor_version;
  return EFI_SUCCESS;
}

EFI_STATUS assign_runtime_virtual_addresses(boot_memory_map& map,
                                            std::span<uint8_t> runtime_virtual_map,
                                            uint32_t& count) {
  std::span<uint8_t> room = runtime_virtual_map;
  uint64_t next_free = first_virtual_address;
  count = 0;
  for (uint32_t i = 0, end = descriptor_count(map); i < end; ++i) {
    EFI_MEMORY_DESCRIPTOR& region = descriptor_at(map, i);
    if (!is_runtime(region)) continue;
    if (novamap_flag) {
      region.VirtualStart = region.PhysicalStart;
      continue;
    }
    if (room.size() < map.descriptor_size) return EFI_BUFFER_TOO_SMALL;
    region.VirtualStart = take_virtual_address(region, next_free);
    memcpy(room.data(), &region, map.descriptor_size);
    room = room.subspan(map.descriptor_size);
    ++count;
  }
  return EFI_SUCCESS;
}

void revoke_runtime_virtual_addresses(boot_memory_map& map) {
  for (uint32_t i = 0, end = descriptor_count(map); i < end; ++i) {
    EFI_MEMORY_DESCRIPTOR& region = descriptor_at(map, i);
    if (is_runtime(region)) region.VirtualStart = no_virtual_address;
  }
}
