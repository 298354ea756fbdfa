/*
 * Follows load options from the firmware's UTF-16 text to the settings they change.
 * get_command_line_from_load_options converts them to a UTF-8 line in a pool block and measures
 * the raw bytes, next_command_line_arg cuts a line into words in place, and
 * parse_command_line_options turns words into global flags and video_mode_request. As those
 * settings are global, each case of the option tests builds a new scripted_firmware and expects
 * nothing from the case before.
 */
#include <gmock/gmock.h>

#include "include/boot_options.h"
#include "tests/support/scripted_devices.h"
#include "tests/support/tree_builder.h"
#include "uefi/options/arguments.h"
#include "uefi/options/command_line.h"
#include "uefi/options/option_words.h"

namespace {

using namespace std::string_literals;

// A line holds at most 1023 bytes and its end mark. A longer one is cut at the last white space
// outside quotes, so that no word is passed on in part; "a" and 998 letters stay when the word
// after the tab overflows. If there is no such place, the line is empty.
TEST(CommandLine, ConvertsAndCuts) {
  const auto wide = [](size_t count) { return std::u16string(count, u'a'); };
  const auto narrow = [](size_t count) { return std::string(count, 'a'); };
  const struct {
    std::u16string options;
    std::string line;
    bool is_cut;
    size_t unused = 0;  // bytes that were counted but not written
  } cases[] = {
      {u"", "", false},
      {u"a b\0c"s, "a b", false},
      {u"root=x\nquiet", "root=x", false},
      {u"é€😀\xdc00\xd800z", "é€😀\ufffd\ufffdz", false},
      {u"a\xd800", "a", false},
      {u"a\xd800\n", "a", false, 3},
      {wide(1023), narrow(1023), false},
      {wide(1023) + u" ", narrow(1023), true},
      {u"a " + wide(998) + u"\t" + wide(23), "a " + narrow(998), true},
      {u"a " + wide(1020) + u"一", "a", true},
      {u"\"a b\" \"c d\u00a0" + wide(1100), "\"a b\"", true},
      {u"a\u00a0" + wide(1100), "", true},
  };
  for (const auto& [options, line, is_cut, unused] : cases) {
    scripted_firmware firmware;
    firmware.set_load_options(options);
    uint32_t size;
    char* result = get_command_line_from_load_options(firmware.image, size);
    EXPECT_EQ(result, line);
    // An unpaired surrogate before a newline is counted as the three bytes of U+FFFD but not
    // written, so that case has a size of 1 + 3 + 1 = 5 for a line of one byte.
    EXPECT_EQ(size, line.size() + unused + 1);
    EXPECT_EQ(firmware.pool.at(result).size, size);
    EXPECT_EQ(firmware.console, is_cut
                                    ? "EFI stub: ERROR: Command line is too long: truncated to " +
                                          std::to_string(line.size()) + " bytes\n"
                                    : "");
  }
}

TEST(CommandLine, MeasuresEveryByteOfTheOptions) {
  scripted_firmware firmware;
  scripted_tpm tpm;
  uint32_t size;
  firmware.image.LoadOptionsSize = 10;
  EXPECT_STREQ(get_command_line_from_load_options(firmware.image, size), "");

  // The line ends at the zero in the second unit, but the measurement covers all seven bytes, the
  // odd last one too. A refused measurement costs only a warning.
  const bytes options = {'a', 0, 0, 0, 'c', 0, 'd'};
  firmware.set_load_options(options);
  firmware.fail("HashLogExtendEvent");
  EXPECT_STREQ(get_command_line_from_load_options(firmware.image, size), "a");
  ASSERT_EQ(tpm.measurements.size(), 1U);
  EXPECT_EQ(tpm.measurements[0].data, options);
  EXPECT_EQ(tpm.measurements[0].event, words({52, 14}) + number(1, 2) +
                                           words({9, 6, 0x8f3b22ed, 26}) +
                                           text_value("LOADED_IMAGE::LoadOptions"));
  EXPECT_EQ(firmware.console,
            "EFI stub: WARNING: Failed to measure data for event 1: 0x80000007\n");
}

// The first equals sign after a word's first character divides it, so "=x" is all name and "==y"
// is "=" with the value "y". Quotes are dropped only at the ends of a word or value, but shield
// white space anywhere.
TEST(Arguments, SplitIntoNamesAndValues) {
  const std::pair<std::string, const char*> cases[] = {
      {"a=b=c =x x= ==y", "[a|b=c][=x][x|][=|y]"},
      {R"("a b" c="d e" "f=g h" i"j k"l)", R"([a b][c|d e][f|g h][i"j k"l])"},
      {R"(a="b"c "" x=")", R"([a|b"c][][x|])"},
      {"\"", "[]"},
      {"a\t\v\f\r\nb\u00e0c", "[a][b\xc3][c]"},
  };
  for (const auto& [line, expected] : cases) {
    // The splitter writes end marks into the text, so it works on a copy.
    bytes text = text_value(line);
    std::string found;
    for (char* next = reinterpret_cast<char*>(text.data()); *next != '\0';) {
      char* name;
      char* value;
      next = next_command_line_arg(next, name, value);
      found += "["s + name + (value != nullptr ? "|"s + value : "") + "]";
    }
    EXPECT_EQ(found, expected);
  }
}

std::string options_in_force() {
  return std::to_string(log_level) + (noinitrd_flag ? " noinitrd" : "") +
         (novamap_flag ? " novamap" : "") + (nochunk_flag ? " nochunk" : "") +
         (disable_pci_dma_flag ? " pci" : "");
}

// The last word decides the log level: quiet before efi=debug gives 10, after it 4. novamap stays
// once set, while a later efi= takes nochunk back, even with an empty value. Parsing stops after
// 1023 characters, so 1018 spaces and "quietly" leave "quiet".
TEST(OptionWords, SetTheOptions) {
  const std::pair<std::string, const char*> cases[] = {
      {"  ", "7"},
      {" quiet efi=debug nokaslr", "10"},
      {"efi=debug quiet=0 noinitrd", "4 noinitrd"},
      {"efi=novamap efi=nochunk", "7 novamap nochunk"},
      {"efi=nochunk efi= efi", "7"},
      {"efi=debug2,DEBUG,,xnovamap Quiet quiets", "7"},
      {"efi=,disable_early_pci_dma,", "7 pci"},
      {"efi=no_disable_early_pci_dma,disable_early_pci_dma", "7"},
      {"--=1 \"quiet\" -- noinitrd", "4"},
      {"efi=\"novamap,debug\"", "10 novamap"},
      {std::string(1018, ' ') + "quietly", "4"},
  };
  for (const auto& [line, options] : cases) {
    const scripted_firmware firmware;
    EXPECT_EQ(parse_command_line_options(line.c_str()), EFI_SUCCESS);
    EXPECT_EQ(options_in_force(), options) << line;
    EXPECT_TRUE(nokaslr_flag && efi_option_flag_is_clear() && firmware.holds_nothing());
  }
  EXPECT_EQ(parse_command_line_options(nullptr), EFI_SUCCESS);
}

// A mode number follows C's prefixes, so 010 is 8, but a width is decimal, so 01024 is 1024. The
// last item that parses wins, and others are passed over. A depth of 288 comes out as 288 - 256 =
// 32.
TEST(OptionWords, RequestAVideoMode) {
  const std::pair<const char*, video_request> cases[] = {
      {"video=efifb:mode=0x10", {video_request_mode, 16, 0, 0, 0}},
      {"video=efifb:list video=efifb:mode=010,", {video_request_mode, 8, 0, 0, 0}},
      {"video=efifb:mode=", {video_request_mode, 0, 0, 0, 0}},
      {"video=efifb:auto,foo,,01024x768", {video_request_resolution, 1024, 768, -1, 0}},
      {"video=efifb:8x6-bgr", {video_request_resolution, 8, 6, 1, 0}},
      {"video=efifb:8x6-288", {video_request_resolution, 8, 6, -1, 32}},
      {"video=efifb:8x6-rgb,auto", {video_request_auto, 8, 6, 0, 0}},
      {"video=efifb:list", {video_request_list, 0, 0, 0, 0}},
      {"video=efifb:mode=3x,8X6,8x,8x6-,8x6-rgbx,8x6-xrgb,lists,8 video=vesa:auto video", {}},
  };
  const auto fields = [](const video_request& r) {
    return std::tuple(r.kind, r.mode_or_width, r.height, r.format, r.depth);
  };
  for (const auto& [line, request] : cases) {
    const scripted_firmware firmware;
    parse_command_line_options(line);
    EXPECT_EQ(fields(video_mode_request), fields(request)) << line;
  }
}

}  // namespace
