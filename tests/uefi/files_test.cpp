/*
 * Tests load_files_from_option, which finds file names in the load options and joins the files'
 * contents in one block of pages. The loader struct sets the options, makes the call and keeps
 * both outputs; the files themselves lie on a scripted home volume or on a disk reached through a
 * device path. After a failure the tests expect that no memory or open object is left and that the
 * outputs were not written. Failures are aimed at the second file, so that there is something to
 * undo.
 */
#include <gmock/gmock.h>

#include "lib/address.h"
#include "tests/support/scripted_devices.h"
#include "uefi/services/file_loader.h"

namespace {

using namespace std::string_literals;
using testing::ElementsAre;

// Neither a page address nor the 0 that is stored when there is nothing to load, so a write to the
// outputs cannot go unnoticed.
constexpr uint32_t untouched = 1;

struct loader {
  EFI_STATUS load(std::u16string_view options, uint32_t soft_limit = ~0U,
                  uint32_t hard_limit = ~0U) {
    firmware.set_load_options(options);
    // The option's length is given in bytes: four UTF-16 units make 8, without the terminator.
    return load_files_from_option(firmware.image, u"dtb=", 8, soft_limit, hard_limit, &address,
                                  &size);
  }

  [[nodiscard]] bytes loaded() const { return bytes_at(pointer_to(address), size); }

  void expect_nothing_left(const std::string& message) const {
    EXPECT_EQ(firmware.console, message.empty() ? "" : "EFI stub: " + message + "\n");
    EXPECT_TRUE(firmware.holds_nothing() && address == untouched && size == untouched) << message;
  }

