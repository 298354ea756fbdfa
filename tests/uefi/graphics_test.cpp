// Graphics, through whole boots: from the option to the screen record.

#include <gmock/gmock.h>

#include "tests/support/scripted_devices.h"

namespace {

// The values of PixelFormat as UEFI numbers them.
constexpr uint32_t rgb = 0, bgr = 1, bit_mask = 2, blt_only = 3;
// Five, six and five bits: a depth of 16.
constexpr EFI_PIXEL_BITMASK masks_565 = {0xf800, 0x07e0, 0x001f, 0};

// The position is the mode number the tests use. Modes 1, 3 and 4 share one resolution and differ
// in depth or colour order. Mode 2 has no frame buffer to write to, and the format of mode 5 is
// unknown, so neither can be used.
const std::vector modes = {
    display_mode(800, 600, bgr),        display_mode(1024, 768, bit_mask, masks_565),
    display_mode(2000, 2000, blt_only), display_mode(1024, 768, rgb),
    display_mode(1024, 768, bgr),       display_mode(640, 480, 7),
};

/// What the stub prints between its line on the processor and its line on the device tree.
std::string boot_and_read_console(scripted_firmware& firmware, const std::u16string& request) {
  firmware.set_load_options(u"video=efifb:" + request);
  EXPECT_EQ(firmware.boot(), EFI_SUCCESS);
  // The 8 skips "enabled\n" itself. The end is marked by the line on generating a tree, so this
  // helper suits boots in which no source supplies one.
  const size_t start = firmware.console.find("enabled\n") + 8;
  return firmware.console.substr(start, firmware.console.find("EFI stub: Generating") - start);
}

TEST(Graphics, SetsTheRequestedMode) {
  const struct {
    uint32_t current;
    const char16_t* request;
    uint32_t chosen;
    std::string error = {};
    const char* failing = "nothing";
  } cases[] = {
      {0, u"", 0},
      {0, u"mode=4", 4},
      {0, u"mode=0", 0, "", "QueryMode"},
      {0, u"mode=6", 0, "Requested mode is invalid"},
      {0, u"mode=2", 0, "Invalid PixelFormat"},
      {0, u"mode=4", 0, "Couldn't get mode information", "QueryMode"},
      {0, u"mode=4", 0, "Failed to set requested mode", "SetMode"},
      {0, u"1024x768", 1},
      {0, u"1024x768", 3, "", "QueryMode"},
      {4, u"1024x768", 4},
      {0, u"1024x768-bgr", 4},
      {0, u"1024x768-32", 3},
      {3, u"1024x768-16", 1},
      {0, u"800x600-16", 0, "Couldn't find requested mode"},
      {0, u"1024x600", 0, "Couldn't find requested mode"},
      {0, u"2000x2000", 0, "Couldn't find requested mode"},
      {0, u"auto", 3},
      {4, u"auto", 4},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(testing::Message() << "case " << &test - cases);
    scripted_firmware firmware;
    const scripted_display display(modes, test.current);
    firmware.fail(test.failing);
    EXPECT_EQ(boot_and_read_console(firmware, test.request),
              test.error.empty() ? "" : "EFI stub: ERROR: " + test.error + "\n");
    EXPECT_EQ(display.state.Mode, test.chosen);
    // The truth value compares as 1 or 0: one call for a change of mode, even if it fails, and
    // none when the mode stays.
    EXPECT_EQ(firmware.count("SetMode"),
              test.chosen != test.current || test.failing == std::string("SetMode"));
    // Also after an error the record must describe the mode that is really set.
    EXPECT_EQ(number_at(firmware.record(screen_guid), 0x12, 2),
              modes[test.chosen].HorizontalResolution);
  }
}

TEST(Graphics, PrefersTheUsableOutputThatShowsTheConsole) {
  // The outputs are 100, 200 and 300 wide, and the first cannot be used. With no mark the first
  // usable one wins. A mark on the unusable one changes nothing, while a mark on the last puts it
  // ahead of the second.
  const std::pair<std::vector<int>, uint32_t> cases[] = {{{}, 200}, {{0}, 200}, {{0, 2}, 300}};
  for (const auto& [marked, width] : cases) {
    scripted_firmware firmware;
    scripted_display displays[] = {scripted_display({display_mode(100, 1, blt_only)}),
                                   scripted_display({display_mode(200, 1, rgb)}),
                                   scripted_display({display_mode(300, 1, rgb)})};
    for (const int i : marked) {
      firmware.add_protocol(&displays[i], EFI_CONSOLE_OUT_DEVICE_GUID, nullptr);
    }
    firmware.boot();
    EXPECT_EQ(number_at(firmware.record(screen_guid), 0x12, 2), width);
  }

  scripted_firmware firmware;
  const scripted_display unusable({display_mode(100, 1, blt_only)});
  // Having no usable output is no error: nothing is printed, and no record is published.
  EXPECT_EQ(boot_and_read_console(firmware, u"auto"), "");
  EXPECT_EQ(firmware.table(screen_guid), nullptr);
}

TEST(Graphics, DescribesTheFrameBuffer) {
  const struct {
    uint32_t format;
    EFI_PIXEL_BITMASK masks;
    uint64_t base;
    uint32_t depth, line_length;
    bytes channels;
  } cases[] = {
      {rgb, masks_565, 0xc0000000, 32, 8000, {8, 0, 8, 8, 8, 16, 8, 24}},
      {bgr, {}, 0x120000000, 32, 8000, {8, 16, 8, 8, 8, 0, 8, 24}},
      {bit_mask, masks_565, 0xc0000000, 16, 4000, {5, 11, 6, 5, 5, 0, 0, 0}},
      {bit_mask, {0x00ff00ff, 0, 0, 0x80000000}, 0xc0000000, 25, 6250, {24, 0, 0, 0, 0, 0, 1, 31}},
  };
  for (const auto& [format, masks, base, depth, line_length, channels] : cases) {
    scripted_firmware firmware;
    scripted_display display({display_mode(1920, 1080, format, masks)});
    // Lines are longer in memory than on the screen, so the line length must come from 2000 and
    // not from 1920: 2000 * 25 / 8 = 6250.
    display.modes[0].PixelsPerScanLine = 2000;
    display.state.FrameBufferBase = base;
    firmware.boot();
    // The 64 bytes of the record, field by field. A base above 4 GiB is split: 0x120000000 leaves
    // 0x20000000 in the low field and 1 in the high one, and the flags become 3 instead of 1.
    EXPECT_EQ(firmware.record(screen_guid),
              bytes(15) + bytes{0x70} + bytes(2) + number(1920, 2) + number(1080, 2) +
                  number(depth, 2) + number(base, 4) + number(uint64_t{line_length} * 1080, 4) +
                  bytes(4) + number(line_length, 2) + channels + bytes(4) + number(1, 2) +
                  bytes(2) + number(base >> 32 != 0 ? 3 : 1, 4) + number(base >> 32, 4) + bytes(2));
    // Memory of this type is not handed out as free when boot services end, so the kernel can
    // still read the record.
    EXPECT_EQ(firmware.pool.at(firmware.table(screen_guid)).type, EfiACPIReclaimMemory);
  }
}

TEST(Graphics, ListsTheModes) {
  scripted_firmware firmware;
  const scripted_display display(modes, 3);
  // The first query, for mode 0, fails; that mode is missing from the list, and the others still
  // appear.
  firmware.fail("QueryMode");
  EXPECT_EQ(boot_and_read_console(firmware, u"list"),
            "Available graphics modes are 0-5\n"
            "  * = current mode\n"
            "  - = unusable mode\n"
            "Mode   1   : Resolution 1024x768-16\n"
            "Mode   2  -: Resolution 2000x2000-blt\n"
            "Mode   3 * : Resolution 1024x768-rgb\n"
            "Mode   4   : Resolution 1024x768-bgr\n"
            "Mode   5  -: Resolution 640x480-xxx\n"
            "\nPress any key to continue (or wait 10 seconds)\n");
  // Timers count in units of 100 ns, so this is the ten seconds promised on the screen.
  EXPECT_EQ(firmware.timer, 100'000'000U);
  EXPECT_EQ(firmware.stalled, 0U);
}

TEST(Graphics, TheListWaitsForAKeyOrElseStalls) {
  for (const std::string failing :
       {"nothing", "the keyboard", "CreateEvent", "SetTimer", "WaitForEvent", "ReadKeyStroke"}) {
    scripted_firmware firmware;
    const scripted_display display(modes);
    firmware.key_is_pressed = true;
    firmware.fail(failing);
    // This name matches no firmware function, so the call to fail() above has no effect, and the
    // missing input device is the fault under test.
    if (failing == "the keyboard") firmware.system.ConIn = nullptr;

    const bool reported = boot_and_read_console(firmware, u"list")
                              .ends_with("ERROR: Unable to read key, continuing in 10 seconds\n");
    EXPECT_EQ(reported, failing != "nothing") << failing;
    EXPECT_EQ(firmware.stalled, reported ? 10'000'000U : 0U);
    // When the wait worked, the key must have been taken, or it would be left for whoever reads
    // next.
    EXPECT_TRUE(reported || !firmware.key_is_pressed);
    EXPECT_EQ(firmware.open_objects, 0);
  }
}

}  // namespace
