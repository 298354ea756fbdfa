/*
 * Checks the text output of the boot stub from the format string to the firmware's console. The
 * formatter tests call bounded::snprintf, mostly through a small helper that turns its buffer and
 * count into a string. The printer tests put a scripted firmware in place and look at what reaches
 * it: log_printf is judged by the joined console text, console_output_utf8 by the separate pieces
 * of UTF-16 it sends.
 */
#include <gmock/gmock.h>

#include "include/boot_options.h"
#include "tests/support/scripted_firmware.h"
#include "uefi/console/formatter.h"
#include "uefi/console/printer.h"

namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

// The count returned is the full length of the text, even when the buffer was too small for it.
// Expected texts must therefore stay below 100 bytes, or the string would be built from beyond the
// buffer.
template <typename... Arguments>
std::string format(const char* text, Arguments... arguments) {
  char buffer[100];
  return {buffer,
          static_cast<size_t>(bounded::snprintf(buffer, sizeof buffer, text, arguments...))};
}

TEST(Formatter, Integers) {
  EXPECT_EQ(format("%5d/%-5d/%05d/%-05i/", 42, 42, -42, 1), "   42/42   /-0042/1    /");
  EXPECT_EQ(format("%+d/% d/%+ d/%+u", 5, 5, 5, 5), "+5/ 5/+5/5");
  // A precision switches zero padding off, so the last number is filled with a space to its width
  // of 5.
  EXPECT_EQ(format("%+05d/% 05d/%05.3d", 5, 42, -42), "+0005/ 0042/ -042");
  // A negative width from the arguments means left alignment, and a negative precision counts as
  // none given.
  EXPECT_EQ(format("%*d/%*d/%.*d/%.*d", 5, 42, -5, 42, 4, 7, -1, 7), "   42/42   /0007/7");
  EXPECT_EQ(format("%#o/%#x/%#X/%#d", 8, 255, 255, 9), "010/0xff/0XFF/9");
  // Zero with a precision of zero prints nothing, except in octal with '#', which still owes its
  // leading 0. The 256 is cut to eight bits and so is zero as well. Unlike the C library, "%#x"
  // keeps its prefix for zero.
  EXPECT_EQ(format("%#x/%#o/%#.0x/%.0d/%.hhu/%#.0o", 0, 0, 0, 0, 256, 0), "0x0/0////0");
  EXPECT_EQ(format("%08.3x/%#010x/%-#10x/", 0x1f, 255, 255), "     01f/0x000000ff/0xff      /");
  // Pointers are filled to eight digits unless a precision or a width says otherwise.
  EXPECT_EQ(format("%p/%#p/%.4llp/%012p", 0x1234, 0x1234, 0x1234, 0x1234),
            "00001234/0x00001234/1234/000000001234");
  EXPECT_EQ(format("%hd/%hu/%hhd/%hhu", 0x18000, 0x18000, 200, 0x1ff), "-32768/32768/-56/255");
  EXPECT_EQ(format("%lld/%llo/%lx", INT64_MIN, UINT64_MAX, 0x89abcdef),
            "-9223372036854775808/1777777777777777777777/89abcdef");
}

TEST(Formatter, DecimalsAgreeWithTheHost) {
  const bytes values = bytes(8, 0xff) + noise(4000);
  for (size_t i = 0; i < values.size(); i += 8) {
    // Shifting by 0 to 63 bits in turn gives numbers of all lengths; unshifted noise would nearly
    // always have 19 or 20 digits. The first value, all ones, is the largest there is.
    const uint64_t value = number_at(values, i, 8) >> (i / 8 % 64);
    ASSERT_EQ(format("%llu", value), std::to_string(value));
  }
}

TEST(Formatter, Text) {
  // "(null)" is shown whole or not at all: a precision of 5 is one too few for it.
  EXPECT_EQ(format("%s/%.6s/%.5s/%10ls", nullptr, nullptr, nullptr, nullptr),
            "(null)/(null)//    (null)");
  EXPECT_EQ(format("%.2s/%5.1s/%-5s/%04s/%03c", "abc", "abc", "abc", "a", 'Q'),
            "ab/    a/abc  /   a/  Q");
  EXPECT_EQ(format("%c%c%%", 0, 'B'), "\0B%"s);

  const char16_t* mixed = u"hé€";
  // Precision counts bytes of UTF-8, and a character is never split. The three take 1, 2 and 3
  // bytes, so a limit of 2 has no room for the é and a limit of 5 none for the €.
  EXPECT_EQ(format("%.1ls/%.2ls/%.3ls/%.5ls/%.6ls", mixed, mixed, mixed, mixed, mixed),
            "h/h/hé/hé/hé€");
  // A high surrogate may open a pair of four bytes. With just three left it is dropped, although
  // its replacement character would fit; with four, the lone half is replaced and the A follows.
  EXPECT_EQ(format("%.3ls/%.4ls/%ls", u"\xd800\x41", u"\xd800\x41", u"😀\xdc00"),
            "/\ufffdA/😀\ufffd");
  EXPECT_EQ(format("%5ls/%-6lc/%lc/%lc", u"é", u'€', 0xd800, 0), "   é/€   /\ufffd/");
}

