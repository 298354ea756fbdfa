// The state behind heap_alloc and heap_release: a bump pointer and a count of live blocks.
#pragma once

#include <cstdint>

#include "include/boot_heap.h"
#include "include/visibility.h"

THROUGH_GOT extern uint32_t heap_base;
THROUGH_GOT extern uint32_t heap_limit;      // exclusive; 0 for none
THROUGH_GOT extern uint32_t heap_next_free;  // 0 until the first allocation
THROUGH_GOT extern int32_t heap_live_blocks;
