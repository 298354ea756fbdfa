#include "lib/numbers.h"

#include <algorithm>
#include <cstring>

#include "lib/character_class.h"
#include "lib/words.h"

namespace {

bool has_hexadecimal_prefix(const char* text) {
  return text[0] == '0' && to_lower_case(text[1]) == 'x';
}

uint32_t base_of(const char* text) {
  if (text[0] != '0') return 10;
  return has_hexadecimal_prefix(text) && is_hexadecimal_digit(text[2]) ? 16 : 8;
}

}  // namespace

uint64_t parse_unsigned_number(const char* text, const char** end, uint32_t base) {
  if (base == detect_base) base = base_of(text);
  if (base == 16 && has_hexadecimal_prefix(text)) text += 2;

  uint64_t value = 0;
  for (; is_hexadecimal_digit(*text); ++text) {
    const uint32_t digit = is_digit(*text) ? *text - '0' : to_lower_case(*text) - 'a' + 10;
    if (digit >= base) break;
    value = value * base + digit;
  }
  if (end != nullptr) *end = text;
  return value;
}

int32_t parse_signed_number(const char* text, const char** end, uint32_t base) {
  const bool negative = *text == '-';
  const uint32_t magnitude = low_word(parse_unsigned_number(text + negative, end, base));
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

uint64_t parse_size_with_suffix(const char* text, const char** end) {
  static constexpr char suffixes[] = "kmgtpe";
  uint64_t value = parse_unsigned_number(text, &text, detect_base);
  if (const char* suffix = strchr(suffixes, to_lower_case(*text))) {
    for (const char* step = suffixes; step <= suffix; ++step) value *= 1024;
    ++text;
  }
  if (end != nullptr) *end = text;
  return value;
}

int_option_result parse_int_option(const char** cursor, int32_t* value) {
  const char* const text = *cursor;
  if (text == nullptr || *text == '\0') return no_number;

  const int32_t number = parse_signed_number(text, cursor, detect_base);
  if (value != nullptr) *value = number;
  if (*cursor == text + (*text == '-')) return no_number;

  if (**cursor == '-') return number_and_dash;
  if (**cursor != ',') return last_number;
  ++*cursor;
  return number_and_comma;
}

const char* parse_int_list(const char* text, int32_t count, int32_t* values) {
  int64_t next = 1;  // one range alone can hold 2^32 numbers
  while (count == 0 || next < count) {
    const auto slot = static_cast<int32_t>(count == 0 ? 0 : next);
    const int_option_result result = parse_int_option(&text, &values[slot]);
    if (result == no_number) break;

    if (result == number_and_dash) {
      // The range's last number stays in the text, for the next round.
      const int32_t first = values[slot];
      const int32_t last = parse_signed_number(++text, nullptr, detect_base);
      if (last < first) break;
      int32_t number = first;
      for (int32_t i = slot; i < count && number < last; ++i) values[i] = number++;
      next += int64_t{last} - first;
    } else {
      ++next;
      if (result == last_number) break;
    }
  }
  values[0] = static_cast<int32_t>(std::min<int64_t>(next - 1, INT32_MAX));
  return text;
}
