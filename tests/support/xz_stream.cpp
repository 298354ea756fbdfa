/*
 * Builds XZ streams from the parts held in an xz_stream and runs them through the project's own
 * decoder and through liblzma. assemble() lays out head, block, index and footer, working out the
 * sizes and checksums that depend on the parts. Both decode functions return the same struct, so a
 * test can compare result, output and bytes consumed side by side.
 */
#include "tests/support/xz_stream.h"

#include <lzma.h>

#include <cstring>

#include "include/boot_heap.h"
#include "lib/address.h"
#include "lib/xz/crc32.h"

namespace {

bytes padded(bytes part, uint8_t padding) {
  part.resize(align_up(part.size(), 4), padding);
  return part;
}

bytes with_crc(const bytes& part) { return part + crc_of(part); }

}  // namespace

bytes xz_number(uint64_t value) {
  bytes result;
  // The low seven bits go first, and a set top bit says that more follow: 300 becomes ac 02.
  for (; value >= 0x80; value >>= 7) result.push_back(value | 0x80);
  result.push_back(value);
  return result;
}

bytes crc_of(const bytes& data) { return number(lzma_crc32(data.data(), data.size(), 0), 4); }

bytes xz_stream::block_header() const {
  bytes header = padded(bytes{0} + block_fields, 0);
  // The format stores a quarter of the whole header's size, less one. Dividing before the CRC adds
  // its four bytes gives just that: the default fields pad to 8 bytes, so 2 is stored for a header
  // of 12.
  header[0] = header.size() / 4;
  return with_crc(header);
}

bytes xz_stream::unpadded_size() const {
  // The block's padding is left out of this size, as the format wants; the 4 is the CRC32 of the
  // contents.
  return xz_number(block_header().size() + chunks.size() + 4);
}

bytes xz_stream::assemble() const {
  const bytes block = block_header() + padded(chunks, block_padding) + crc_of(contents);
  const bytes sound_index = bytes{0, 1} + unpadded_size() + xz_number(contents.size());
  const bytes index = with_crc(padded(index_fields.value_or(sound_index), index_padding));
  const bytes footer = number(index.size() / 4 - 1 + backward_size_error, 4) + footer_flags;
  return header_magic + with_crc(header_flags) + block + index + crc_of(footer) + footer +
         footer_magic;
}

// In place of the boot heap, so that the sanitizer knows where each block ends.
void* heap_alloc(int32_t size) { return memset(malloc(size), 0xa5, size); }
void heap_release(void* block) { free(block); }

decoded decode_with_ours(const bytes& stream, size_t room) {
  fill_crc32_table();
  const bytes input = bytes_at(stream.data(), stream.size());
  bytes output(room);
  xz_buf buffers = {input.data(), 0, input.size(), output.data(), 0, output.size()};

  xz_dec* decoder = xz_dec_init(XZ_SINGLE, 0);
  const xz_ret result = xz_dec_run(decoder, &buffers);
  xz_dec_end(decoder);
  output.resize(buffers.out_pos);
  return {result, output, buffers.in_pos};
}

decoded decode_with_liblzma(const bytes& stream, size_t room) {
  uint64_t memory_limit = UINT64_MAX;
  size_t consumed = 0;
  size_t produced = 0;
  bytes output(room + 1);  // liblzma refuses a null buffer
  const lzma_ret result =
      lzma_stream_buffer_decode(&memory_limit, 0, nullptr, stream.data(), &consumed, stream.size(),
                                output.data(), &produced, room);
  output.resize(produced);
  return {result == LZMA_OK ? XZ_STREAM_END : XZ_DATA_ERROR, output, consumed};
}
