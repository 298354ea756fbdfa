// The character classes of ISO 8859-1. They are applied to UTF-8 byte by byte, so 0xa0 is white
// space even in the middle of a character.
#pragma once

#include <array>
#include <cstdint>

enum character_class : uint8_t {
  class_upper_case = 0x01,
  class_lower_case = 0x02,
  class_digit = 0x04,
  class_control = 0x08,
  class_punctuation = 0x10,
  class_white_space = 0x20,
  class_hexadecimal_letter = 0x40,
  class_hard_space = 0x80,
};

extern const std::array<uint8_t, 256> character_class_table;

inline bool is_white_space(uint8_t byte) { return character_class_table[byte] & class_white_space; }

inline bool is_digit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

inline bool is_hexadecimal_digit(uint8_t byte) {
  return character_class_table[byte] & (class_digit | class_hexadecimal_letter);
}

/// Right for ASCII letters and digits.
inline char to_lower_case(char letter) { return static_cast<char>(letter | ('a' - 'A')); }

const char* skip_white_space(const char* text);

inline char* skip_white_space(char* text) {
  return const_cast<char*>(skip_white_space(static_cast<const char*>(text)));
}
