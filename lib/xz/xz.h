// An XZ decoder that unpacks a whole stream in one call, with the output as its dictionary.
//
// It knows what the payload uses and no more: one block, the ARM branch filter followed by LZMA2,
// and a CRC32 check. Whatever the stream holds, it stays inside the two buffers and its heap block.
#pragma once

#include <cstddef>
#include <cstdint>

enum xz_mode { XZ_SINGLE };

enum xz_ret {
  XZ_OK = 0,
  XZ_STREAM_END = 1,  // the only success of xz_dec_run
  XZ_UNSUPPORTED_CHECK = 2,
  XZ_MEM_ERROR = 3,
  XZ_MEMLIMIT_ERROR = 4,
  XZ_FORMAT_ERROR = 5,   // not XZ at all
  XZ_OPTIONS_ERROR = 6,  // XZ with a feature that this decoder lacks
  XZ_DATA_ERROR = 7,     // damaged or cut short
  XZ_BUF_ERROR = 8,      // the output area is too small, or does not begin on a word boundary
};

struct xz_buf {
  const uint8_t* in;
  size_t in_pos;
  size_t in_size;
  uint8_t* out;
  size_t out_pos;
  size_t out_size;
};

struct xz_dec;

/// Takes a decoder from the boot heap; null when there is no room. It needs no dictionary of its
/// own, so `dict_max` limits nothing.
xz_dec* xz_dec_init(xz_mode mode, uint32_t dict_max);

/// Decodes one stream and ignores what follows it. The positions move only on success.
/// `crc32_table` must have been filled.
xz_ret xz_dec_run(xz_dec* decoder, xz_buf* buffers);

void xz_dec_end(xz_dec* decoder);
