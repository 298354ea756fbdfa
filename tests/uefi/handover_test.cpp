// The new device tree, the exit from boot services and the runtime addresses, through whole boots.

#include <gmock/gmock.h>
#include <libfdt.h>

#include "lib/address.h"
#include "tests/support/damaged_trees.h"
#include "tests/support/guarded_memory.h"
#include "tests/support/scripted_devices.h"
#include "tests/support/tree_builder.h"

namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;

// The distance between descriptors is the firmware's to choose, so the map is walked by this and
// not by the size of the struct.
constexpr uint32_t stride = scripted_firmware::descriptor_size;
const std::string last_words = "EFI stub: ERROR: Failed to update FDT and exit boot services\n";

// Needs a boot that got as far as entering the kernel; before that there is no tree to look in.
std::optional<bytes> property(const scripted_firmware& firmware, const char* path,
                              const char* name) {
  return property_of(firmware.handed_over.value().tree, path, name);
}

std::vector<uint64_t> virtual_starts(const bytes& descriptors) {
  std::vector<uint64_t> starts;
  for (size_t at = 0; at < descriptors.size(); at += stride) {
    // The virtual address lies at offset 16, behind the type, its padding and the physical
    // address.
    starts.push_back(number_at(descriptors, at + 16, 8));
  }
  return starts;
}

/// The descriptors, found as the kernel finds them.
bytes final_map(const scripted_firmware& firmware) {
  // The descriptors begin 24 bytes into the published record.
  const uint32_t start = address_of(firmware.table(memory_map_guid)) + 24;
  // Taken from the regions as they are now, so a test must not change them between the boot and
  // this call.
  const uint32_t size = firmware.regions.size() * stride;
  // Addresses fill two cells with the high half first, and that half is 0 on this 32-bit machine.
  EXPECT_EQ(property(firmware, "/chosen", "quarn,uefi-mmap-start"), cells({0, start}));
  EXPECT_EQ(property(firmware, "/chosen", "quarn,uefi-mmap-size"), cells({size}));
  EXPECT_EQ(property(firmware, "/chosen", "quarn,uefi-mmap-desc-size"), cells({stride}));
  EXPECT_EQ(property(firmware, "/chosen", "quarn,uefi-mmap-desc-ver"), cells({1}));
  return bytes_at(pointer_to(start), size);
}

TEST(Handover, GeneratesATreeWhenTheFirmwareHasNoSoundOne) {
  scripted_firmware firmware;
  // Zeros lack the magic number of a device tree. The stub has to say so and go on as if there
  // were no table.
  bytes junk(64);
  firmware.set_table(EFI_DTB_TABLE_GUID, junk.data());
  ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
  EXPECT_THAT(
      firmware.console,
      EndsWith("EFI stub: ERROR: Invalid header detected on UEFI supplied FDT, ignoring ...\n"
               "EFI stub: Generating empty DTB\nEFI stub: Exiting boot services...\n"));
  const auto [kernel_address, tree, size] = firmware.handed_over.value();
  EXPECT_EQ(kernel_address, ram_start + 0x8000);
  EXPECT_EQ(fdt_check_full(tree, size), 0);
  // The strings are the last block, so a tree without slack ends where they do.
  EXPECT_EQ(size, fdt_off_dt_strings(tree) + fdt_size_dt_strings(tree)) << "packed";
  EXPECT_EQ(property(firmware, "/", "#address-cells"), cells({2}));
  EXPECT_EQ(property(firmware, "/", "#size-cells"), cells({2}));
  EXPECT_EQ(property(firmware, "/chosen", "bootargs"), std::nullopt);
  EXPECT_EQ(property(firmware, "/chosen", "quarn,uefi-system-table"),
            cells({0, address_of(&firmware.system)}));
}

