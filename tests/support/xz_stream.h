// XZ streams made by hand, and the two decoders that judge them.
#pragma once

#include <optional>

#include "lib/xz/xz.h"
#include "tests/support/bytes.h"

/// A stream in parts. What is left unset, and every CRC of the container, is worked out.
struct xz_stream {
  bytes chunks;    // LZMA2, with the end marker
  bytes contents;  // what they unpack to, behind the branch filter

  bytes header_magic = {0xfd, '7', 'z', 'X', 'Z', 0};
  bytes header_flags = {0, 1};
  bytes block_fields = {0x01, 0x07, 0, 0x21, 1, 0x1a};  // the flags, any sizes, and the filters
  uint8_t block_padding = 0;
  std::optional<bytes> index_fields = {};  // from the indicator to the last record
  uint8_t index_padding = 0;
  int backward_size_error = 0;
  bytes footer_flags = {0, 1};
  bytes footer_magic = {'Y', 'Z'};

  [[nodiscard]] bytes block_header() const;
  [[nodiscard]] bytes unpadded_size() const;
  [[nodiscard]] bytes assemble() const;
};

/// In the format's encoding of seven bits a byte.
bytes xz_number(uint64_t value);

bytes crc_of(const bytes& data);

struct decoded {
  xz_ret result;
  bytes contents;
  size_t consumed;
};

/// Each buffer is a heap block of its exact size, so that the sanitizer sees any access outside it.
decoded decode_with_ours(const bytes& stream, size_t room);

/// The result is XZ_STREAM_END or XZ_DATA_ERROR.
decoded decode_with_liblzma(const bytes& stream, size_t room);
