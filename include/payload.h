// The kernel that the image carries. The link defines these names.
#pragma once

#include <cstdint>

#include "include/visibility.h"

/// One XZ stream with the payload size word directly behind it.
THROUGH_GOT extern const uint8_t compressed_payload[];
THROUGH_GOT extern const uint8_t compressed_payload_end[];

/// The unpacked size: little-endian, at any alignment.
extern const uint8_t payload_size_word[sizeof(uint32_t)];

/// The size of the zero-filled data that the kernel expects directly behind itself.
extern const uint32_t kernel_bss_size;
