// The part of a stream that has not been read yet. All reading goes through `take`, which is what
// keeps the decoder inside its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

using xz_input = std::span<const uint8_t>;

/// Splits `size` bytes off the front of `input`; null when it is shorter.
inline const uint8_t* take(xz_input& input, size_t size) {
  if (input.size() < size) return nullptr;
  const uint8_t* taken = input.data();
  input = input.subspan(size);
  return taken;
}
