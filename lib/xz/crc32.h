// The reflected CRC-32 of IEEE 802.3.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "include/visibility.h"

THROUGH_GOT extern std::array<uint32_t, 256> crc32_table;

void fill_crc32_table();

/// A running CRC starts as this, and its complement is the result.
inline constexpr uint32_t crc32_start = 0xffffffff;

uint32_t crc32_add_bytes(uint32_t running, const uint8_t* bytes, size_t size);

/// Tables that take in a whole word with three look-ups, where `crc32_table` needs four.
struct crc32_word_tables {
  static constexpr unsigned index_bits = 11;
  std::array<uint32_t, 1 << index_bits> low;
  std::array<uint32_t, 1 << index_bits> middle;
  std::array<uint32_t, 1 << (32 - 2 * index_bits)> high;
};

void derive_crc32_word_tables(crc32_word_tables& tables);

inline uint32_t crc32_add_word(uint32_t running, uint32_t word, const crc32_word_tables& tables) {
  constexpr unsigned bits = crc32_word_tables::index_bits;
  constexpr uint32_t mask = (1 << bits) - 1;
  running ^= word;
  return tables.low[running & mask] ^ tables.middle[running >> bits & mask] ^
         tables.high[running >> 2 * bits];
}
