// The C library's memory routines, which the compiler, libfdt and the LZMA decoder call too.

#include <cstdint>
#include <cstring>

#include "lib/address.h"

namespace {

/// Four words, which the processor moves with one load and one store.
struct [[gnu::may_alias]] block {
  uint32_t words[4];
};

/// Safe for overlapping areas when `to` is the lower one.
void copy_upward(uint8_t* to, const uint8_t* from, size_t size) {
  const uint8_t* const end = from + size;
  if ((address_of(to) | address_of(from)) % alignof(block) == 0) {
    for (size_t blocks = size / sizeof(block); blocks != 0; --blocks) {
      const block moved = *reinterpret_cast<const block*>(from);
      *reinterpret_cast<block*>(to) = moved;
      from += sizeof(block);
      to += sizeof(block);
    }
  }
  while (from != end) *to++ = *from++;
}

}  // namespace

void* memcpy(void* to, const void* from, size_t size) {
  copy_upward(static_cast<uint8_t*>(to), static_cast<const uint8_t*>(from), size);
  return to;
}

void* memmove(void* to, const void* from, size_t size) {
  auto* target = static_cast<uint8_t*>(to);
  const auto* source = static_cast<const uint8_t*>(from);
  if (address_of(to) <= address_of(from)) {
    copy_upward(target, source, size);
  } else {
    while (size-- != 0) target[size] = source[size];
  }
  return to;
}

void* memset(void* area, int value, size_t size) {
  auto* byte = static_cast<uint8_t*>(area);
  while (size-- != 0) *byte++ = static_cast<uint8_t>(value);
  return area;
}

int memcmp(const void* left, const void* right, size_t size) {
  const auto* a = static_cast<const uint8_t*>(left);
  const auto* b = static_cast<const uint8_t*>(right);
  for (; size != 0; --size, ++a, ++b) {
    if (*a != *b) return *a - *b;
  }
  return 0;
}

void* memchr(const void* area, int value, size_t size) {
  for (const auto* byte = static_cast<const uint8_t*>(area); size != 0; --size, ++byte) {
    if (*byte == static_cast<uint8_t>(value)) return const_cast<uint8_t*>(byte);
  }
  return nullptr;
}
