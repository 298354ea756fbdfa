/*
 * Reserves one inaccessible mapping and opens its middle for reading and writing, so that a stray
 * access just outside either end faults at once.
 */
#include "tests/support/guarded_memory.h"

#include <sys/mman.h>

#include <algorithm>

#include "lib/address.h"
#include "tests/support/require.h"

namespace {

constexpr size_t guard_size = 0x10000;

}  // namespace

guarded_memory::guarded_memory(size_t size) : size_(size) {
  void* area = mmap(nullptr, size + 2 * guard_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  require(area != MAP_FAILED, "the host has no addresses");
  start = static_cast<uint8_t*>(area) + guard_size;
  require(mprotect(start, size, PROT_READ | PROT_WRITE) == 0, "the host has no memory");
}

guarded_memory::~guarded_memory() { munmap(start - guard_size, size_ + 2 * guard_size); }

uint8_t* guarded_memory::put_first(const bytes& contents) const {
  std::ranges::copy(contents, start);
  return start;
}

uint8_t* guarded_memory::put_last(const bytes& contents) const {
  // The size is rounded up to keep the copy aligned: 13 bytes take 16, which leaves 3 before the
  // guard.
  uint8_t* copy = start + size_ - align_up(contents.size(), 8);
  std::ranges::copy(contents, copy);
  return copy;
}
