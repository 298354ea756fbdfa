// The XZ container: stream header, block, index and stream footer. Inside this file XZ_OK means
// that a part was sound.

#include "lib/xz/xz.h"

#include <cstring>
#include <optional>
#include <span>

#include "include/boot_heap.h"
#include "include/layout.h"
#include "lib/address.h"
#include "lib/byte_order.h"
#include "lib/xz/branch_filter.h"
#include "lib/xz/crc32.h"
#include "lib/xz/input.h"
#include "lib/xz/lzma2.h"

/// The checksum is taken after the last chunk, so its tables reuse the probabilities' memory.
struct xz_dec {
  union {
    lzma2_state lzma2;
    crc32_word_tables crc_tables;
  };
};
static_assert(sizeof(xz_dec) < decompressor_heap_size);

namespace {

constexpr uint8_t header_magic[] = {0xfd, '7', 'z', 'X', 'Z', 0x00};
constexpr uint8_t footer_magic[] = {'Y', 'Z'};
constexpr uint8_t stream_flags[] = {0x00, 0x01};  // the check is a CRC32
constexpr uint8_t index_start[] = {0x00, 0x01};   // the indicator, and a count of one record

constexpr uint8_t block_has_two_filters = 0x01;
constexpr uint8_t block_has_packed_size = 0x40;
constexpr uint8_t block_has_unpacked_size = 0x80;

// Each filter's ID and the size of its properties. LZMA2's one byte of them follows.
constexpr uint8_t arm_then_lzma2[] = {0x07, 0, 0x21, 1};
// It counts 4 KiB, 6 KiB, 8 KiB, 12 KiB and so on; the largest stands for 4 GiB - 1.
constexpr uint32_t smallest_dictionaries[] = {0x1000, 0x1800};
constexpr uint8_t largest_dictionary = 40;

constexpr size_t crc_size = 4;
constexpr size_t unit = 4;  // every part of a stream is padded to a multiple of this

struct block_header {
  std::optional<uint32_t> packed_size;
  std::optional<uint32_t> unpacked_size;
  uint32_t dictionary_size;
};

struct index_record {
  uint32_t unpadded_size;
  uint32_t unpacked_size;
};

bool take_expected(xz_input& input, const uint8_t* expected, size_t size) {
  const uint8_t* bytes = take(input, size);
  return bytes != nullptr && memcmp(bytes, expected, size) == 0;
}

template <size_t Size>
bool take_expected(xz_input& input, const uint8_t (&expected)[Size]) {
  return take_expected(input, expected, Size);
}

bool take_word(xz_input& input, uint32_t expected) {
  const uint8_t* word = take(input, sizeof expected);
  return word != nullptr && read_le32(word) == expected;
}

bool take_zeros(xz_input& input, size_t count) {
  for (; count != 0; --count) {
    const uint8_t* byte = take(input, 1);
    if (byte == nullptr || *byte != 0) return false;
  }
  return true;
}

/// Takes the padding of the part that began at `start`.
bool take_padding(xz_input& input, const uint8_t* start) {
  return take_zeros(input, static_cast<size_t>(start - input.data()) % unit);
}

/// Takes a number of seven bits a byte, lowest first, in its shortest form. One that needs more
/// than 32 bits cannot be the size of anything here.
std::optional<uint32_t> take_number(xz_input& input) {
  constexpr unsigned bits_per_byte = 7;
  constexpr uint8_t more_follows = 1 << bits_per_byte;
  uint32_t number = 0;
  for (unsigned shift = 0; shift < 32; shift += bits_per_byte) {
    const uint8_t* byte = take(input, 1);
    if (byte == nullptr || (*byte == 0 && shift != 0)) break;
    const uint32_t bits = *byte & ~more_follows;
    if (bits << shift >> shift != bits) break;
    number |= bits << shift;
    if (*byte < more_follows) return number;
  }
  return std::nullopt;
}

uint32_t crc32(const uint8_t* bytes, size_t size) {
  return ~crc32_add_bytes(crc32_start, bytes, size);
}

/// Takes `size` bytes and the CRC behind them. The result is empty unless that matches.
xz_input take_checked(xz_input& input, size_t size) {
  const uint8_t* bytes = take(input, size);
  if (bytes == nullptr || !take_word(input, crc32(bytes, size))) return {};
  return {bytes, size};
}

xz_ret take_stream_header(xz_input& input) {
  if (!take_expected(input, header_magic)) return XZ_FORMAT_ERROR;
  xz_input flags = take_checked(input, sizeof stream_flags);
  if (flags.empty()) return XZ_DATA_ERROR;
  return take_expected(flags, stream_flags) ? XZ_OK : XZ_OPTIONS_ERROR;
}

/// A block header without its CRC; empty when no intact one comes next.
xz_input take_block_header(xz_input& input) {
  return input.empty() ? input : take_checked(input, input[0] * unit);
}

xz_ret parse_block_header(xz_input fields, block_header& header) {
  if (fields.empty()) return XZ_DATA_ERROR;
  const uint8_t flags = fields[1];
  fields = fields.subspan(2);
  if ((flags & ~(block_has_packed_size | block_has_unpacked_size)) != block_has_two_filters) {
    return XZ_OPTIONS_ERROR;
  }
  if (flags & block_has_packed_size) {
    header.packed_size = take_number(fields);
    if (!header.packed_size) return XZ_DATA_ERROR;
  }
  if (flags & block_has_unpacked_size) {
    header.unpacked_size = take_number(fields);
    if (!header.unpacked_size) return XZ_DATA_ERROR;
  }

  if (!take_expected(fields, arm_then_lzma2)) return XZ_OPTIONS_ERROR;
  const uint8_t* dictionary = take(fields, 1);
  if (dictionary == nullptr) return XZ_DATA_ERROR;
  if (*dictionary > largest_dictionary) return XZ_OPTIONS_ERROR;
  header.dictionary_size = *dictionary == largest_dictionary
                               ? UINT32_MAX
                               : smallest_dictionaries[*dictionary % 2] << *dictionary / 2;
  return take_zeros(fields, fields.size()) ? XZ_OK : XZ_OPTIONS_ERROR;
}

xz_ret decode_block(xz_dec& decoder, xz_input& input, std::span<uint8_t> output,
                    index_record& record) {
  const uint8_t* const start = input.data();
  block_header header{};
  if (const xz_ret error = parse_block_header(take_block_header(input), header)) return error;

  const uint8_t* const chunks = input.data();
  if (const xz_ret error = decode_lzma2(decoder.lzma2, header.dictionary_size, input, output)) {
    return error;
  }
  const uint32_t packed_size = input.data() - chunks;
  record.unpadded_size = input.data() - start + crc_size;
  record.unpacked_size = output.size();
  if (header.packed_size.value_or(packed_size) != packed_size ||
      header.unpacked_size.value_or(output.size()) != output.size()) {
    return XZ_DATA_ERROR;
  }

  derive_crc32_word_tables(decoder.crc_tables);
  const uint32_t check = undo_branch_filter_and_crc32(output, decoder.crc_tables);
  return take_padding(input, start) && take_word(input, check) ? XZ_OK : XZ_DATA_ERROR;
}

bool take_index(xz_input& input, const index_record& record) {
  const uint8_t* const start = input.data();
  return take_expected(input, index_start) && take_number(input) == record.unpadded_size &&
         take_number(input) == record.unpacked_size && take_padding(input, start) &&
         take_word(input, crc32(start, input.data() - start));
}

bool take_stream_footer(xz_input& input, size_t index_size) {
  // Here alone the CRC comes before what it covers.
  constexpr size_t covered = sizeof(uint32_t) + sizeof stream_flags;
  return input.size() >= crc_size + covered &&
         take_word(input, crc32(input.data() + crc_size, covered)) &&
         take_word(input, index_size / unit - 1) && take_expected(input, stream_flags) &&
         take_expected(input, footer_magic);
}

}  // namespace

