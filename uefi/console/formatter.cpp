#include "uefi/console/formatter.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "lib/character_class.h"
#include "lib/unicode.h"

namespace {

/// Counts every byte, and stores those that fit.
struct output {
  char* buffer;
  uint32_t size;
  uint32_t count;
};

/// In the order of `flag_characters`.
enum flag : uint32_t {
  left_justify = 1 << 0,
  plus_sign = 1 << 1,
  space_sign = 1 << 2,
  alternate_form = 1 << 3,
  zero_pad = 1 << 4,
};
constexpr char flag_characters[] = "-+ #0";

enum class qualifier { none, h, hh, l, ll };

struct conversion {
  uint32_t flags;
  uint32_t width;
  int32_t precision;  // negative when absent
  qualifier length;
  char letter;
};

// Output

void put(output& out, char byte) {
  if (out.count < out.size) out.buffer[out.count] = byte;
  ++out.count;
}

void put_bytes(output& out, const char* bytes, uint32_t length) {
  while (length-- != 0) put(out, *bytes++);
}

/// Makes up what `length` bytes lack of `width`.
void put_fill(output& out, char fill, uint32_t length, uint32_t width) {
  for (; length < width; ++length) put(out, fill);
}

void pad_before(output& out, const conversion& how, uint32_t length) {
  if (!(how.flags & left_justify)) put_fill(out, ' ', length, how.width);
}

void pad_after(output& out, const conversion& how, uint32_t length) {
  if (how.flags & left_justify) put_fill(out, ' ', length, how.width);
}

// Reading a conversion

int32_t read_field_number(const char*& format, va_list& arguments) {
  if (*format == '*') {
    ++format;
    return va_arg(arguments, int);
  }
  uint32_t value = 0;
  while (is_digit(*format)) value = value * 10 + (*format++ - '0');
  return static_cast<int32_t>(value);
}

uint32_t read_flags(const char*& format) {
  uint32_t flags = 0;
  for (; *format != '\0'; ++format) {
    const char* found = strchr(flag_characters, *format);
    if (found == nullptr) break;
    flags |= 1 << (found - flag_characters);
  }
  return flags;
}

qualifier read_qualifier(const char*& format) {
  const char letter = *format;
  if (letter != 'h' && letter != 'l') return qualifier::none;
  if (*++format != letter) return letter == 'h' ? qualifier::h : qualifier::l;
  ++format;
  return letter == 'h' ? qualifier::hh : qualifier::ll;
}

conversion read_conversion(const char*& format, va_list& arguments) {
  conversion how;
  how.flags = read_flags(format);

  const int32_t width = read_field_number(format, arguments);
  how.width = width;
  if (width < 0) {
    how.width = -how.width;
    how.flags |= left_justify;
  }

  how.precision = *format == '.' ? read_field_number(++format, arguments) : -1;
  if (how.flags & left_justify || how.precision >= 0) how.flags &= ~zero_pad;

  how.length = read_qualifier(format);
  how.letter = *format++;
  return how;
}

// Integers. Digits are written backwards from `end`.

void write_four_decimal_digits(char* end, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    const uint32_t tenth = value * 3277 >> 15;  // exact below 10000
    *--end = static_cast<char>('0' + value - 10 * tenth);
    value = tenth;
  }
}

[[gnu::noinline]] uint32_t write_decimal_chunk(char* end, uint32_t value) {
  write_four_decimal_digits(end, value % 10000);
  return value / 10000;
}

/// Needs no 64-bit division. The value is taken as four 16-bit limbs; the factors are the digits of
/// 2^16, 2^32 and 2^48 in base 10000, and no sum passes 32 bits.
char* write_decimal(char* end, uint64_t value) {
  const uint32_t d0 = static_cast<uint16_t>(value);
  const uint32_t d1 = static_cast<uint16_t>(value >> 16);
  const uint32_t d2 = static_cast<uint16_t>(value >> 32);
  const uint32_t d3 = static_cast<uint16_t>(value >> 48);

  uint32_t carry = write_decimal_chunk(end, d0 + 5536 * d1 + 7296 * d2 + 656 * d3);
  carry = write_decimal_chunk(end - 4, carry + 6 * d1 + 9496 * d2 + 7671 * d3);
  carry = write_decimal_chunk(end - 8, carry + 42 * d2 + 4749 * d3);
  carry = write_decimal_chunk(end - 12, carry + 281 * d3);
  write_four_decimal_digits(end - 16, carry);

  char* first = end - 20;
  while (first != end && *first == '0') ++first;
  return first;
}

/// Returns the first digit. Zero has none.
char* write_digits(char* end, uint64_t value, char letter) {
  if (letter == 'o') {
    for (; value != 0; value /= 8) *--end = static_cast<char>('0' + value % 8);
  } else if (letter == 'x' || letter == 'X') {
    for (; value != 0; value /= 16) {
      const char digit = "0123456789ABCDEF"[value % 16];
      *--end = letter == 'x' ? to_lower_case(digit) : digit;
    }
  } else {
    return write_decimal(end, value);
  }
  return end;
}

/// A signed value comes back sign-extended.
uint64_t read_integer(va_list& arguments, qualifier length, bool is_signed) {
  if (length == qualifier::ll) return va_arg(arguments, uint64_t);
  const unsigned unused_bits = length == qualifier::hh ? 24 : length == qualifier::h ? 16 : 0;
  const uint32_t top_aligned = va_arg(arguments, uint32_t) << unused_bits;
  if (is_signed) return static_cast<int32_t>(top_aligned) >> unused_bits;
  return top_aligned >> unused_bits;
}

