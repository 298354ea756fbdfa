// The memory map, pages, and the kernel's place.

#include <gmock/gmock.h>

#include "include/boot_options.h"
#include "lib/address.h"
#include "tests/support/scripted_firmware.h"
#include "uefi/services/kernel_placement.h"
#include "uefi/services/memory_map.h"
#include "uefi/services/pages.h"

namespace {

using testing::ElementsAre;
using testing::Pair;

// The hook makes the map grow during InstallConfigurationTable, after the buffer was sized and
// before the map is read into it. Growth by 32 fills the buffer exactly; one more must undo both
// the table and the pool block, and leave map null.
TEST(MemoryMap, HasRoomFor32MoreDescriptors) {
  for (const size_t growth : {32, 33}) {
    scripted_firmware firmware;
    firmware.before_call = [&](const std::string& function) {
      if (function == "InstallConfigurationTable") firmware.regions.resize(2 + growth);
    };
    boot_memory_map* map = nullptr;
    const EFI_STATUS status = get_boot_memory_map(map, true);
    if (growth == 33) {
      EXPECT_EQ(status, EFI_BUFFER_TOO_SMALL);
      EXPECT_TRUE(map == nullptr && firmware.holds_nothing());
    } else {
      ASSERT_EQ(firmware.table(memory_map_guid), map);
      EXPECT_EQ(firmware.pool.at(map).type, EfiACPIReclaimMemory);
      // The map's size and the buffer's are equal: 34 descriptors of 48 bytes, 1632 in all, leave
      // nothing over.
      EXPECT_EQ(slice(firmware.record(memory_map_guid), 0, 20),
                words({34 * 48, 48, 1, map->memory_map_key, 34 * 48}));
    }
  }
}

// With no regions even the probe without a buffer succeeds, so there is no EFI_BUFFER_TOO_SMALL
// and no size to allocate.
TEST(MemoryMap, AProbeThatSucceedsIsAnError) {
  scripted_firmware firmware;
  firmware.regions.clear();
  boot_memory_map* map;
  EXPECT_EQ(get_boot_memory_map(map, false), EFI_LOAD_ERROR);
}

TEST(Pages, BelowALimit) {
  scripted_firmware firmware;
  uint32_t address = 0;
  // Rounded up to whole pages this is 0x100000000, more than 32 bits hold. It is refused before
  // the firmware is asked, so page_limits below has three entries, not four.
  EXPECT_EQ(allocate_pages_below(0xfffff001, address, 0xffffffff), EFI_OUT_OF_RESOURCES);
  for (const uint32_t limit : {0xffffffffU, 0x70000ffeU, 0x70000fffU}) {
    allocate_pages_below(4097, address, limit);
  }
  // A limit is the last usable byte and is cut down to the end of a page: 0x70000ffe is one byte
  // short of that and becomes 0x6fffffff, while 0x70000fff stays.
  EXPECT_THAT(firmware.page_limits, ElementsAre(0xffffffff, 0x6fffffff, 0x70000fff));
  EXPECT_EQ(firmware.pages.at(address), 0x2000U);

  free_pages_of_size(0, address);
  free_pages_of_size(4097, address);
  EXPECT_EQ(firmware.pages.size(), 2U);
}

TEST(Pages, TheFirstRegionThatFits) {
  // No page starts at 1, so finding it again proves that a failed search wrote nothing.
  constexpr uint32_t untouched = 1;
  const EFI_MEMORY_DESCRIPTOR fallback = free_region(0x1000, 0x2000);
  // 0x1001 bytes need two pages. Aligned to 0x2000, a start of 0x51000 becomes 0x52000 with one
  // page left before 0x53000, and the fallback loses a page the same way, so nothing fits. Aligned
  // to 0x10000, 0xffff1000 becomes 0x100000000, which must not wrap round to 0.
  const struct {
    const char* name;
    EFI_MEMORY_DESCRIPTOR first;
    uint32_t alignment, lowest, address;
  } cases[] = {
      {"in the map's order, exactly full", free_region(0x50000, 0x2000), 0, 0, 0x50000},
      {"at 0", free_region(0, 0x2000), 0x100000, 0, 0},
      {"moved up and aligned", free_region(0x50000, 0x20000), 0x8000, 0x50001, 0x58000},
      {"too small once aligned", free_region(0x51000, 0x2000), 0x2000, 0, untouched},
      {"not free", runtime_region(0x50000, 100), 1, 0, 0x1000},
      {"hot-pluggable", free_region(0x50000, 0x20000, 0x100000), 1, 0, 0x1000},
      {"above 4 GiB", free_region(0x100050000, 0x20000), 1, 0, 0x1000},
      {"too little below 4 GiB", free_region(0xfffff000, 0x20000), 1, 0, 0x1000},
      {"enough below 4 GiB", free_region(0xffffe000, 0x20000), 1, 0, 0xffffe000},
      {"aligned past 4 GiB", free_region(0xffff1000, 0x40000), 0x10000, 0, untouched},
  };
  for (const auto& [name, first, alignment, lowest, expected] : cases) {
    scripted_firmware firmware;
    firmware.regions = {first, fallback};
    uint32_t address = untouched;
    EXPECT_EQ(allocate_lowest_pages(0x1001, alignment, address, lowest),
              expected == untouched ? EFI_NOT_FOUND : EFI_SUCCESS)
        << name;
    EXPECT_EQ(address, expected) << name;
    EXPECT_EQ(firmware.count("AllocatePages"), expected != untouched) << name;
    EXPECT_TRUE(firmware.pool.empty());
  }

  scripted_firmware firmware;
  firmware.regions = {free_region(0x50000, 0x2000), fallback};
  firmware.fail("AllocatePages");
  uint32_t address;
  allocate_lowest_pages(1, 0, address, 0);
  EXPECT_EQ(address, 0x1000U) << "a refused region is passed over";
}

TEST(Pages, RelocateAnImage) {
  scripted_firmware firmware;
  const bytes image = noise(5000);
  uint32_t address = address_of(image.data());
  EXPECT_EQ(relocate_image(nullptr, 1, 1, 0, 0, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(relocate_image(&address, 0, 1, 0, 0, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(relocate_image(&address, 2, 1, 0, 0, 0), EFI_INVALID_PARAMETER);

  // The first pass gets the preferred address. The second finds it taken by the first copy and
  // goes to the lowest aligned place above 0x61000001. address is both input and result, so each
  // pass copies from where the last one put the image.
  for (const uint32_t expected : {0x68000000U, 0x61100000U}) {
    EXPECT_EQ(relocate_image(&address, 5000, 5000, 0x68000000, 0x100000, 0x61000001), EFI_SUCCESS);
    ASSERT_EQ(address, expected);
    EXPECT_EQ(bytes_at(pointer_to(address), 5000), image);
  }
  EXPECT_EQ(relocate_image(&address, 5000, 5000, 0x68000000, 0, ram_end), EFI_NOT_FOUND);
  EXPECT_EQ(firmware.console, "EFI stub: ERROR: Failed to allocate usable memory for kernel.\n");
}

TEST(KernelPlacement, KeepsOnlyTheWindow) {
  const std::pair<uint32_t, uint32_t> bases[] = {{0x40000000, 0x40000000},
                                                 {0x40003000, 0x40000000},
                                                 {0x40004000, 0x40200000},
                                                 {0xfde00000, 0xfde00000}};
  for (const auto& [start, base] : bases) {
    scripted_firmware firmware;
    // The first region is one page short of the 0x2200000 bytes needed, the window and 2 MiB for
    // alignment. The window begins 0x3000 above its base, so memory from 0x40003000 still serves
    // base 0x40000000, but 0x40004000 has to move up to 0x40200000.
    firmware.regions = {free_region(0x1000, 0x21ff000), free_region(start, 0x2200000)};
    log_level = 10;
    kernel_placement kernel;
    ASSERT_EQ(place_kernel_image(kernel), EFI_SUCCESS);
    EXPECT_EQ(bytes_at(&kernel, sizeof kernel),
              words({base + 0x8000, 0, base + 0x3000, 0x2000000}));
    EXPECT_THAT(firmware.pages, ElementsAre(Pair(base + 0x3000, 0x2000000)));

    const std::string rounding = "EFI stub: Free memory starts at 0x" + hex(start) +
                                 ", setting kernel_base to 0x" + hex(base) + "\n";
    EXPECT_EQ(firmware.console, (base > start ? rounding : "") +
                                    "EFI stub: DEBUG: image addr == 0x" + hex(base + 0x8000) +
                                    ", reserve_addr == 0x" + hex(base + 0x3000) + "\n");
  }
}

// The kernel starts 0x5000 into the window, so 0x5000 + 0x1000000 + 0xffb000 fills 0x2000000
// exactly. With the last bss the sum would wrap to a small number in 32 bits, and it must still be
// refused.
TEST(KernelPlacement, RefusesAKernelThatOverflowsTheWindow) {
  const std::pair<uint32_t, bool> cases[] = {
      {0xffb000, true}, {0xffb001, false}, {0xffffffff, false}};
  for (const auto& [bss, fits] : cases) {
    scripted_firmware firmware;
    firmware.kernel_size = 0x1000000;
    firmware.kernel_bss = bss;
    EXPECT_EQ(firmware.boot(), fits ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES);
    if (fits) continue;
    EXPECT_TRUE(firmware.holds_nothing());
    EXPECT_EQ(firmware.console,
              "EFI stub: Booting Quarn Kernel...\n"
              "EFI stub: ERROR: Unable to allocate memory for uncompressed kernel.\n"
              "EFI stub: ERROR: Failed to relocate kernel\n");
  }
}

}  // namespace
