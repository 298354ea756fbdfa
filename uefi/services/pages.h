// Pages of EfiLoaderData, by byte size and 32-bit address. An address is stored only on success.
#pragma once

#include "uefi/firmware/types.h"

/// The largest size whose whole pages still fit 32 bits.
inline constexpr uint32_t largest_allocation = 0 - EFI_PAGE_SIZE;
inline constexpr uint32_t no_address_limit = 0xffffffff;

constexpr uint32_t page_count(uint32_t size) {
  return size / EFI_PAGE_SIZE + (size % EFI_PAGE_SIZE != 0);
}

/// The last byte of the pages lies at or below `highest`.
EFI_STATUS allocate_pages_below(uint32_t size, uint32_t& address, uint32_t highest);

/// Takes the first free memory in the map's order that lies between `lowest` and 4 GiB and cannot
/// be unplugged. `alignment` is a power of two, or 0.
EFI_STATUS allocate_lowest_pages(uint32_t size, uint32_t alignment, uint32_t& address,
                                 uint32_t lowest);

/// A size of 0 frees nothing.
void free_pages_of_size(uint32_t size, uint32_t address);

/// Copies an image into new pages: at `preferred` if they are free, else wherever
/// `allocate_lowest_pages` finds some. The old pages stay as they are.
EFI_STATUS relocate_image(uint32_t* image_address, uint32_t image_size, uint32_t allocation_size,
                          uint32_t preferred, uint32_t alignment, uint32_t lowest);
