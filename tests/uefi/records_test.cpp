// The processor's state, the initial RAM disk and the random seed.

#include <gmock/gmock.h>

#include "include/boot_options.h"
#include "lib/address.h"
#include "tests/support/scripted_devices.h"
#include "tests/support/tree_builder.h"
#include "uefi/records/cpu_state.h"
#include "uefi/records/initrd.h"
#include "uefi/records/random_seed.h"

namespace {

using testing::Contains;
using testing::EndsWith;
using testing::IsEmpty;

TEST(CpuState, RecordsTheControlRegisterOfEachMode) {
  scripted_firmware firmware;
  firmware.cpsr = 0x1da;
  firmware.hsctlr = 0x30c51834;
  ASSERT_EQ(install_cpu_state_table(), EFI_SUCCESS);
  firmware.cpsr = 0x1f;
  record_exit_cpu_state();
  EXPECT_EQ(firmware.record(cpu_state_guid), words({0x1da, 0x30c51834, 0x1f, firmware.sctlr}));

  install_cpu_state_table();
  EXPECT_EQ(firmware.console,
            "EFI stub: Entering in HYP mode with MMU disabled\n"
            "EFI stub: Entering in SVC mode with MMU enabled\n");
}

TEST(CpuState, AProcessorWithoutLpaeEndsTheBoot) {
  for (const uint32_t vmsa : {0, 4, 5, 7, 8, 15}) {
    scripted_firmware firmware;
    firmware.id_mmfr0 = 0x10201100 | vmsa;
    const bool has_lpae = vmsa == 5 || vmsa == 7;
    EXPECT_EQ(firmware.boot(), has_lpae ? EFI_SUCCESS : EFI_UNSUPPORTED) << vmsa;
    if (has_lpae) continue;
    EXPECT_THAT(firmware.console,
                EndsWith("ERROR: This LPAE kernel is not supported by your CPU\n"));
    EXPECT_TRUE(firmware.holds_nothing());
  }
}

/// Two sources, each with a disk of its own.
struct initrd_machine {
  initrd_machine() {
    provider.announced_size = 9000;
    home.files[u"file"] = noise(100, 2);
    firmware.set_load_options(u"initrd=file");
  }

  EFI_STATUS load() { return load_initrd(&firmware.image, 0xffffffff, 0x6fffffff, &table); }

  [[nodiscard]] bytes disk() const {
    EXPECT_EQ(firmware.table(initrd_guid), table);
    return bytes_at(pointer_to(table->base), table->size);
  }

  scripted_firmware firmware;
  scripted_initrd_provider provider{noise(5000, 1)};
  home_volume home;
  scripted_tpm tpm;
  initrd_table* table = nullptr;
};

TEST(Initrd, FromTheProviderIsMeasured) {
  initrd_machine machine;
  ASSERT_EQ(machine.load(), EFI_SUCCESS);
  EXPECT_EQ(machine.disk(), noise(5000, 1));
  EXPECT_LT(machine.table->base, 0x70000000U);
  ASSERT_EQ(machine.tpm.measurements.size(), 1U);
  EXPECT_EQ(machine.tpm.measurements[0].data, noise(5000, 1));
  EXPECT_EQ(
      machine.tpm.measurements[0].event,
      words({39, 14}) + number(1, 2) + words({9, 6, 0x8f3b22ec, 13}) + text_value("Quarn initrd"));
  EXPECT_EQ(machine.firmware.console,
            "EFI stub: Loaded initrd from QUARN_EFI_INITRD_MEDIA_GUID device path\n"
            "EFI stub: Measured initrd data into PCR 9\n");

  machine.provider.contents.clear();
  ASSERT_EQ(machine.load(), EFI_SUCCESS);
  EXPECT_THAT(machine.disk(), IsEmpty());
  EXPECT_EQ(machine.tpm.measurements.size(), 1U);
}

TEST(Initrd, FromFilesIsNotMeasured) {
  for (const char* function : {"LocateDevicePath", "HandleProtocol", "AllocatePages"}) {
    initrd_machine machine;
    machine.firmware.fail(function, 1, EFI_NOT_FOUND);
    ASSERT_EQ(machine.load(), EFI_SUCCESS);
    EXPECT_EQ(machine.disk(), noise(100, 2));
    EXPECT_THAT(machine.tpm.measurements, IsEmpty());
  }
}

TEST(Initrd, HavingNoneIsNoFailure) {
  initrd_machine machine;
  noinitrd_flag = true;
  EXPECT_EQ(machine.load(), EFI_SUCCESS);
  EXPECT_THAT(machine.firmware.calls, IsEmpty());

  noinitrd_flag = false;
  machine.firmware.device_paths.clear();
  EXPECT_EQ(load_initrd(nullptr, 0, 0, nullptr), EFI_SUCCESS);
  machine.firmware.image.DeviceHandle = nullptr;
  EXPECT_EQ(machine.load(), EFI_SUCCESS);
  EXPECT_EQ(machine.firmware.console, "EFI stub: ERROR: Failed to handle fs_proto\n");
  EXPECT_TRUE(machine.firmware.holds_nothing());
}

TEST(Initrd, AFailureGivesEverythingBack) {
  const struct {
    const char* function;
    int nth;
    EFI_STATUS status;
  } cases[] = {{"LoadFile", 1, EFI_LOAD_ERROR},
               {"LoadFile", 2, EFI_LOAD_ERROR},
               {"AllocatePages", 1, EFI_DEVICE_ERROR},
               {"AllocatePool", 2, EFI_DEVICE_ERROR},
               {"InstallConfigurationTable", 1, EFI_DEVICE_ERROR}};
  for (const auto& [function, nth, status] : cases) {
    initrd_machine machine;
    machine.firmware.fail(function, nth);
    EXPECT_EQ(machine.load(), status) << function;
    EXPECT_THAT(machine.firmware.console,
                EndsWith("ERROR: Failed to load initrd: 0x" + hex(status) + "\n"));
    EXPECT_TRUE(machine.firmware.holds_nothing()) << function;
  }
}

/// A generator, a variable of 0x33 and an earlier seed of 0x44.
struct seed_machine {
  explicit seed_machine(size_t previous_size) {
    firmware.set_variable(u"RandomSeed", seed_guid, {variable});
    previous = number(previous_size, 4) + bytes(previous_size, 0x44);
    void* table = firmware.allocate(EfiACPIReclaimMemory, previous.size());
    std::ranges::copy(previous, static_cast<uint8_t*>(table));
    firmware.set_table(random_seed_table_guid, table);
  }

