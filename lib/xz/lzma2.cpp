#include "lib/xz/lzma2.h"

#include <cstring>

#include "lib/byte_order.h"

namespace {

// A chunk's first byte. In a packed chunk the low five bits are the top of the unpacked size, and
// each kind of reset includes those listed before it.
enum control_byte : uint8_t {
  end_of_chunks = 0x00,
  stored_with_dictionary_reset = 0x01,
  stored = 0x02,
  packed = 0x80,
  packed_with_state_reset = 0xa0,
  packed_with_properties = 0xc0,
  packed_with_dictionary_reset = 0xe0,
};
constexpr uint8_t control_size_mask = 0x1f;

/// Sizes are stored less one, in 16 big-endian bits.
bool take_size(xz_input& input, size_t& size) {
  const uint8_t* field = take(input, sizeof(uint16_t));
  if (field == nullptr) return false;
  size = read_be16(field) + 1;
  return true;
}

/// The properties byte is (pb * 5 + lp) * 9 + lc.
bool take_properties(xz_input& input, CLzmaProps& properties) {
  constexpr unsigned lc_values = 9;
  constexpr unsigned lp_values = 5;
  constexpr unsigned pb_values = 5;
  const uint8_t* byte = take(input, 1);
  if (byte == nullptr) return false;
  properties.lc = *byte % lc_values;
  properties.lp = *byte / lc_values % lp_values;
  properties.pb = *byte / lc_values / lp_values;
  return properties.pb < pb_values && properties.lc + properties.lp <= lzma2_max_literal_bits;
}

size_t room_left(const CLzmaDec& lzma) { return lzma.dicBufSize - lzma.dicPos; }

xz_ret copy_stored_chunk(CLzmaDec& lzma, xz_input& input) {
  size_t size;
  if (!take_size(input, size)) return XZ_DATA_ERROR;
  const uint8_t* bytes = take(input, size);
  if (bytes == nullptr) return XZ_DATA_ERROR;
  if (size > room_left(lzma)) return XZ_BUF_ERROR;

  // Later matches may reach into these bytes, so they count as if the SDK had decoded them.
  memcpy(lzma.dic + lzma.dicPos, bytes, size);
  lzma.dicPos += size;
  lzma.processedPos += size;
  if (lzma.processedPos >= lzma.prop.dicSize) lzma.checkDicSize = lzma.prop.dicSize;
  return XZ_OK;
}

xz_ret decode_packed_chunk(CLzmaDec& lzma, uint8_t control, xz_input& input) {
  size_t unpacked_size;
  size_t packed_size;
  if (!take_size(input, unpacked_size) || !take_size(input, packed_size)) return XZ_DATA_ERROR;
  unpacked_size += (control & control_size_mask) << 16;
  if (control >= packed_with_properties && !take_properties(input, lzma.prop)) return XZ_DATA_ERROR;
  const uint8_t* bytes = take(input, packed_size);
  if (bytes == nullptr) return XZ_DATA_ERROR;
  if (unpacked_size > room_left(lzma)) return XZ_BUF_ERROR;

  SizeT consumed = packed_size;
  ELzmaStatus status;
  const SRes result = LzmaDec_DecodeToDic(&lzma, lzma.dicPos + unpacked_size, bytes, &consumed,
                                          LZMA_FINISH_ANY, &status);
  // This status says that the chunk is full, no match is cut off and the range coder is at rest.
  const bool complete = result == SZ_OK && status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK;
  return complete && consumed == packed_size ? XZ_OK : XZ_DATA_ERROR;
}

xz_ret decode_chunks(CLzmaDec& lzma, xz_input& input) {
  bool has_dictionary = false;
  bool has_properties = false;
  while (const uint8_t* next = take(input, 1)) {
    const uint8_t control = *next;
    if (control == end_of_chunks) return XZ_OK;
    if (control > stored && control < packed) break;

    // The first chunk resets the dictionary. After each such reset, the first packed chunk brings
    // properties and with them a fresh state: no old match distance points before the dictionary.
    const bool resets_dictionary =
        control == stored_with_dictionary_reset || control >= packed_with_dictionary_reset;
    has_dictionary |= resets_dictionary;
    has_properties = control >= packed_with_properties || (has_properties && !resets_dictionary);
    if (!has_dictionary || (control >= packed && !has_properties)) break;

    LzmaDec_InitDicAndState(&lzma, resets_dictionary, control >= packed_with_state_reset);
    const xz_ret result = control >= packed ? decode_packed_chunk(lzma, control, input)
                                            : copy_stored_chunk(lzma, input);
    if (result != XZ_OK) return result;
  }
  return XZ_DATA_ERROR;
}

}  // namespace

xz_ret decode_lzma2(lzma2_state& state, uint32_t dictionary_size, xz_input& input,
                    std::span<uint8_t>& output) {
  CLzmaDec& lzma = state.lzma;
  lzma = {};
  lzma.prop.dicSize = dictionary_size;
  lzma.probs = state.probabilities.data();
  lzma.dic = output.data();
  lzma.dicBufSize = output.size();

  const xz_ret result = decode_chunks(lzma, input);
  output = output.first(lzma.dicPos);
  return result;
}
