// Configuration tables, Secure Boot, PCI and memory attributes.

#include <gmock/gmock.h>

#include "tests/support/scripted_devices.h"
#include "uefi/services/memory_attributes.h"
#include "uefi/services/pci.h"
#include "uefi/services/secure_boot.h"

namespace {

using testing::ElementsAre;

// similar differs only in its last byte, so a comparison of fewer than 16 bytes would return
// tables[0]. Of two full matches the earlier one counts.
TEST(ConfigurationTables, TheFirstWholeMatchCounts) {
  scripted_firmware firmware;
  const EFI_GUID wanted = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  const EFI_GUID similar = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 12}};
  EXPECT_EQ(find_configuration_table(wanted), nullptr);

  int tables[3];
  EFI_CONFIGURATION_TABLE list[] = {
      {similar, &tables[0]}, {wanted, &tables[1]}, {wanted, &tables[2]}};
  firmware.system.ConfigurationTable = list;
  firmware.system.NumberOfTableEntries = 3;
  EXPECT_EQ(find_configuration_table(wanted), &tables[1]);
}

TEST(SecureBoot, IsOffOnlyWhenTheVariablesSaySo) {
  const char* const global = "8be4df61-93ca-11d2-aa0d-00e098032b8c";
  // Indexed by the state found, so the order has to follow secure_boot_state.
  const char* const messages[] = {"",
                                  "EFI stub: ERROR: Could not determine UEFI Secure Boot status.\n",
                                  "", "EFI stub: UEFI Secure Boot is enabled.\n"};
  // With SecureBoot on, a SetupMode of one byte with the value 1 means disabled, and so does an
  // owner's state of 1 with attributes 6. Attributes 7 add the non-volatile bit, and such a
  // variable isn't believed. Other values and longer variables leave the state enabled, but a
  // SecureBoot of two bytes makes it unknown.
  const struct {
    bytes secure_boot, setup_mode, owner_state;  // empty: no such variable
    uint32_t owner_attributes;
    secure_boot_state state;
  } cases[] = {
      {{}, {}, {}, 0, secure_boot_disabled},     {{0}, {0}, {}, 0, secure_boot_disabled},
      {{1}, {1}, {}, 0, secure_boot_disabled},   {{1}, {0}, {}, 0, secure_boot_enabled},
      {{2}, {2}, {}, 0, secure_boot_enabled},    {{1}, {1, 0}, {}, 0, secure_boot_enabled},
      {{1}, {}, {1}, 6, secure_boot_disabled},   {{1}, {0}, {1}, 7, secure_boot_enabled},
      {{1}, {0}, {2}, 6, secure_boot_enabled},   {{1}, {0}, {1, 0}, 6, secure_boot_enabled},
      {{0, 0}, {1}, {}, 0, secure_boot_unknown},
  };
  for (const auto& test : cases) {
    scripted_firmware firmware;
    if (!test.secure_boot.empty()) firmware.set_variable(u"SecureBoot", global, {test.secure_boot});
    if (!test.setup_mode.empty()) firmware.set_variable(u"SetupMode", global, {test.setup_mode});
    if (!test.owner_state.empty()) {
      firmware.set_variable(u"MokSBStateRT", "605dab50-e046-4300-abb6-3dd810dd8b23",
                            {test.owner_state, test.owner_attributes});
    }
    EXPECT_EQ(get_secure_boot_state(), test.state) << "case " << &test - cases;
    EXPECT_EQ(firmware.console, messages[test.state]);
  }
}

TEST(Pci, DisconnectsDevicesAndThenClosesBridges) {
  scripted_firmware firmware;
  disable_pci_bus_mastering();
  EXPECT_THAT(firmware.calls, ElementsAre("LocateHandle"));

  // Devices behind a bridge are disconnected, except the display of class 0x0300; those at the
  // root stay connected. Then bridges with bit 2 of Command, bus mastering, have it cleared.
  // idle_bridge lacks that bit and isn't written.
  const scripted_pci_device stuck_bridge(0, 0x0604, 0x0007);
  const scripted_pci_device root_card(0, 0x0200, 0x0007);
  const scripted_pci_device idle_bridge(0, 0x0604, 0x0003);
  scripted_pci_device inner_bridge(1, 0x0604, 0x0547);
  const scripted_pci_device display(2, 0x0300, 0x0007);
  scripted_pci_device card(2, 0x0380, 0x0007);
  // The first write, to stuck_bridge, fails, and inner_bridge must be closed all the same: 0x0547
  // becomes 0x0543.
  firmware.fail("Pci.Write");
  firmware.before_call = [&](const std::string& function) {
    // A driver may still have transfers running through a bridge, so both disconnects must come
    // before the first write.
    if (function == "Pci.Write") {
      EXPECT_THAT(firmware.disconnected, ElementsAre(&inner_bridge, &card));
    }
  };
  disable_pci_bus_mastering();

  EXPECT_EQ(firmware.count("Pci.Write"), 2);
  EXPECT_EQ(inner_bridge.command, 0x0543);
  EXPECT_EQ(firmware.console, "EFI stub: ERROR: Failed to disable PCI busmastering\n");
  EXPECT_TRUE(firmware.holds_nothing());
}

// The image has 0x8000 bytes at 0x10000, the first 0x3000 of them code, so the data is 0x5000
// bytes from 0x13000. A change lists start, length and attribute: 0x20000 is read-only, 0x4000
// non-executable. An image that is non-executable from the start needs the attribute cleared for
// its code and no change to its data.
TEST(MemoryAttributes, MakeCodeReadOnlyAndDataNotExecutable) {
  const std::string read_only = "set 10000 3000 20000";
  const std::string protect_data = "set 13000 5000 4000";
  const std::string free_code = "clear 10000 3000 4000";
  const struct {
    uint64_t attributes;
    // The number of the firmware call that fails, with 0 for none. A failure ends the work there:
    // after call 3 the data is left as it was. A refused change is still listed in memory.changes.
    int failing_call;
    std::vector<std::string> changes;
    std::string warning;
  } cases[] = {
      {0, 0, {read_only, protect_data}, ""},
      {0x4000, 0, {read_only, free_code}, ""},
      {0, 1, {}, ""},
      {0, 2, {}, "retrieve memory attributes for image region: 0x80000007"},
      {0, 3, {read_only}, "remap code region read-only"},
      {0, 4, {read_only, protect_data}, "remap data region non-executable"},
      {0x4000, 4, {read_only, free_code}, "remap code region executable"},
  };
  for (const auto& [attributes, failing_call, changes, warning] : cases) {
    scripted_firmware firmware;
    scripted_memory_attributes memory(attributes);
    firmware.fail("", failing_call);
    apply_image_memory_attributes(0x10000, 0x8000, 0x3000);
    EXPECT_EQ(memory.changes, changes);
    EXPECT_EQ(firmware.console,
              warning.empty() ? "" : "EFI stub: WARNING: Failed to " + warning + "\n");
  }
}

}  // namespace
