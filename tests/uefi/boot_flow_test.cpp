// The boot as a whole: its order, and what a failure anywhere leaves behind.

#include <gmock/gmock.h>

#include "lib/address.h"
#include "tests/support/scripted_devices.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// One flipped bit in the signature must end the boot before the first firmware call. The global
// system_table is expected to be set all the same, so it has to be stored ahead of the check.
TEST(BootFlow, RefusesAWrongSignatureInSilence) {
  scripted_firmware firmware;
  firmware.system.Hdr.Signature ^= uint64_t{1} << 56;
  EXPECT_EQ(firmware.boot(), EFI_INVALID_PARAMETER);
  EXPECT_EQ(system_table, &firmware.system);
  EXPECT_THAT(firmware.calls, IsEmpty());
}

TEST(BootFlow, PublishesItsRecordsInOrder) {
  full_machine machine;
  const scripted_initrd_provider provider(bytes(100));
  ASSERT_EQ(machine.firmware.boot(), EFI_SUCCESS);

  std::vector<bytes> installed;
  // Entry 0 is left out of the comparison. The first 16 bytes of an entry are its GUID, which is
  // enough to show the order of installation.
  for (UINTN i = 1; i < machine.firmware.system.NumberOfTableEntries; ++i) {
    installed.push_back(bytes_at(&machine.firmware.system.ConfigurationTable[i], 16));
  }
  EXPECT_THAT(installed, ElementsAre(guid(cpu_state_guid), guid(screen_guid), guid(tpm_log_guid),
                                     guid(initrd_guid), guid(seed_guid), guid(memory_reserve_guid),
                                     guid(memory_map_guid)));
  EXPECT_EQ(machine.firmware.record(memory_reserve_guid), bytes(16));
  EXPECT_EQ(machine.firmware.count("Pci.Read"), 0) << "nobody asked for it";
}

TEST(BootFlow, KeepsTheInitrdWithinReachOfTheKernel) {
  // Each limit is the base rounded down to 4 MiB, plus 512 MiB, less one, and capped at the top of
  // the 32-bit space. 0xdfe00000 rounds to 0xdfc00000 and gives 0xffbfffff; 0xe0400000 would give
  // 0x1003fffff and is cut to 0xffffffff.
  const std::pair<uint32_t, uint32_t> limits[] = {{0x80200000, 0x9fffffff},
                                                  {0xdfe00000, 0xffbfffff},
                                                  {0xe0000000, 0xffffffff},
                                                  {0xe0400000, 0xffffffff}};
  for (const auto& [kernel_base, limit] : limits) {
    scripted_firmware firmware;
    const scripted_initrd_provider provider(bytes(100));
    firmware.regions.insert(firmware.regions.begin(), free_region(kernel_base, 0x2200000));
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_EQ(firmware.page_limits.at(0), limit);
  }
}

TEST(BootFlow, NamesTheStepThatFailed) {
  // The nth call of the named function fails. The status is what the boot returns, which need not
  // be what the firmware returned: a kernel that finds no place ends in EFI_NOT_FOUND. Rows with
  // EFI_SUCCESS are steps the boot can do without, where the message is the sole trace. An added
  // allocation earlier in the boot shifts the numbers of the later AllocatePool rows.
  const struct {
    const char* function;
    int nth;
    EFI_STATUS status;
    const char* message;
  } cases[] = {
      {"HandleProtocol", 1, EFI_DEVICE_ERROR, "Failed to get loaded image protocol"},
      {"AllocatePool", 1, EFI_OUT_OF_RESOURCES, "getting command line via LOADED_IMAGE_PROTOCOL"},
      {"AllocatePool", 2, EFI_DEVICE_ERROR, "Failed to parse options"},
      {"AllocatePages", 1, EFI_NOT_FOUND, "Failed to relocate kernel"},
      {"AllocatePool", 5, EFI_DEVICE_ERROR, "allocate_pool() failed"},
      {"InstallConfigurationTable", 1, EFI_DEVICE_ERROR, "install_configuration_table() failed"},
      {"AllocatePool", 6, EFI_SUCCESS, "Failed to allocate memreserve entry!"},
      {"InstallConfigurationTable", 2, EFI_SUCCESS, "Failed to install memreserve config table!"},
      {"AllocatePool", 7, EFI_DEVICE_ERROR, "Unable to retrieve UEFI memory map."},
      {"AllocatePages", 2, EFI_LOAD_ERROR, "Unable to allocate memory for new device tree."},
      {"ExitBootServices", 1, EFI_LOAD_ERROR, "Exit boot services failed."},
  };
  for (const auto& [function, nth, status, message] : cases) {
    scripted_firmware firmware;
    firmware.fail(function, nth);
    EXPECT_EQ(firmware.boot(), status) << message;
    EXPECT_THAT(firmware.console, HasSubstr(std::string("EFI stub: ERROR: ") + message + "\n"));
  }
}