// Output ends at the first directive that is not understood; the text behind it is lost too, as
// the missing b shows.
TEST(Formatter, StopsAtWhatItDoesNotKnow) {
  for (const char* text : {"a%5%b", "a%zub", "a%nb", "a%fb", "a%", "a%-0", "a%lllu"}) {
    EXPECT_EQ(format(text, 1), "a");
  }
}

TEST(Formatter, StoresOnlyWhatFitsAndNoPartOfACharacter) {
  // The length of the expected string is also the size of the buffer. When a character does not
  // fit, a terminator stands both where it would have begun and in the last byte. For "ab€d" in
  // five bytes that leaves a, b, 0, one untouched byte and 0. The result stays 6, the full length.
  const struct {
    const char16_t* text;
    std::string buffer;  // '-': untouched
    int result;
  } cases[] = {
      {u"abcdef", "abc\0"s, 6}, {u"abcdef", "\0"s, 6},   {u"abcdef", "", 6}, {u"ab€d", "ab€\0"s, 6},
      {u"ab€d", "ab\0-\0"s, 6}, {u"ab€d", "ab\0\0"s, 6}, {u"😀", "😀\0"s, 4},  {u"😀", "\0--\0"s, 4},
  };
  for (const auto& [text, expected, result] : cases) {
    std::vector<char> buffer(expected.size(), '-');
    EXPECT_EQ(bounded::snprintf(buffer.data(), buffer.size(), "%ls", text), result);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), expected);
  }
  std::vector<char> buffer(3);
  EXPECT_EQ(bounded::snprintf(buffer.data(), buffer.size(), "%5d", 12), 5);
  EXPECT_STREQ(buffer.data(), "  ");
}

TEST(Printer, FiltersByLevelAndMarksWhatItCuts) {
  const std::string longest(255, 'a');
  // A leading \001 and a digit give the level, and the message is shown if that is below
  // log_level. The mark is not counted in the result. \001c drops the "EFI stub: " in front, and
  // an 8 is no level, so its mark is printed as text. An octal escape ends after three digits,
  // which is why "\0016" is two characters.
  const struct {
    int level;
    std::string message, shown;
    int result;
  } cases[] = {
      {7, "\0016x\n", "EFI stub: x\n", 2},
      {7, "\0017x\n", "", 0},
      {10, "\0017x\n", "EFI stub: x\n", 2},
      {4, "\0013x", "EFI stub: x", 1},
      {4, "\0014x", "", 0},
      {4, "plain", "plain", 5},
      {4, "\001cmore", "more", 4},
      {4, "\0018x", "\0018x", 3},
      {4, "\001", "\001", 1},
      {7, "\0010" + longest, "EFI stub: " + longest, 255},
      {7, longest + "b", longest + "[Message truncated]\n", -1},
  };
  for (const auto& [level, message, shown, result] : cases) {
    scripted_firmware firmware;
    log_level = level;
    EXPECT_EQ(log_printf(message.c_str()), result) << message;
    EXPECT_EQ(firmware.console, shown);
  }
}

std::vector<std::u16string> pieces_of(const std::string& text) {
  scripted_firmware firmware;
  console_output_utf8(text.c_str());
  return firmware.pieces;
}

TEST(Printer, ShowsBadUtf8ByteByByte) {
  // A line feed gains a carriage return even if one is already there.
  EXPECT_THAT(pieces_of("a\r\né€😀"), ElementsAre(u"a\r\r\né€😀"));
  // In order: two overlong forms, a surrogate, a value above U+10FFFF, a sequence cut short by the
  // end and one by a plain letter, and a five-byte form.
  for (const std::string bad : {"\xc0\x80", "\xe0\x9f\xbf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                                "\xc3", "\xc3\x41", "\xf8\x88\x80\x80\x80"}) {
    EXPECT_THAT(pieces_of(bad), ElementsAre(std::u16string(bad.begin(), bad.end())));
  }
}

TEST(Printer, SendsLongTextsInPieces) {
  EXPECT_THAT(pieces_of(""), IsEmpty());
  EXPECT_THAT(pieces_of(std::string(300, 'a')), ElementsAre(SizeIs(126), SizeIs(126), SizeIs(48)));
  // A line feed becomes two units at once, so a piece that had 125 grows to 127 before it is sent.
  EXPECT_THAT(pieces_of(std::string(125, 'a') + "\nb"), ElementsAre(SizeIs(127), u"b"));
}

}  // namespace
