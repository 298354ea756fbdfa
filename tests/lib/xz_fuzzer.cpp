// What we accept, liblzma accepts, with the same bytes.
//
// A mutation nearly always breaks a CRC, which would hide every rule behind it. So each input is
// tried twice more: with the container's CRCs mended, and with its LZMA2 chunks in a new container
// that fits whatever we make of them.

#include <algorithm>
#include <memory>

#include "lib/xz/branch_filter.h"
#include "lib/xz/lzma2.h"
#include "tests/support/require.h"
#include "tests/support/xz_stream.h"

namespace {

constexpr size_t room = 0x8000;
constexpr size_t stream_header_size = 12;
constexpr size_t footer_size = 12;

bool is_accepted(const bytes& stream) {
  const decoded ours = decode_with_ours(stream, room);
  if (ours.result != XZ_STREAM_END) return false;
  const decoded theirs = decode_with_liblzma(stream, room);
  require(theirs.result == XZ_STREAM_END, "liblzma refuses what we accept");
  require(theirs.contents == ours.contents && theirs.consumed == ours.consumed,
          "the decoders differ");
  return true;
}

void mend_crc(bytes& stream, uint64_t start, uint64_t size, uint64_t crc) {
  if (start > stream.size() || std::max(start + size, crc + 4) > stream.size()) return;
  std::ranges::copy(crc_of(slice(stream, start, size)), &stream[crc]);
}

bytes with_mended_crcs(bytes stream) {
  const size_t block_header_size = stream[stream_header_size] * size_t{4};
  const size_t footer = stream.size() - footer_size;
  const uint64_t index_size = number_at(stream, footer + 4, 4) * 4;
  mend_crc(stream, 6, 2, 8);
  mend_crc(stream, stream_header_size, block_header_size, stream_header_size + block_header_size);
  mend_crc(stream, footer - 4 - index_size, index_size, footer - 4);
  mend_crc(stream, footer + 4, 6, footer);
  return stream;
}

void try_chunks_in_a_new_container(const bytes& stream) {
  static const auto state = std::make_unique<lzma2_state>();
  static const auto tables = [] {
    auto made = std::make_unique<crc32_word_tables>();
    derive_crc32_word_tables(*made);
    return made;
  }();

  const size_t start =
      std::min(stream_header_size + stream[stream_header_size] * size_t{4} + 4, stream.size());
  xz_input input = std::span(stream).subspan(start);
  bytes contents(room);
  std::span<uint8_t> output = contents;
  if (decode_lzma2(*state, 0x1000, input, output) != XZ_OK) return;
  undo_branch_filter_and_crc32(output, *tables);

  xz_stream rewrapped = {.chunks = slice(stream, start, stream.size() - input.size() - start),
                         .contents = slice(contents, 0, output.size())};
  rewrapped.block_fields.back() = 0;  // that dictionary of 4 KiB
  require(is_accepted(rewrapped.assemble()), "sound chunks refused in a sound container");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bytes stream = bytes_at(data, size);
  is_accepted(stream);
  if (size > stream_header_size + footer_size) {
    is_accepted(with_mended_crcs(stream));
    try_chunks_in_a_new_container(stream);
  }
  return 0;
}