  // Members are built in this order and destroyed in reverse, so the firmware is there for as long
  // as the volume is.
  scripted_firmware firmware;
  home_volume home;
  uint32_t address = untouched;
  uint32_t size = untouched;
};

TEST(Files, FindsNamesAnywhereInTheOptions) {
  const std::u16string longest(255, u'n');
  // The match is exact in case but need not start a word, and a NUL in the options does not end
  // the search. A name ends at a space, a line feed or a NUL, while tabs and quotes belong to it.
  // Slashes in front are dropped and the others turned round. After 255 characters a name is cut
  // and the search goes on right there, which is how "rest" is found.
  const std::pair<std::u16string, std::vector<std::u16string>> cases[] = {
      {u"DTB=a dtb=", {}},
      {u"dtb=\0"s, {u""}},
      {u"dtb= dtb=//", {u"", u""}},
      {u"xdtb=/\\/boot/a.dtb\n-- dtb=\"b\tc d\"\0dtb=e"s, {u"boot\\a.dtb", u"\"b\tc", u"e"}},
      {u"dtb=" + longest + u"dtb=rest", {longest, u"rest"}},
  };
  for (const auto& [options, names] : cases) {
    loader test;
    for (const std::u16string& name : names) test.home.files[name] = {};
    // All the files are empty, so there is nothing to load: the outputs become zero and no pages
    // are kept.
    EXPECT_EQ(test.load(options), EFI_NOT_READY);
    EXPECT_EQ(test.home.opened, names);
    EXPECT_TRUE(test.address == 0 && test.size == 0 && test.firmware.holds_nothing());
  }
}

TEST(Files, MissingOptionsOrOutputs) {
  loader test;
  test.firmware.image.LoadOptionsSize = 100;
  EXPECT_EQ(load_files_from_option(test.firmware.image, u"dtb=", 8, 0, 0, nullptr, &test.size),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(
      load_files_from_option(test.firmware.image, u"dtb=", 8, 0, 0, &test.address, &test.size),
      EFI_NOT_READY);
}

TEST(Files, LieBackToBackInAsFewPagesAsTheyNeed) {
  const struct {
    size_t first, second;
    int allocations;
  } cases[] = {{5000, 3000, 1}, {4096, 1, 2}, {0, 1, 1}};
  for (const auto& [first, second, allocations] : cases) {
    loader test;
    test.home.files = {{u"a", noise(first, 1)}, {u"b", noise(second, 2)}};
    // A read returns at most 999 bytes, so the loader has to go on until it has the whole file.
    test.home.longest_read = 999;
    ASSERT_EQ(test.load(u"dtb=a dtb=b"), EFI_SUCCESS);
    EXPECT_EQ(test.loaded(), noise(first, 1) + noise(second, 2));
    EXPECT_EQ(test.firmware.count("AllocatePages"), allocations);
    // After a move to a larger block the earlier one must be gone.
    EXPECT_EQ(test.firmware.pages.size(), 1U);
  }
}

TEST(Files, PreferTheSoftLimit) {
  // The first call is content with the soft limit. The second finds no memory there and turns to
  // the hard one, making two entries. The third has a soft limit above the hard one and uses the
  // hard one.
  loader test;
  test.home.files[u"a"] = {1};
  test.load(u"dtb=a", 0x6fffffff, 0x7fffffff);
  test.load(u"dtb=a", 0x0fffffff, 0x7fffffff);  // no memory there
  test.load(u"dtb=a", 0xffffffff, 0x6fffffff);
  test.firmware.fail("AllocatePages");
  // An error other than lack of memory is passed on at once, so this call adds a single limit to
  // the list.
  EXPECT_EQ(test.load(u"dtb=a", 0x6fffffff, 0x7fffffff), EFI_DEVICE_ERROR);
  EXPECT_THAT(test.firmware.page_limits,
              ElementsAre(0x6fffffff, 0x0fffffff, 0x7fffffff, 0x6fffffff, 0x6fffffff));
}

TEST(Files, AFailureOnTheSecondFileDiscardsTheFirst) {
  const std::pair<const char*, const char*> failures[] = {
      {"HandleProtocol", "Failed to handle fs_proto"},
      {"OpenVolume", "Failed to open volume"},
      {"Open", "Failed to open file: x\\b"},
      {"GetInfo", "Failed to get file info"},
      {"AllocatePages", "Failed to allocate memory for files"},
      {"Read", "Failed to read file"}};
  for (const auto& [function, message] : failures) {
    loader test;
    // Two files of 4000 bytes exceed one page, so the second needs an allocation of its own;
    // otherwise the AllocatePages case would never fail.
    test.home.files = {{u"a", bytes(4000)}, {u"x\\b", bytes(4000)}};
    test.firmware.fail(function, 2);
    EXPECT_EQ(test.load(u"dtb=a dtb=x/b"), EFI_DEVICE_ERROR);
    test.expect_nothing_left("ERROR: "s + message);
  }
}

TEST(Files, SizesThatCannotBeTrue) {
  const struct {
    uint64_t size;
    EFI_STATUS status;
    const char* message;
  } cases[] = {
      {11, EFI_LOAD_ERROR, "ERROR: Failed to read file"},
      {0x10000000a, EFI_OUT_OF_RESOURCES, "ERROR: Failed to allocate memory for files"},
      {0xfffff000, EFI_OUT_OF_RESOURCES,
       "ERROR: Failed to allocate memory for files"},  // the total wraps
      {UINT64_MAX, EFI_OUT_OF_RESOURCES, "ERROR: Failed to allocate memory for files"},
  };
  for (const auto& [size, status, message] : cases) {
    loader test;
    test.home.files = {{u"a", bytes(5000)}, {u"b", bytes(10)}};
    test.home.claimed_sizes[u"b"] = size;
    EXPECT_EQ(test.load(u"dtb=a dtb=b"), status);
    test.expect_nothing_left(message);
  }
}

TEST(Files, ComeFromADevicePathOrElseFromHome) {
  loader test;
  scripted_path_converter converter;
  converter.disk.files[u"x\\a"] = {1};
  test.home.files = {{u"b", {2}}, {u"c", {3}}};
  // The third volume to be opened is the disk, for the last name. EFI_UNSUPPORTED sends the loader
  // on to the home volume, where c is found.
  test.firmware.fail("OpenVolume", 3, EFI_UNSUPPORTED);
  ASSERT_EQ(test.load(u"dtb=disk:x/a dtb=b dtb=disk:c"), EFI_SUCCESS);
  EXPECT_EQ(test.loaded(), (bytes{1, 2, 3}));
  EXPECT_EQ(test.firmware.console, "EFI stub: ERROR: Failed to open volume\n");
  // One lookup of the converter has to do for all three names.
  EXPECT_EQ(test.firmware.count("LocateProtocol"), 1);
  EXPECT_TRUE(test.firmware.pool.empty());
}

TEST(Files, PathNodesMustHoldAWholeName) {
  const auto node = [](size_t length, const std::u16string& name) {
    return bytes{4, 4} + number(length, 2) + bytes_at(name.data(), 2 * name.size());
  };
  const std::u16string longest(255, u'n');
  const struct {
    bytes node;
    std::u16string opened;  // empty: refused
    // A node's length counts its four header bytes. 255 characters and a terminator make 4 + 2 *
    // 256 = 516, the longest that is taken. The same length without a terminator holds 256
    // characters and is refused, as is a length of 3, which does not even cover the header.
    const char* message;
  } cases[] = {
      {node(516, longest + u'\0'), longest, ""},
      {node(6, u"n"), u"n", ""},  // without a terminator
      {node(516, longest + u'n'), u"", ""},
      {node(518, longest + u"n\0"s), u"", ""},
      {node(3, u""), u"", ""},
      {{}, u"", "WARNING: Unexpected device path node type: (7f, ff)"},
  };
  for (const auto& [file_node, opened, message] : cases) {
    loader test;
    scripted_path_converter converter;
    converter.file_node = file_node;
    // For the refused nodes this puts a file under the empty name, so that a refusal cannot be
    // mistaken for a missing file.
    converter.disk.files[opened] = {1};
    EXPECT_EQ(test.load(u"dtb=disk:other"), opened.empty() ? EFI_LOAD_ERROR : EFI_SUCCESS);
    if (opened.empty()) test.expect_nothing_left(message);
  }
}

}  // namespace
