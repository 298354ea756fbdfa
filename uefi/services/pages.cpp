#include "uefi/services/pages.h"

#include <algorithm>
#include <cstring>

#include "lib/address.h"
#include "lib/words.h"
#include "uefi/console/printer.h"
#include "uefi/firmware/system_table.h"
#include "uefi/services/memory_map.h"

namespace {

EFI_STATUS allocate_pages(EFI_ALLOCATE_TYPE how, uint32_t size, uint32_t where, uint32_t& address) {
  EFI_PHYSICAL_ADDRESS result = where;
  const EFI_STATUS status =
      boot_services().AllocatePages(how, EfiLoaderData, page_count(size), &result);
  if (status == EFI_SUCCESS) address = low_word(result);
  return status;
}

/// Whether a region has room for the request, and where.
bool find_room(const EFI_MEMORY_DESCRIPTOR& region, uint32_t size, uint32_t alignment,
               uint32_t lowest, uint32_t& address) {
  if (region.Type != EfiConventionalMemory || region.Attribute & EFI_MEMORY_HOT_PLUGGABLE ||
      region.PhysicalStart >= address_space_size) {
    return false;
  }
  const uint32_t first = std::max(low_word(region.PhysicalStart), lowest);
  const auto start = align_up<uint64_t>(first, alignment);
  const uint64_t end = start + align_up<uint64_t>(size, EFI_PAGE_SIZE);
  address = low_word(start);
  return end <= address_space_size &&
         end <= region.PhysicalStart + region.NumberOfPages * EFI_PAGE_SIZE;
}

}  // namespace

EFI_STATUS allocate_pages_below(uint32_t size, uint32_t& address, uint32_t highest) {
  if (size > largest_allocation) return EFI_OUT_OF_RESOURCES;
  const uint32_t last_byte = align_down(highest + 1, EFI_PAGE_SIZE) - 1;
  return allocate_pages(AllocateMaxAddress, size, last_byte, address);
}

EFI_STATUS allocate_lowest_pages(uint32_t size, uint32_t alignment, uint32_t& address,
                                 uint32_t lowest) {
  boot_memory_map* map;
  if (EFI_STATUS status = get_boot_memory_map(map, /*install=*/false)) return status;

  alignment = std::max(alignment, EFI_PAGE_SIZE);
  bool found = false;
  for (uint32_t i = 0, end = descriptor_count(*map); !found && i < end; ++i) {
    uint32_t start;
    found = find_room(descriptor_at(*map, i), size, alignment, lowest, start) &&
            allocate_pages(AllocateAddress, size, start, address) == EFI_SUCCESS;
  }
  free_pool(map);
  return found ? EFI_SUCCESS : EFI_NOT_FOUND;
}

void free_pages_of_size(uint32_t size, uint32_t address) {
  if (size != 0) boot_services().FreePages(address, page_count(size));
}

EFI_STATUS relocate_image(uint32_t* image_address, uint32_t image_size, uint32_t allocation_size,
                          uint32_t preferred, uint32_t alignment, uint32_t lowest) {
  if (image_address == nullptr || image_size == 0 || image_size > allocation_size) {
    return EFI_INVALID_PARAMETER;
  }
  uint32_t address = 0;
  if (allocate_pages(AllocateAddress, allocation_size, preferred, address) != EFI_SUCCESS) {
    if (EFI_STATUS status = allocate_lowest_pages(allocation_size, alignment, address, lowest)) {
      log_printf(LOG_ERROR "Failed to allocate usable memory for kernel.\n");
      return status;
    }
  }
  memcpy(pointer_to(address), pointer_to(*image_address), image_size);
  *image_address = address;
  return EFI_SUCCESS;
}
