#include "uefi/services/kernel_placement.h"

#include "include/layout.h"
#include "include/payload.h"
#include "lib/address.h"
#include "lib/byte_order.h"
#include "uefi/console/printer.h"
#include "uefi/services/pages.h"

namespace {

/// Wherever an allocation with this much to spare begins, it holds a window on an aligned base.
constexpr uint32_t slack = kernel_base_alignment;

static_assert(kernel_text_offset - boot_page_directory_size >= kernel_window_offset,
              "the page directory must lie inside the window");

EFI_STATUS allocate_window_and_slack(uint32_t& start) {
  const uint64_t kernel_size = uint64_t{read_le32(payload_size_word)} + kernel_bss_size;
  if (kernel_size > kernel_window_room) return EFI_OUT_OF_RESOURCES;
  return allocate_lowest_pages(kernel_window_size + slack, EFI_PAGE_SIZE, start, 0);
}

}  // namespace

EFI_STATUS place_kernel_image(kernel_placement& placement) {
  uint32_t start;
  if (EFI_STATUS status = allocate_window_and_slack(start)) {
    log_printf(LOG_ERROR "Unable to allocate memory for uncompressed kernel.\n");
    return status;
  }

  // The base may lie below the allocation, as long as the window does not.
  uint32_t kernel_base = align_down(start, kernel_base_alignment);
  if (kernel_base + kernel_window_offset < start) {
    kernel_base += kernel_base_alignment;
    log_printf(LOG_INFO "Free memory starts at 0x%lx, setting kernel_base to 0x%lx\n", start,
               kernel_base);
  }

  const uint32_t reserve_addr = kernel_base + kernel_window_offset;
  const uint32_t head = reserve_addr - start;
  free_pages_of_size(head, start);
  free_pages_of_size(slack - head, reserve_addr + kernel_window_size);

  placement = {.kernel_exec_address = kernel_base + kernel_text_offset,
               .image_size = 0,
               .reserve_addr = reserve_addr,
               .reserve_size = kernel_window_size};
  log_printf(LOG_DEBUG "image addr == 0x%lx, reserve_addr == 0x%lx\n",
             placement.kernel_exec_address, reserve_addr);
  return EFI_SUCCESS;
}
