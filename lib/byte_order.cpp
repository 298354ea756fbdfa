#include "lib/byte_order.h"

uint16_t read_le16(const void* address) {
  const auto* bytes = static_cast<const uint8_t*>(address);
  return bytes[0] | bytes[1] << 8;
}

uint32_t read_le32(const void* address) {
  const auto* bytes = static_cast<const uint8_t*>(address);
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24;
}

uint16_t read_be16(const void* address) { return __builtin_bswap16(read_le16(address)); }

uint32_t read_be32(const void* address) { return __builtin_bswap32(read_le32(address)); }