TEST(Handover, KeepsTheSourceButForItsReservations) {
  for (const auto& [options, arguments] :
       {std::pair{u"", "old"}, std::pair{u"new \"line\"", "new \"line\""}}) {
    scripted_firmware firmware;
    // The tree already has a map size, and one byte long at that, which must be replaced and not
    // added to. Empty options leave the old arguments standing, while any others take their place.
    const bytes source = build_tree(
        {{"chosen", "bootargs", text_value("old")}, {"chosen", "quarn,uefi-mmap-size", {1}}}, 3);
    bytes firmware_tree = source;
    firmware.set_table(EFI_DTB_TABLE_GUID, firmware_tree.data());
    firmware.set_load_options(options);
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_EQ(property(firmware, "/chosen", "bootargs"), text_value(arguments));
    EXPECT_EQ(fdt_num_mem_rsv(firmware.handed_over.value().tree), 0);
    // The stub must work on a copy; the firmware's own tree stays as it was, byte for byte.
    EXPECT_EQ(firmware_tree, source);
    // Called for the checks it makes on the way; the map itself is not needed.
    final_map(firmware);
  }
}

TEST(Handover, TakesATreeFromAFileOnlyWithSecureBootOff) {
  // Secure boot counts as off for a single zero byte alone. The two zero bytes have the wrong
  // length and are treated as if it were on.
  for (const bytes& secure_boot : {bytes{0}, bytes{1}, bytes{0, 0}}) {
    full_machine machine;
    machine.firmware.set_variable(u"SecureBoot", "8be4df61-93ca-11d2-aa0d-00e098032b8c",
                                  {secure_boot});
    // The option is also found inside "xdtb=", so two files are opened when that is allowed, and
    // the tree in use is the first.
    machine.firmware.set_load_options(u"xdtb=tree.dtb dtb=one");
    ASSERT_EQ(machine.firmware.boot(), EFI_SUCCESS);

    const bool allowed = secure_boot == bytes{0};
    EXPECT_EQ(property(machine.firmware, "/", "model"), text_value(allowed ? "file" : "firmware"));
    EXPECT_EQ(machine.home.opened.size(), allowed ? 2U : 0U);
    EXPECT_THAT(machine.firmware.console,
                HasSubstr(allowed ? "EFI stub: Using DTB from command line\n"
                                  : "ERROR: Ignoring DTB from command line.\nEFI stub: Using DTB "
                                    "from configuration table\n"));
  }
}

// Matching the end of the console text also fixes the order of the messages. By default the
// complaint is the line on leaving boot services, for trees that pass the first look and fail
// while the new one is made.
void expect_construction_failure(scripted_firmware& firmware,
                                 const std::string& complaint = "Exiting boot services...\n") {
  EXPECT_EQ(firmware.boot(), EFI_LOAD_ERROR);
  EXPECT_THAT(
      firmware.console,
      EndsWith(complaint + "EFI stub: ERROR: Unable to construct new device tree.\n" + last_words));
  // The loaded file, the space for the new tree and the window for the kernel must all be given
  // back.
  EXPECT_TRUE(firmware.pages.empty() && firmware.loose_blocks().empty());
}

TEST(Handover, RefusesABadTreeFile) {
  const bytes sound = build_tree({});
  const auto padded = [](size_t size) { return build_tree({{"", "padding", bytes(size)}}); };
  // The second file is 39 bytes long, one short of a header. The third has a good header that
  // promises one byte more than the file holds. The fourth has a property as large as the 2 MiB
  // set aside for the new tree, so the copy cannot fit.
  const std::pair<bytes, std::string> cases[] = {
      {bytes_of("junk"), "ERROR: Device Tree header not valid!\n"},
      {slice(sound, 0, sizeof(fdt_header) - 1), "ERROR: Device Tree header not valid!\n"},
      {slice(sound, 0, sound.size() - 1), "ERROR: Truncated device tree! foo!\n"},
      {padded(0x200000), "Exiting boot services...\n"},
      {padded(0x200000 - 200), "Exiting boot services...\n"},  // it fits, but our properties do not
  };
  for (const auto& [file, complaint] : cases) {
    scripted_firmware firmware;
    home_volume home;
    home.files[u"a"] = file;
    firmware.set_load_options(u"dtb=a");
    expect_construction_failure(firmware, complaint);
  }
}

