// Numbers in text. The parsers read what they can and never fail: no white space is skipped, and a
// value that is too large keeps its low bits. `end`, unless null, receives the first unused byte.
#pragma once

#include <cstdint>

/// As a base: "0x" means hexadecimal, another leading 0 octal, anything else decimal.
inline constexpr uint32_t detect_base = 0;

uint64_t parse_unsigned_number(const char* text, const char** end, uint32_t base);
int32_t parse_signed_number(const char* text, const char** end, uint32_t base);

/// A number with an optional K, M, G, T, P or E, in either case, for a power of 1024.
uint64_t parse_size_with_suffix(const char* text, const char** end);

enum int_option_result { no_number, last_number, number_and_comma, number_and_dash };

/// Reads one number of a list and moves the cursor behind it, and behind a comma that follows.
/// `value` may be null.
int_option_result parse_int_option(const char** cursor, int32_t* value);

/// Reads a list such as "1-3,7" into `values[1]` to `values[count - 1]` and returns the rest of the
/// text. `values[0]` receives how many numbers there were, with those of a range that found no
/// room. A `count` of 0 stores only that.
const char* parse_int_list(const char* text, int32_t count, int32_t* values);