/// Whatever is still held must be the kernel's, or a record that stays published.
void expect_only_what_stays(const scripted_firmware& firmware, bool booted) {
  EXPECT_EQ(firmware.open_objects, 0);

  size_t blocks = booted ? 2 : 0;  // the command line and the runtime virtual map
  // The comparison adds one when true: a reservation record that could not be installed keeps its
  // block.
  blocks += firmware.console.find("Failed to install memreserve") != std::string::npos;
  EXPECT_EQ(firmware.loose_blocks().size(), blocks);

  // A copy, because the initrd's pages are struck from it before the rest is counted.
  auto pages = firmware.pages;
  if (const bytes initrd = firmware.record(initrd_guid); !initrd.empty()) {
    // The record begins with the initrd's address. Erasing exactly one entry proves that those
    // pages are still held and that the record does not point at freed memory.
    EXPECT_EQ(pages.erase(number_at(initrd, 0, 4)), 1U);
  }
  const bool has_tree_file =
      firmware.console.find("Using DTB from command line") != std::string::npos;
  EXPECT_EQ(pages.size(), booted ? 2U + has_tree_file : 0U);  // the window and the new tree
  // A boot that fails must also take back the screen record, since its block would otherwise be
  // released while still published.
  EXPECT_TRUE(booted || firmware.table(screen_guid) == nullptr);
}

struct sweep_run {
  std::vector<std::string> calls;
  bool booted;
};

// Boots a fresh machine whose options and devices lead through as many optional paths as possible,
// with the nth firmware call failing, whichever function it is. Counting starts at one, so an nth
// of 0 lets all calls succeed. The leak check runs here, and thus covers the undisturbed run too.
sweep_run boot_with_failure(bool has_provider, int nth, EFI_STATUS status) {
  full_machine machine;
  std::optional<scripted_initrd_provider> provider;
  if (has_provider) provider.emplace(bytes(5000));
  scripted_firmware& firmware = machine.firmware;
  firmware.set_load_options(
      u"efi=debug,disable_early_pci_dma dtb=tree.dtb initrd=one initrd=disk:a/b video=efifb:" +
      std::u16string(has_provider ? u"auto" : u"list"));
  // The flag converts to a count of one or none, so the runs with a provider also go through a
  // second attempt to exit boot services.
  firmware.stale_map_keys = has_provider;
  // The request to list the modes waits for a key; with one ready, the wait takes its normal way
  // out.
  firmware.key_is_pressed = true;
  firmware.fail("", nth, status);

  const bool booted = firmware.boot() == EFI_SUCCESS;
  expect_only_what_stays(firmware, booted);
  return {firmware.calls, booted};
}

// The undisturbed run yields the list of calls, and then each position in it fails with each of
// five statuses. This relies on boots being repeatable: up to the failure, call i of a later run
// must be the one named in the list.
TEST(BootFlow, SurvivesTheFailureOfEachFirmwareCall) {
  for (const bool has_provider : {false, true}) {
    const auto [calls, booted] = boot_with_failure(has_provider, 0, EFI_SUCCESS);
    ASSERT_TRUE(booted);

    // From the processor's record to the memory reservations, every step is optional.
    const auto first_optional =
        std::ranges::find(calls, "InstallConfigurationTable") - calls.begin() + 1;
    // The search starts behind the first installed record, so earlier reads of the memory map do
    // not count. With that installation at index 10 and the next GetMemoryMap at 40, calls 11 to
    // 39 may not stop the boot.
    const auto last_optional =
        std::find(calls.begin() + first_optional, calls.end(), "GetMemoryMap") - calls.begin() - 1;

    for (int i = 0; i < std::ssize(calls); ++i) {
      for (const EFI_STATUS status : {EFI_DEVICE_ERROR, EFI_NOT_FOUND, EFI_UNSUPPORTED,
                                      EFI_OUT_OF_RESOURCES, EFI_INVALID_PARAMETER}) {
        SCOPED_TRACE("call " + std::to_string(i) + ", " + calls[i] + ", fails with " + hex(status));
        const bool booted_anyway = boot_with_failure(has_provider, i + 1, status).booted;
        // Outside the optional range either outcome will do, since the check for leftovers has
        // already been made inside the run.
        EXPECT_TRUE(booted_anyway || i < first_optional || i > last_optional);
      }
    }
  }
}

}  // namespace
