// Physical addresses. They are 32 bits wide, and all of memory is mapped to itself or not at all.
#pragma once

#include <cstdint>

inline constexpr uint64_t address_space_size = uint64_t{1} << 32;

template <typename T = uint8_t>
T* pointer_to(uint32_t address) {
  return reinterpret_cast<T*>(uintptr_t{address});
}

inline uint32_t address_of(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

/// In both of these, `alignment` is a power of two.
template <typename T>
constexpr T align_down(T value, uint32_t alignment) {
  return value & ~T{alignment - 1};
}

template <typename T>
constexpr T align_up(T value, uint32_t alignment) {
  return align_down<T>(value + (alignment - 1), alignment);
}