TEST(Handover, RefusesADamagedTreeFromEitherSource) {
  const guarded_memory memory;
  for (const damaged_tree& tree : damaged_trees(ram_start)) {
    // Without options the tree is taken from the configuration table, and with them from the file.
    // The same damage has to end the same way on both paths.
    for (const char16_t* options : {u"", u"dtb=a"}) {
      SCOPED_TRACE(tree.name);
      scripted_firmware firmware;
      home_volume home;
      home.files[u"a"] = tree.contents;
      firmware.set_table(EFI_DTB_TABLE_GUID, memory.put_last(tree.contents));
      firmware.set_load_options(options);
      expect_construction_failure(firmware);
    }
  }
}

TEST(Handover, RefusesAFirmwareTreeWhoseSizesOverflow) {
  scripted_firmware firmware;
  bytes tree = build_tree({});
  // Either block alone is smaller than the total, but together they make 0x80000000, which a
  // signed 32-bit sum turns negative. A test of that sum against the total would let the tree
  // through.
  fdt_set_totalsize(tree.data(), 0x48000000);
  fdt_set_size_dt_struct(tree.data(), 0x40000000);
  fdt_set_size_dt_strings(tree.data(), 0x40000000);
  firmware.set_table(EFI_DTB_TABLE_GUID, tree.data());
  expect_construction_failure(firmware);
}

TEST(Handover, TakesSoundTreesOfUnusualForm) {
  const bytes usual = build_tree({{"", "model", text_value("m")}, {"a", "b", {}}}, 1);
  // Version 16 has no field for the size of the structure block, so the zero there must not be
  // taken for an empty structure.
  bytes version_16 = usual;
  fdt_set_version(version_16.data(), 16);
  fdt_set_size_dt_struct(version_16.data(), 0);
  bytes with_nops = with_structure_last(usual);
  fdt_nop_node(with_nops.data(), fdt_path_offset(with_nops.data(), "/a"));
  // The closing FDT_END gives way to a FDT_NOP and a new FDT_END. That makes the block four bytes
  // longer, which is why it had to lie last and why both sizes are set afterwards.
  with_nops = slice(with_nops, 0, with_nops.size() - 4) + cells({FDT_NOP, FDT_END});
  fdt_set_totalsize(with_nops.data(), with_nops.size());
  fdt_set_size_dt_struct(with_nops.data(), fdt_size_dt_struct(usual.data()) + 4);
  bytes reservations_last = with_structure_last(usual) + bytes(16);
  // The sixteen zero bytes are the entry that ends the list of reservations, so the list is empty
  // and reaches right to the end of the tree.
  fdt_set_off_mem_rsvmap(reservations_last.data(), reservations_last.size() - 16);
  fdt_set_totalsize(reservations_last.data(), reservations_last.size());

  for (bytes* tree : {&version_16, &with_nops, &reservations_last}) {
    scripted_firmware firmware;
    firmware.set_table(EFI_DTB_TABLE_GUID, tree->data());
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS) << firmware.console;
    EXPECT_EQ(property(firmware, "/", "model"), text_value("m"));
    final_map(firmware);
  }
}

