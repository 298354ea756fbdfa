// Numbers stored at any alignment. They are read by bytes, since an unaligned load faults while the
// MMU is off.
#pragma once

#include <cstdint>

uint16_t read_le16(const void* address);
uint32_t read_le32(const void* address);
uint16_t read_be16(const void* address);
uint32_t read_be32(const void* address);
