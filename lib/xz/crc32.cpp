#include "lib/xz/crc32.h"

#include <span>

std::array<uint32_t, 256> crc32_table;

namespace {

constexpr uint32_t polynomial = 0xedb88320;

/// Fills the table for the bits of a word from `first_bit` up. A CRC is linear, so each further
/// bit doubles the table: the new half is the old half XOR what that bit alone turns into.
void derive_table(std::span<uint32_t> table, unsigned first_bit) {
  constexpr uint8_t zero_word[4] = {};
  table[0] = 0;
  for (uint32_t filled = 1; filled < table.size(); filled *= 2) {
    const uint32_t bit_alone = crc32_add_bytes(filled << first_bit, zero_word, sizeof zero_word);
    for (uint32_t i = 0; i < filled; ++i) table[filled + i] = table[i] ^ bit_alone;
  }
}

}  // namespace

void fill_crc32_table() {
  for (uint32_t byte = 0; byte < crc32_table.size(); ++byte) {
    uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (crc & 1 ? polynomial : 0);
    crc32_table[byte] = crc;
  }
}

uint32_t crc32_add_bytes(uint32_t running, const uint8_t* bytes, size_t size) {
  for (const uint8_t byte : std::span(bytes, size)) {
    running = crc32_table[static_cast<uint8_t>(running ^ byte)] ^ running >> 8;
  }
  return running;
}

void derive_crc32_word_tables(crc32_word_tables& tables) {
  derive_table(tables.low, 0);
  derive_table(tables.middle, crc32_word_tables::index_bits);
  derive_table(tables.high, 2 * crc32_word_tables::index_bits);
}