/// NUL for none.
char sign_of(bool negative, uint32_t flags) {
  if (negative) return '-';
  if (flags & plus_sign) return '+';
  return flags & space_sign ? ' ' : '\0';
}

void put_integer(output& out, const conversion& how, va_list& arguments) {
  const bool is_signed = how.letter == 'd' || how.letter == 'i';
  const uint64_t value = read_integer(arguments, how.length, is_signed);
  const bool negative = is_signed && static_cast<int64_t>(value) < 0;

  char scratch[22];  // 64 bits in octal
  const char* digits = write_digits(std::end(scratch), negative ? -value : value, how.letter);
  const uint32_t digit_count = std::end(scratch) - digits;
  uint32_t field = std::max<uint32_t>(digit_count, how.precision < 0 ? 1 : how.precision);

  char prefix[] = {'0', how.letter};
  uint32_t prefix_length = 0;
  if (is_signed) {
    prefix[0] = sign_of(negative, how.flags);
    prefix_length = prefix[0] != '\0';
  } else if (how.flags & alternate_form) {
    if (how.letter == 'o' && field == digit_count) ++field;
    if (to_lower_case(how.letter) == 'x' && field != 0) prefix_length = sizeof prefix;
  }
  uint32_t length = prefix_length + field;
  if (how.flags & zero_pad) length = std::max(length, how.width);

  pad_before(out, how, length);
  put_bytes(out, prefix, prefix_length);
  put_fill(out, '0', prefix_length + digit_count, length);
  put_bytes(out, digits, digit_count);
  pad_after(out, how, length);
}

// Text

void put_padded(output& out, const conversion& how, const char* bytes, uint32_t length) {
  pad_before(out, how, length);
  put_bytes(out, bytes, length);
  pad_after(out, how, length);
}

/// The UTF-8 length of as many whole characters as fit into `limit` bytes. It reads no unit that
/// could not count, so a text that is bounded by `limit` needs no terminator.
uint32_t measure_utf16(const char16_t* text, uint32_t limit) {
  uint32_t length = 0;
  while (length < limit && *text != 0) {
    const uint32_t at_most = is_high_surrogate(*text) ? longest_utf8_sequence : utf8_length(*text);
    if (at_most > limit - length) break;
    length += utf8_length(take_utf16_character(text));
  }
  return length;
}

/// A sequence that would meet the final NUL ends the stored text instead.
void put_whole_character(output& out, char32_t character) {
  const uint32_t length = utf8_length(character);
  if (out.count + length < out.size) {
    put_utf8_character(out.buffer + out.count, character);
  } else if (out.count < out.size) {
    out.buffer[out.count] = '\0';
  }
  out.count += length;
}

void put_utf16(output& out, const conversion& how, const char16_t* text, uint32_t limit) {
  const uint32_t length = measure_utf16(text, limit);
  pad_before(out, how, length);
  for (const uint32_t end = out.count + length; out.count != end;) {
    put_whole_character(out, take_utf16_character(text));
  }
  pad_after(out, how, length);
}

void put_string(output& out, const conversion& how, const void* text) {
  const uint32_t limit = how.precision < 0 ? INT32_MAX : how.precision;
  if (text == nullptr) {
    static constexpr char null_text[] = "(null)";
    constexpr uint32_t length = sizeof null_text - 1;
    put_padded(out, how, null_text, limit < length ? 0 : length);
  } else if (how.length == qualifier::l) {
    put_utf16(out, how, static_cast<const char16_t*>(text), limit);
  } else {
    const auto* bytes = static_cast<const char*>(text);
    put_padded(out, how, bytes, strnlen(bytes, limit));
  }
}

void put_character(output& out, const conversion& how, int value) {
  if (how.length == qualifier::l) {
    const char16_t text[] = {static_cast<char16_t>(value), 0};
    put_utf16(out, how, text, INT32_MAX);
  } else {
    const char byte = static_cast<char>(value);
    put_padded(out, how, &byte, 1);
  }
}

/// False for a conversion that is not supported.
bool put_conversion(output& out, conversion how, va_list& arguments) {
  switch (how.letter) {
    case 'c': put_character(out, how, va_arg(arguments, int)); return true;
    case 's': put_string(out, how, va_arg(arguments, const void*)); return true;
    case 'p':
      how.letter = 'x';
      how.length = qualifier::none;
      if (how.precision < 0) how.precision = 2 * sizeof(void*);
      [[fallthrough]];
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X': put_integer(out, how, arguments); return true;
    default: return false;
  }
}

}  // namespace

int bounded::vsnprintf(char* buffer, uint32_t size, const char* format, va_list arguments) {
  output out = {.buffer = buffer, .size = size, .count = 0};
  while (*format != '\0') {
    const char byte = *format++;
    if (byte != '%') {
      put(out, byte);
    } else if (*format == '%') {
      put(out, *format++);
    } else if (!put_conversion(out, read_conversion(format, arguments), arguments)) {
      break;
    }
  }
  if (size != 0) buffer[std::min(out.count, size - 1)] = '\0';
  return static_cast<int>(out.count);
}

int bounded::snprintf(char* buffer, uint32_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = bounded::vsnprintf(buffer, size, format, arguments);
  va_end(arguments);
  return length;
}
