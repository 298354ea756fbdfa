/*
 * Works out, from the symbols of a built image, the load addresses around which the answers to two
 * questions change: whether the image moves, and whether it defers the caches. It also gives the
 * source and destination of a move.
 */
#include "tests/support/placements.h"

std::vector<placement> placements_around(const built_image& image, uint32_t kernel_address,
                                         uint32_t step) {
  // The mask works for a power of two: with a step of 0x1000, 0x12345 becomes 0x12000 here and
  // 0x13000 in `at_least`.
  const auto at_most = [&](uint32_t address) { return address & -step; };
  const auto at_least = [&](uint32_t address) { return at_most(address + step - 1); };
  const uint32_t kernel_end = kernel_address + image.kernel.size();

  const uint32_t beyond_headroom = at_most(kernel_address - 0x103ff8 - image["bss_end"]);
  const uint32_t heap_fits = at_most(kernel_address - 0x14000 - image["decompressor_stack_top"]);
  const uint32_t code_at_kernel = at_least(kernel_address - image["early_cache_test"]);
  const uint32_t tail_is_clear = at_least(kernel_end - image["fixup_and_decompress"]);
  return {
      {"beyond the cache headroom", beyond_headroom, false, false},
      {"within the cache headroom", beyond_headroom + step, false, true},
      {"heap just below the page directory", heap_fits, false, true},
      {"heap in the page directory", heap_fits + step, true, true},
      {"start code just below the kernel", code_at_kernel - step, true, true},
      {"start code at the kernel", code_at_kernel, true, false},
      {"image at the kernel", kernel_address, true, false},
      {"tail in the kernel's end", tail_is_clear - step, true, false},
      {"tail behind the kernel's end", tail_is_clear, false, false},
  };
}

relocation relocation_of(const built_image& image, uint32_t load_address, uint32_t kernel_address) {
  // Rounding down comes after 0x900 is added, so the destination stays at least 0x801 bytes behind
  // the kernel's end.
  return {
      .source = (load_address + image["recheck_placement"]) & -32U,
      .destination = static_cast<uint32_t>(kernel_address + image.kernel.size() + 0x900) & -256U};
}
