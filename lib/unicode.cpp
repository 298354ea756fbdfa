#include "lib/unicode.h"

#include <bit>

char32_t take_utf16_character(const char16_t*& text) {
  const char32_t unit = *text++;
  if (is_high_surrogate(unit) && is_low_surrogate(*text)) {
    return first_paired_character + ((unit - first_high_surrogate) << surrogate_bits) +
           (*text++ - first_low_surrogate);
  }
  return is_surrogate(unit) ? replacement_character : unit;
}

char32_t take_utf8_character(const char*& text) {
  const uint8_t lead = *text++;
  const uint32_t length = std::countl_one(lead);
  if (length < 2 || length > longest_utf8_sequence) return lead;

  char32_t character = lead & (UINT8_MAX >> length);
  const char* next = text;
  for (uint32_t i = 1; i < length; ++i) {
    const uint8_t byte = *next++;
    if ((byte & ~continuation_mask) != continuation_mark) return lead;
    character = character << continuation_bits | (byte & continuation_mask);
  }
  const bool shortest_form = utf8_length(character) == length;
  if (!shortest_form || is_surrogate(character) || character > last_character) return lead;
  text = next;
  return character;
}

char16_t* put_utf16_character(char16_t* out, char32_t character) {
  if (character >= first_paired_character) {
    const char32_t offset = character - first_paired_character;
    *out++ = static_cast<char16_t>(first_high_surrogate + (offset >> surrogate_bits));
    character = first_low_surrogate + offset % (1 << surrogate_bits);
  }
  *out++ = static_cast<char16_t>(character);
  return out;
}

char* put_utf8_character(char* out, char32_t character) {
  const uint32_t length = utf8_length(character);
  for (uint32_t i = length - 1; i != 0; --i) {
    out[i] = static_cast<char>(continuation_mark | (character & continuation_mask));
    character >>= continuation_bits;
  }
  const uint32_t lead_mark = length == 1 ? 0 : UINT8_MAX - (UINT8_MAX >> length);
  out[0] = static_cast<char>(lead_mark | character);
  return out + length;
}