xz_dec* xz_dec_init(xz_mode /*mode*/, uint32_t /*dict_max*/) {
  return static_cast<xz_dec*>(heap_alloc(sizeof(xz_dec)));
}

xz_ret xz_dec_run(xz_dec* decoder, xz_buf* buffers) {
  xz_input input(buffers->in + buffers->in_pos, buffers->in + buffers->in_size);
  const std::span output(buffers->out + buffers->out_pos, buffers->out + buffers->out_size);
  if (address_of(output.data()) % alignof(uint32_t) != 0) return XZ_BUF_ERROR;

  index_record block;
  if (const xz_ret error = take_stream_header(input)) return error;
  if (const xz_ret error = decode_block(*decoder, input, output, block)) return error;

  const uint8_t* const index = input.data();
  // A second block is not damage: it is more than this decoder knows.
  if (xz_input ahead = input; !take_block_header(ahead).empty()) return XZ_OPTIONS_ERROR;
  if (!take_index(input, block)) return XZ_DATA_ERROR;
  if (!take_stream_footer(input, input.data() - index)) return XZ_DATA_ERROR;

  buffers->in_pos = input.data() - buffers->in;
  buffers->out_pos += block.unpacked_size;
  return XZ_STREAM_END;
}

void xz_dec_end(xz_dec* decoder) { heap_release(decoder); }
