// The halves of a 64-bit number. No value narrows silently in the image: the build forbids it.
#pragma once

#include <cstdint>

constexpr uint32_t low_word(uint64_t value) { return static_cast<uint32_t>(value); }
constexpr uint32_t high_word(uint64_t value) { return static_cast<uint32_t>(value >> 32); }
