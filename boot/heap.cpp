#include "boot/heap.h"

#include "lib/address.h"
#include "lib/words.h"

uint32_t heap_base;
uint32_t heap_limit;
uint32_t heap_next_free;
int32_t heap_live_blocks;

void* heap_alloc(int32_t size) {
  constexpr uint32_t alignment = 8;
  if (size < 0) return nullptr;

  const auto block =
      align_up<uint64_t>(heap_next_free != 0 ? heap_next_free : heap_base, alignment);
  const uint64_t end = block + size;
  // A refusal moves the pointer too, so the heap stays exhausted until it is rewound.
  heap_next_free = saturated_word(end);
  if (end > heap_limit - 1) return nullptr;

  ++heap_live_blocks;
  return pointer_to(low_word(block));
}

void heap_release(void* /*block*/) {
  if (--heap_live_blocks == 0) heap_next_free = heap_base;
}
