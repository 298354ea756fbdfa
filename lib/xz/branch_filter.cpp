// Every unpacked byte passes through here, so this file is compiled for speed.

#include "lib/xz/branch_filter.h"

#include <bit>

namespace {

static_assert(std::endian::native == std::endian::little);
using instruction [[gnu::may_alias]] = uint32_t;

constexpr uint32_t bl_opcode = 0xeb000000;
constexpr uint32_t bl_target_mask = 0x00ffffff;
constexpr uint32_t pc_lead = 2;  // the PC reads two instructions ahead

}  // namespace

uint32_t undo_branch_filter_and_crc32(std::span<uint8_t> data, const crc32_word_tables& tables) {
  auto* const words = reinterpret_cast<instruction*>(data.data());
  const size_t count = data.size() / sizeof(instruction);
  uint32_t crc = crc32_start;

#pragma GCC unroll 4
  for (size_t i = 0; i < count; ++i) {
    uint32_t word = words[i];
    if ((word & ~bl_target_mask) == bl_opcode) [[unlikely]] {
      word = bl_opcode | ((word - (i + pc_lead)) & bl_target_mask);
      words[i] = word;
    }
    crc = crc32_add_word(crc, word, tables);
  }

  const std::span<uint8_t> rest = data.subspan(count * sizeof(instruction));
  return ~crc32_add_bytes(crc, rest.data(), rest.size());
}
