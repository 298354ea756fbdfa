// The boot heap. The driver around it runs as machine code in start_test.cpp.

#include <gtest/gtest.h>

#include "boot/heap.h"
#include "lib/address.h"

namespace {

void set_up_heap(uint32_t base, uint32_t limit) {
  heap_base = base;
  heap_limit = limit;
  heap_next_free = 0;
  heap_live_blocks = 0;
}

uint32_t allocate(int32_t size) { return address_of(heap_alloc(size)); }

TEST(Heap, BumpsAndRewindsWithTheLastRelease) {
  set_up_heap(0x1001, 0x2000);
  EXPECT_EQ(allocate(-1), 0U);
  EXPECT_EQ(allocate(0), 0x1008U);
  EXPECT_EQ(allocate(9), 0x1008U);
  heap_release(nullptr);
  EXPECT_EQ(allocate(1), 0x1018U);

  EXPECT_EQ(allocate(0x1000), 0U);
  EXPECT_EQ(allocate(1), 0U) << "a refusal lasts";
  heap_release(nullptr);
  heap_release(nullptr);
  EXPECT_EQ(allocate(1), 0x1008U);
}

TEST(Heap, RefusesWhatReachesItsLimitOr4GiB) {
  const struct {
    uint32_t base, limit;
    int32_t size;
    uint32_t block;
  } cases[] = {
      {0x1000, 0x2000, 0xfff, 0x1000},
      {0x1000, 0x2000, 0x1000, 0},
      {0x1000, 0, INT32_MAX, 0x1000},
      {0xffff0000, 0xffff8000, 0x20000, 0},
      {0xffff0000, 0, 0xffff, 0xffff0000},
      {0xffff0000, 0, 0x10001, 0},
      {0xfffffff9, 0, 0, 0},
  };
  for (const auto& [base, limit, size, block] : cases) {
    set_up_heap(base, limit);
    EXPECT_EQ(allocate(size), block) << base << " " << size;
    EXPECT_EQ(heap_live_blocks, block != 0);
    if (block == 0) EXPECT_EQ(allocate(1), 0U);
  }
}

}  // namespace
