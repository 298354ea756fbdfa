// What UTF-8 and UTF-16 have to know of each other.
#pragma once

#include <cstdint>

inline constexpr char32_t first_high_surrogate = 0xd800;
inline constexpr char32_t first_low_surrogate = 0xdc00;
inline constexpr char32_t replacement_character = 0xfffd;
inline constexpr char32_t first_paired_character = 0x10000;  // from here on, two UTF-16 units
inline constexpr char32_t last_character = 0x10ffff;
inline constexpr unsigned surrogate_bits = 10;

// A UTF-8 sequence is a lead byte with as many high 1 bits as the sequence has bytes, followed by
// continuation bytes of six bits each.
inline constexpr uint32_t longest_utf8_sequence = 4;
inline constexpr unsigned continuation_bits = 6;
inline constexpr uint8_t continuation_mark = 0x80;
inline constexpr uint8_t continuation_mask = 0x3f;

constexpr bool is_ascii(char32_t character) { return character < 0x80; }

constexpr bool is_high_surrogate(char32_t unit) {
  return unit - first_high_surrogate < 1 << surrogate_bits;
}

constexpr bool is_low_surrogate(char32_t unit) {
  return unit - first_low_surrogate < 1 << surrogate_bits;
}

constexpr bool is_surrogate(char32_t unit) {
  return is_high_surrogate(unit) || is_low_surrogate(unit);
}

constexpr uint32_t utf8_length(char32_t character) {
  if (is_ascii(character)) return 1;
  if (character < 0x800) return 2;
  return character < first_paired_character ? 3 : 4;
}

/// Reads one character and moves `text` behind it. A surrogate without its partner reads as U+FFFD.
/// The unit behind a high surrogate must be readable.
char32_t take_utf16_character(const char16_t*& text);

/// The same for a NUL-terminated UTF-8 text. A byte that begins no valid sequence reads as the
/// character of the same value.
char32_t take_utf8_character(const char*& text);

/// These write a character and return the end of what they wrote.
char16_t* put_utf16_character(char16_t* out, char32_t character);
char* put_utf8_character(char* out, char32_t character);
