/*
 * Tests an XZ decoder on streams from the xz tool and on streams put together by hand. The first
 * tests get theirs from pack(), which runs xz in a scratch folder, and check the result code, the
 * bytes consumed and the contents. The later ones fill an xz_stream with single LZMA2 chunks,
 * alter its chunks or fields and let assemble() make the bytes. Those go to expect_result(), which
 * asks liblzma as well, so a wrong expectation in a table also shows up.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/process.h"
#include "tests/support/xz_stream.h"

namespace {

bytes pack(const bytes& contents, const command_line& options) {
  const scratch_folder folder;
  write_file(folder / "data", contents);
  // The caller's options come last because xz lets a later option override an earlier one: "-T2"
  // or "--check=crc64" replaces the default given here.
  run(command_line{"xz", "-T1", "--check=crc32", "data"} + options, folder.path);
  return read_file(folder / "data.xz");
}

TEST(Xz, UnpacksWhatXzPacks) {
  // No sample's size is a multiple of 4, so a tail is left that the ARM filter must pass
  // unchanged: the second ends in a call without its 0xeb. The run of 5'000'003 bytes takes at
  // least three chunks, as an LZMA2 chunk unpacks to 2 MiB at most.
  const std::pair<const char*, bytes> samples[] = {
      {"one byte", {7}},
      {"a call cut short", {1, 0, 0, 0xeb, 2, 0, 0}},
      {"ARM code", arm_code(300'001)},
      {"noise", noise(150'002)},
      {"runs over several chunks", bytes(5'000'003, 0xeb)},
      {"a mixture",
       noise(70'001) + arm_code(90'000) + noise(140'000, 2) + bytes(9000) + noise(70'001)},
  };
  for (const auto& [name, contents] : samples) {
    for (const std::string settings :
         {"dict=32MiB", "lc=0,lp=4,pb=4", "lc=4,pb=0", "dict=4KiB,lc=1,lp=2"}) {
      const bytes stream = pack(contents, {"--arm", "--lzma2=" + settings});
      // The four bytes behind the stream must not count as consumed, so the decoder has to find
      // the end by itself.
      const decoded ours = decode_with_ours(stream + bytes(4, 0xff), contents.size());
      EXPECT_EQ(ours.result, XZ_STREAM_END) << name << ", " << settings;
      EXPECT_EQ(ours.consumed, stream.size());
      EXPECT_TRUE(ours.contents == contents);
    }
  }
}

TEST(Xz, TellsWhatItLacksFromWhatIsDamaged) {
  const bytes contents = arm_code(3000);
  // Apart from the first, each set of options gives a valid file that needs an unsupported
  // feature, which must not be reported as damage. A block size of 1000, for instance, splits the
  // 3000 bytes into three blocks.
  const std::pair<command_line, xz_ret> cases[] = {
      {{"--arm", "--lzma2", "-T2"}, XZ_STREAM_END},  // with sizes in the block header
      {{"--arm", "--lzma2", "--block-size=1000"}, XZ_OPTIONS_ERROR},
      {{"--arm", "--lzma2", "--check=crc64"}, XZ_OPTIONS_ERROR},
      {{"--arm", "--lzma2", "--check=none"}, XZ_OPTIONS_ERROR},
      {{"--arm=start=4", "--lzma2"}, XZ_OPTIONS_ERROR},
      {{"--x86", "--lzma2"}, XZ_OPTIONS_ERROR},
      {{"--lzma2"}, XZ_OPTIONS_ERROR},
  };
  for (const auto& [options, result] : cases) {
    EXPECT_EQ(decode_with_ours(pack(contents, options), 3000).result, result) << options.back();
  }
}

TEST(Xz, RefusesEveryCutEveryFlippedBitAndTooLittleRoom) {
  const bytes contents = arm_code(202);
  const bytes stream = pack(contents, {"--arm", "--lzma2"});
  for (size_t i = 0; i < stream.size(); ++i) {
    EXPECT_NE(decode_with_ours(slice(stream, 0, i), 202).result, XZ_STREAM_END) << "cut at " << i;
    for (int bit = 0; bit < 8; ++bit) {
      bytes damaged = stream;
      damaged[i] ^= 1 << bit;
      // Byte 29 holds the LZMA properties: 12 bytes of stream header, 12 of block header, a
      // control byte and two 2-byte sizes come before it. The CRC of the contents does not cover
      // that byte, so a flip there goes unnoticed if the contents still come out right.
      const decoded ours = decode_with_ours(damaged, 202);
      // Other LZMA properties may happen to decode the same bytes.
      EXPECT_TRUE(ours.result != XZ_STREAM_END || (i == 29 && ours.contents == contents))
          << "byte " << i;
    }
  }
  EXPECT_EQ(decode_with_ours(stream, 201).result, XZ_BUF_ERROR);
  EXPECT_EQ(decode_with_ours(pack(noise(99), {"--arm", "--lzma2"}), 98).result, XZ_BUF_ERROR);
}

// LZMA data for three zero bytes as literals: every bit is 0, whatever the properties.
const bytes three_zeros(8);

// Sizes are stored less one, high byte first, so three bytes become 0, 2. Control 0xa0 resets the
// state, 0xc0 also brings new properties and 0xe0 also resets the dictionary; pass `properties`
// with the last two and not with 0xa0.
bytes packed_chunk(uint8_t control, const bytes& properties = {}, const bytes& data = three_zeros) {
  const auto size_field = [](size_t size) {
    return bytes{uint8_t((size - 1) >> 8), uint8_t(size - 1)};
  };
  return bytes{control} + size_field(3) + size_field(data.size()) + properties + data;
}

// Control 1 resets the dictionary, 2 keeps it. The size, 3 - 1 = 2, takes two bytes, and the three
// zeros follow as they are.
bytes stored_chunk(uint8_t control) { return {control, 0, 2, 0, 0, 0}; }

// (pb * 5 + lp) * 9 + lc = (2 * 5 + 0) * 9 + 3 = 93 = 0x5d.
const bytes usual = {0x5d};  // lc = 3, lp = 0, pb = 2
const bytes first_chunk = packed_chunk(0xe0, usual);

/// Each chunk stands for three zero bytes.
xz_stream stream_of(const std::vector<bytes>& chunks) {
  xz_stream stream = {.chunks = {}, .contents = bytes(3 * chunks.size())};
  for (const bytes& chunk : chunks) stream.chunks = stream.chunks + chunk;
  stream.chunks.push_back(0);
  return stream;
}

/// liblzma must agree on whether the stream is sound.
void expect_result(const xz_stream& stream, xz_ret result) {
  EXPECT_EQ(decode_with_ours(stream.assemble(), 10000).result, result);
  // Only soundness is compared, as the two decoders may name the same fault differently.
  EXPECT_EQ(decode_with_liblzma(stream.assemble(), 10000).result == XZ_STREAM_END,
            result == XZ_STREAM_END);
}

TEST(Xz, KeepsTheRulesOfLzma2) {
  // A property byte of 9 * 2 + 3 = 21 means lc = 3 and lp = 2, one over the limit for their sum;
  // 225 = 5 * 45 means pb = 5, where 4 is the most. A dictionary reset voids earlier properties,
  // so 0xa0 behind stored_chunk(1) has none to use. Eight data bytes are exact: five start the
  // range coder, and the 27 bits of three literals draw in three more.
  const struct {
    const char* name;
    std::vector<bytes> chunks;
    bool is_sound;
  } cases[] = {
      {"every kind of reset",
       {stored_chunk(1), packed_chunk(0xc0, usual), stored_chunk(2), packed_chunk(0xa0),
        first_chunk},
       true},
      {"lc + lp = 4", {packed_chunk(0xe0, {9 * 1 + 3})}, true},
      {"lc + lp = 5", {packed_chunk(0xe0, {9 * 2 + 3})}, false},
      {"lc = 8", {packed_chunk(0xe0, {8})}, false},
      {"pb = 5", {packed_chunk(0xe0, {225})}, false},
      {"a first stored chunk without a reset", {stored_chunk(2)}, false},
      {"a first packed chunk without a reset", {packed_chunk(0xc0, usual)}, false},
      {"no properties yet", {stored_chunk(1), packed_chunk(0xa0)}, false},
      {"no properties since the last reset",
       {first_chunk, stored_chunk(1), packed_chunk(0xa0)},
       false},
      {"an unknown control byte", {first_chunk, stored_chunk(3)}, false},
      {"a range coder that does not begin with 0",
       {packed_chunk(0xe0, usual, bytes{1} + bytes(7))},
       false},
      {"a range coder that does not end at rest",
       {packed_chunk(0xe0, usual, bytes(7) + bytes{1})},
       false},
      {"a byte left over", {packed_chunk(0xe0, usual, bytes(9))}, false},
      {"a byte too few", {packed_chunk(0xe0, usual, bytes(7))}, false},
  };
  for (const auto& [name, chunks, is_sound] : cases) {
    SCOPED_TRACE(name);
    expect_result(stream_of(chunks), is_sound ? XZ_STREAM_END : XZ_DATA_ERROR);
  }
}

TEST(Xz, MatchesStayInsideTheDictionaryAndTheChunk) {
  const auto chunks_of = [](const bytes& contents) {
    const bytes stream = pack(contents, {"--lzma2"});
    // The chunk starts at 12 + 12 = 24, behind the stream and block headers, with its packed size
    // less one at 27 and 28. The slice takes the 6-byte chunk header, the data and the end marker,
    // so the contents must fit in one packed chunk.
    const size_t packed_size = (stream[27] << 8 | stream[28]) + 1;
    return xz_stream{.chunks = slice(stream, 24, 6 + packed_size + 1), .contents = contents};
  };
  const bytes word = bytes_of("a word that comes twice");
  // The second word repeats the first from 23 + 4096 = 4119 bytes back, just out of reach of a 4
  // KiB dictionary.
  xz_stream far_match = chunks_of(word + bytes(4096) + word);
  expect_result(far_match, XZ_STREAM_END);
  far_match.block_fields.back() = 0;  // a dictionary of 4 KiB
  expect_result(far_match, XZ_DATA_ERROR);

  xz_stream cut_match = chunks_of(bytes(100));
  // The stored size drops from 99 to 98, so the chunk claims 99 bytes while its last match still
  // runs to the 100th. The contents shrink along with it, to leave that match as the only fault.
  --cut_match.chunks[2];
  cut_match.contents.pop_back();
  expect_result(cut_match, XZ_DATA_ERROR);
}

TEST(Xz, KeepsTheRulesOfTheContainer) {
  using stream = xz_stream;
  const xz_stream sound = stream_of({first_chunk});
  // The ARM filter without properties, then LZMA2 with one byte for the dictionary size: 0x1a = 26
  // gives 2 << (26 / 2 + 11), or 32 MiB. The highest valid value is 40.
  const bytes filters = {0x07, 0, 0x21, 1, 0x1a};
  const uint8_t unpadded = sound.unpadded_size()[0];
  const uint8_t packed = sound.chunks.size();
  const auto block = [](const bytes& fields) {
    return [=](stream& s) { s.block_fields = fields; };
  };
  const auto index = [](const bytes& fields) {
    return [=](stream& s) { s.index_fields = fields; };
  };
  // The low two bits of the block flags hold the number of filters less one; 0x40 announces a
  // packed size and 0x80 an unpacked one. The size 0x100000003 has the correct 3 in its low 32
  // bits, so it catches a comparison that drops the upper half.
  const struct {
    const char* name;
    std::function<void(stream&)> change;
    xz_ret result;
  } cases[] = {
      {"header magic", [](stream& s) { s.header_magic[5] = 1; }, XZ_FORMAT_ERROR},
      {"reserved flag byte",
       [](stream& s) {
         // Header and footer change together, so that the reserved flag is wrong and not their
         // agreement.
         s.header_flags = s.footer_flags = {1, 1};
       },
       XZ_OPTIONS_ERROR},
      {"reserved flag bit",
       [](stream& s) {
         s.header_flags = s.footer_flags = {0, 0x11};
       },
       XZ_OPTIONS_ERROR},

      {"both sizes", block(bytes{0xc1, packed, 3} + filters), XZ_STREAM_END},
      {"packed size", block(bytes{0x41, uint8_t(packed + 1)} + filters), XZ_DATA_ERROR},
      {"unpacked size", block(bytes{0x81, 4} + filters), XZ_DATA_ERROR},
      {"a size of 2^32 too much", block(bytes{0x81} + xz_number(0x100000003) + filters),
       XZ_DATA_ERROR},
      {"a size in a long form", block(bytes{0x81, 0x83, 0} + filters), XZ_DATA_ERROR},
      {"reserved block flag", block(bytes{0x05} + filters), XZ_OPTIONS_ERROR},
      {"three filters", block(bytes{0x02} + filters), XZ_OPTIONS_ERROR},
      {"a dictionary beyond 4 GiB", block({0x01, 0x07, 0, 0x21, 1, 41}), XZ_OPTIONS_ERROR},
      {"long header padding", block(bytes{0x01} + filters + bytes(9)), XZ_STREAM_END},
      {"header padding", block(bytes{0x01} + filters + bytes{0, 0, 1}), XZ_OPTIONS_ERROR},
      {"block padding", [](stream& s) { s.block_padding = 1; }, XZ_DATA_ERROR},
      {"check", [](stream& s) { s.contents[0] = 1; }, XZ_DATA_ERROR},

      {"index indicator", index({2, 1, unpadded, 3}), XZ_DATA_ERROR},
      {"no record", index({0, 0}), XZ_DATA_ERROR},
      {"two records", index({0, 2, unpadded, 3, unpadded, 3}), XZ_DATA_ERROR},
      {"unpadded size", index({0, 1, uint8_t(unpadded + 1), 3}), XZ_DATA_ERROR},
      {"size in the index", index({0, 1, unpadded, 4}), XZ_DATA_ERROR},
      {"index padding",
       [](stream& s) {
         // The packed data grows to 15 * 14 + 1 = 211 bytes, so the unpadded size takes two bytes
         // and the index fields five instead of four.
         s = stream_of(std::vector(15, first_chunk));  // long enough to need some
         s.index_padding = 1;
       },
       XZ_DATA_ERROR},

      {"backward size", [](stream& s) { s.backward_size_error = 1; }, XZ_DATA_ERROR},
      {"footer flags",
       [](stream& s) {
         s.footer_flags = {0, 4};
       },
       XZ_DATA_ERROR},
      {"footer magic",
       [](stream& s) {
         s.footer_magic = {'Y', 'X'};
       },
       XZ_DATA_ERROR},
  };
  for (const auto& [name, change, result] : cases) {
    SCOPED_TRACE(name);
    xz_stream changed = sound;
    change(changed);
    expect_result(changed, result);
  }
}

}  // namespace
