#include "lib/character_class.h"

#include <initializer_list>

namespace {

struct byte_range {
  unsigned first;
  unsigned last;
};

consteval std::array<uint8_t, 256> classify_bytes() {
  std::array<uint8_t, 256> table{};
  const auto mark = [&](character_class kind, std::initializer_list<byte_range> ranges) {
    for (const byte_range range : ranges) {
      for (unsigned byte = range.first; byte <= range.last; ++byte) table[byte] |= kind;
    }
  };
  mark(class_upper_case, {{'A', 'Z'}, {0xc0, 0xd6}, {0xd8, 0xde}});
  mark(class_lower_case, {{'a', 'z'}, {0xdf, 0xf6}, {0xf8, 0xff}});
  mark(class_digit, {{'0', '9'}});
  mark(class_control, {{0x00, 0x1f}, {0x7f, 0x7f}});
  mark(class_punctuation, {{'!', '/'}, {':', '@'}, {'[', '`'}, {'{', '~'}});
  mark(class_punctuation, {{0xa1, 0xbf}, {0xd7, 0xd7}, {0xf7, 0xf7}});
  mark(class_white_space, {{'\t', '\r'}, {' ', ' '}, {0xa0, 0xa0}});
  mark(class_hexadecimal_letter, {{'A', 'F'}, {'a', 'f'}});
  mark(class_hard_space, {{' ', ' '}, {0xa0, 0xa0}});
  return table;
}

}  // namespace

const std::array<uint8_t, 256> character_class_table = classify_bytes();

const char* skip_white_space(const char* text) {
  while (is_white_space(*text)) ++text;
  return text;
}