TEST(Handover, GivesRuntimeRegionsTheirAddressesAlsoOnTheSecondAttempt) {
  scripted_firmware firmware;
  // Six regions when the buffers are sized and seven at the exit: the retry has to manage with the
  // room kept in reserve.
  firmware.regions.resize(6, free_region(0x1000, 0x1000));
  firmware.stale_map_keys = 1;
  // The map changes just before the exit is tried, as it may on real firmware, and the stale key
  // forces the stub to read it again. The second attempt runs this too and finds the same regions.
  firmware.before_call = [&](const std::string& function) {
    if (function != "ExitBootServices") return;
    firmware.regions = {free_region(ram_start, 0x1000), runtime_region(0x80000000, 512),
                        runtime_region(0x9fff1000, 3),  runtime_region(0xbfe00000, 1024),
                        runtime_region(0xc0412000, 2),  runtime_region(0x1c0600000, 256),
                        free_region(0x1000, 0x1000)};
  };
  ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
  const bytes map = final_map(firmware);
  // Addresses are given out from 0x20000000 in steps of 64 KiB, keeping the offset within the
  // step: 0x9fff1000 goes to 0x20201000. A region of at least 2 MiB that starts on such a boundary
  // gets one again, so the third moves up to 0x20400000. The last is aligned but only 1 MiB long
  // and takes the next 64 KiB step, 0x20810000. Free regions keep 0.
  EXPECT_THAT(virtual_starts(map),
              ElementsAre(0, 0x20000000, 0x20201000, 0x20400000, 0x20802000, 0x20810000, 0));
  // The firmware is given the five runtime descriptors alone, without the free regions at either
  // end.
  EXPECT_EQ(firmware.virtual_map, slice(map, stride, 5 * stride));
}

TEST(Handover, DoesWithoutVirtualAddresses) {
  const struct {
    const char16_t* options;
    uint32_t supported_services;
    const char* failing;
    uint64_t virtual_start;
    int calls;
  } cases[] = {
      {u"", 0x0080, "nothing", 0x20001000, 1},
      {u"efi=novamap", 0x0080, "nothing", 0x9fff1000, 0},
      {u"", 0xffffff7f, "nothing", 0x9fff1000, 0},
      {u"", 0x0080, "SetVirtualAddressMap", UINT64_MAX, 1},
  };
  for (const auto& [options, supported_services, failing, virtual_start, calls] : cases) {
    scripted_firmware firmware;
    // A version of 1, a length of 8 bytes, and the mask of services.
    bytes properties = words({0x00080001, supported_services});
    firmware.set_table(EFI_RT_PROPERTIES_TABLE_GUID, properties.data());
    firmware.set_load_options(options);
    firmware.fail(failing);
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_THAT(virtual_starts(final_map(firmware)), ElementsAre(0, virtual_start));
    EXPECT_EQ(firmware.count("SetVirtualAddressMap"), calls);
  }
}

TEST(Handover, GivesUpWhenTheMapWillNotHoldStill) {
  const struct {
    const char* name;
    int stale_map_keys;
    const char* growing_at;
    EFI_MEMORY_DESCRIPTOR new_region;
    size_t growth;
    int attempts;
  } cases[] = {
      {"two stale keys", 2, "nothing", {}, 0, 2},
      {"no room at the retry", 1, "ExitBootServices", free_region(0, 0x1000), 33, 1},
      {"too many runtime regions at the retry", 1, "ExitBootServices", runtime_region(0, 1), 2, 1},
      {"too many runtime regions", 0, "GetVariable", runtime_region(0, 1), 2, 0},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    scripted_firmware firmware;
    firmware.stale_map_keys = test.stale_map_keys;
    firmware.before_call = [&](const std::string& function) {
      // Waits until the map has been read often enough for the virtual map to have been allocated;
      // growth before that would simply be allowed for.
      const bool has_virtual_map = firmware.count("GetMemoryMap") > 2;
      if (has_virtual_map && function == test.growing_at) {
        // Sets a fixed total on top of the two regions at the start, so a second run of the hook
        // adds nothing.
        firmware.regions.resize(2 + test.growth, test.new_region);
      }
    };
    EXPECT_EQ(firmware.boot(), EFI_LOAD_ERROR);
    // There is one retry and no more: two stale keys use up both attempts.
    EXPECT_EQ(firmware.count("ExitBootServices"), test.attempts);
    // The map is published on the way to the first attempt, so it must be absent if none was made.
    EXPECT_EQ(firmware.table(memory_map_guid) != nullptr, test.attempts != 0);
    EXPECT_THAT(firmware.console, EndsWith("ERROR: Exit boot services failed.\n" + last_words));
  }
}

}  // namespace
