// The ways from a 64-bit number to a 32-bit one. The build allows no silent narrowing.
#pragma once

#include <cstdint>

constexpr uint32_t low_word(uint64_t value) { return static_cast<uint32_t>(value); }
constexpr uint32_t high_word(uint64_t value) { return static_cast<uint32_t>(value >> 32); }

/// All ones for a value that does not fit.
constexpr uint32_t saturated_word(uint64_t value) {
  return high_word(value) == 0 ? low_word(value) : UINT32_MAX;
}
