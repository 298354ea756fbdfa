// The decompressor's only allocator.
#pragma once

#include <cstdint>

/// Returns an 8-byte aligned block, or null.
void* heap_alloc(int32_t size);

/// Memory comes back only when the last live block is released.
void heap_release(void* block);
