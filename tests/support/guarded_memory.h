// Memory between two pages that cannot be touched. It is for what libfdt gets: the library is not
// built with the sanitizers, so only a fault shows that it has strayed.
#pragma once

#include "tests/support/bytes.h"

class guarded_memory {
 public:
  /// `size` is a multiple of the page size.
  explicit guarded_memory(size_t size = 0x10000);
  guarded_memory(const guarded_memory&) = delete;
  ~guarded_memory();

  /// These return the copy. A tree needs an 8-byte boundary, so up to 7 bytes may lie between the
  /// last one and the guard.
  uint8_t* put_first(const bytes& contents) const;
  uint8_t* put_last(const bytes& contents) const;

  uint8_t* start;

 private:
  size_t size_;
};