  scripted_firmware firmware;
  scripted_generator generator;
  const bytes variable = bytes(16, 0x33);
  bytes previous;
};

TEST(Seed, JoinsItsThreeSources) {
  const bytes raw(32, 0x11);
  const bytes variable(16, 0x33);
  const bytes previous(512, 0x44);
  const struct {
    const char* failing;
    int nth;
    EFI_STATUS status;
    bytes seed;
  } cases[] = {
      {"nothing", 1, 0, raw + variable + previous},
      {"GetRNG", 1, EFI_UNSUPPORTED, bytes(32, 0x22) + variable + previous},
      {"GetRNG", 1, EFI_DEVICE_ERROR, variable + previous},
      {"LocateProtocol", 1, EFI_NOT_FOUND, variable + previous},
      {"GetVariable", 2, EFI_DEVICE_ERROR, raw + previous},
      {"SetVariable", 1, EFI_DEVICE_ERROR, raw + previous},
  };
  for (const auto& [failing, nth, status, seed] : cases) {
    seed_machine machine(512);
    machine.firmware.fail(failing, nth, status);
    ASSERT_EQ(install_random_seed_table(), EFI_SUCCESS) << failing;
    EXPECT_EQ(slice(machine.firmware.record(seed_guid), 0, 4 + seed.size()),
              number(seed.size(), 4) + seed)
        << failing;
    EXPECT_EQ(machine.firmware.variables.empty(), std::ranges::count(seed, 0x33) != 0);
    EXPECT_THAT(machine.firmware.freed_blocks, Contains(number(512, 4) + bytes(512)));
    EXPECT_EQ(machine.firmware.console, "");
  }
}

TEST(Seed, LeavesNoTraceOfAVariableThatStaysNorTouchesALargeSeed) {
  seed_machine machine(513);
  machine.firmware.fail("SetVariable");
  ASSERT_EQ(install_random_seed_table(), EFI_SUCCESS);
  EXPECT_EQ(machine.firmware.record(seed_guid), number(32, 4) + bytes(32, 0x11) + bytes(16));
  EXPECT_EQ(machine.firmware.pool.at(machine.firmware.table(seed_guid)).type, EfiACPIReclaimMemory);
  EXPECT_THAT(machine.firmware.freed_blocks, IsEmpty());
}

TEST(Seed, WithoutFreshBytesTheEarlierOneStays) {
  const std::string retaining = "EFI stub: WARNING: Retaining bootloader-supplied seed only";
  const std::string no_seed =
      "EFI stub: WARNING: Failed to obtain seed from EFI_RNG_PROTOCOL or EFI variable\n";
  const struct {
    std::vector<std::string> failing;
    std::string console;
  } cases[] = {
      {{"LocateProtocol", "GetVariable"}, ""},
      {{"AllocatePool"},
       "EFI stub: WARNING: Failed to allocate memory for RNG seed.\n" + retaining},
      {{"GetRNG", "SetVariable"}, no_seed + retaining},
      {{"InstallConfigurationTable"}, no_seed + retaining},
  };
  for (const auto& [failing, console] : cases) {
    seed_machine machine(40);
    for (const std::string& function : failing) machine.firmware.fail(function);
    EXPECT_EQ(install_random_seed_table(), EFI_DEVICE_ERROR);
    EXPECT_EQ(machine.firmware.console, console);
    EXPECT_EQ(machine.firmware.record(seed_guid), machine.previous);
    EXPECT_THAT(machine.firmware.loose_blocks(), IsEmpty());
    for (const bytes& block : machine.firmware.freed_blocks) {
      EXPECT_EQ(block, bytes(4 + 32 + 16 + 40));
    }
  }
}

TEST(Seed, RandomBytesOnRequest) {
  const scripted_firmware firmware;
  bytes buffer(5);
  EXPECT_EQ(fill_random_bytes(4, buffer.data()), EFI_NOT_FOUND);
  const scripted_generator generator;
  EXPECT_EQ(fill_random_bytes(4, buffer.data()), EFI_SUCCESS);
  EXPECT_EQ(buffer, bytes(4, 0x22) + bytes{0});
}

}  // namespace
