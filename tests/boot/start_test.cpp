// Whole boots on the watched core. Nothing is mapped at the link addresses.

#include <gmock/gmock.h>

#include "tests/support/damaged_trees.h"
#include "tests/support/placements.h"
#include "tests/support/tree_builder.h"
#include "tests/support/watched_boot.h"

namespace {

constexpr uint32_t ram_base = 0x81000000;
constexpr uint32_t kernel_address = ram_base + 0x8000;
constexpr uint32_t tree_address = 0x88000000;
constexpr uint32_t machine_type = 0x12345678;

void expect_kernel_entry(watched_boot& boot, uint32_t machine, uint32_t parameters,
                         bool in_hyp_mode) {
  ASSERT_TRUE(boot.entered_kernel) << boot.boot_text;
  EXPECT_EQ(boot.core.get(0), 0U);
  EXPECT_EQ(boot.core.get(1), machine);
  EXPECT_EQ(boot.core.get(2), parameters);
  EXPECT_EQ(boot.core.cpsr() & 0x3f, in_hyp_mode ? 0x1aU : 0x13U);
  EXPECT_EQ(boot.core.coprocessor[sctlr] & 5, 0U);
  EXPECT_EQ(boot.core.coprocessor[hsctlr] & 5, 0U);
}

void boot_from_loader(const built_image& image, const placement& place, bool in_hyp_mode = false) {
  SCOPED_TRACE(place.name + ", loaded at " + hex(place.load_address));
  watched_boot boot(image, place.load_address, kernel_address);
  const uint32_t offset = place.load_address + (place.moves ? boot.expect_relocation() : 0);
  boot.provide(tree_address, tree_with_ram_at(ram_base));
  boot.core.in_hyp_mode = in_hyp_mode;
  boot.run("boot_image_header", {0xdead, machine_type, tree_address});

  expect_kernel_entry(boot, machine_type, tree_address, in_hyp_mode);
  EXPECT_EQ(boot.caches_on_at_placement_check, !place.defers_caches);
  EXPECT_EQ(boot.core.coprocessor[sctlr] & 0x1000, 0x1000U) << "the caches never came on";
  EXPECT_EQ(boot.core.word(offset + image["machine_type_id"]), machine_type);
  for (uint32_t word = image["got_start"]; word != image["got_end"]; word += 4) {
    EXPECT_EQ(boot.core.word(offset + word), offset + number_at(image.file, word, 4));
  }
}

TEST(Start, BootsOnEitherSideOfEveryBoundary) {
  const built_image image(stopping_kernel(0x6000));
  for (const placement& place : placements_around(image, kernel_address, 4)) {
    boot_from_loader(image, place);
  }
}

TEST(Start, FollowsItsRelocationInHypMode) {
  const built_image image(stopping_kernel(0x14003));
  for (const placement& place : placements_around(image, kernel_address, 32)) {
    boot_from_loader(image, place, true);
  }
}

TEST(Start, SurvivesTheLowestDestination) {
  const built_image image(stopping_kernel(0x60fd));
  const uint32_t load_address = kernel_address + 0x60fc - image["fixup_and_decompress"];
  boot_from_loader(image, {"the kernel's last byte in the tail", load_address, true, false});
}

TEST(Start, RunsOutsideTheCacheableWindow) {
  const built_image image(stopping_kernel(0x2000));
  boot_from_loader(
      image, {"across a section boundary", 0xa0100000 - image["turn_caches_off"], false, false});
  boot_from_loader(image,
                   {"ending at 4 GiB", 0 - image["decompressor_heap_end"] - 4, false, false});
}

TEST(Start, KeepsItsGuessWithoutATree) {
  constexpr uint32_t other_block = 0x70001000;  // of which only the first word may be read
  const built_image image(stopping_kernel(0x2000));
  const struct {
    uint32_t load_address, guess, parameters;
    bool moves;
  } cases[] = {
      {0x87f00000, 0x80000000, 0, false},
      {0x87f00000, 0x80000000, other_block, false},
      {0x88100000, 0x88000000, 0x70000002, false},  // unaligned, so never read
      {0, 0, 0, true},                              // where the image was linked
  };
  for (const auto& test : cases) {
    watched_boot boot(image, test.load_address, test.guess + 0x8000);
    boot.provide(other_block, words({5}));
    if (test.moves) boot.expect_relocation();
    boot.run("boot_image_header", {0, machine_type, test.parameters});
    expect_kernel_entry(boot, machine_type, test.parameters, false);
  }
}

TEST(Start, BootsWithADamagedTree) {
  const built_image image(stopping_kernel(0x2000));
  for (const auto& [name, tree, yields_ram_base] : damaged_trees(ram_base)) {
    SCOPED_TRACE(name);
    watched_boot boot(image, 0x84000000, yields_ram_base ? kernel_address : 0x80008000);
    boot.provide(tree_address, tree);
    boot.run("boot_image_header", {0, machine_type, tree_address});
    expect_kernel_entry(boot, machine_type, tree_address, false);
  }
}

TEST(Start, NeverEntersADamagedKernel) {
  const built_image sound(stopping_kernel(0x2000));
  const uint32_t payload = sound["compressed_payload"];
  const std::string corrupt = "XZ-compressed data is corrupt";
  const std::string bug = "Bug in the XZ decompressor";
  const std::string no_memory = "XZ decompressor ran out of memory";
  const auto returns = [](uint32_t value) { return words({0xe3a00000 | value, 0xe12fff1e}); };
  const struct {
    uint32_t offset;
    bytes patch;
    std::string message;
  } cases[] = {
      {payload, {0}, "Input is not in the XZ format (wrong magic bytes)"},
      {payload + 100, {1, 2, 3}, corrupt},
      {sound["payload_size_word"], words({0x1fff}), corrupt},
      {sound["payload_size_word"], words({0x2001}), corrupt},
      {sound["xz_dec_init"], returns(0), no_memory},
      {sound["xz_dec_run"], returns(3), no_memory},
      {sound["xz_dec_run"], returns(6),
       "Input was encoded with settings that are not supported by this XZ decoder"},
      {sound["xz_dec_run"], returns(0), bug},
      {sound["xz_dec_run"], returns(9), bug},
  };
  for (const auto& [offset, patch, message] : cases) {
    built_image image = sound;
    std::ranges::copy(patch, &image.file[offset]);
    watched_boot boot(image, 0x84000000, 0x80008000);
    boot.run("boot_image_header", {0, 0, 0});
    EXPECT_FALSE(boot.entered_kernel);
    EXPECT_EQ(boot.boot_text, "Uncompressing Quarn...\n\n" + message + "\n\n -- System halted");
  }
}

TEST(UefiHandoff, ReachesTheKernelFromEveryFirmwareState) {
  constexpr uint32_t load_address = 0x9f000000;
  constexpr uint32_t tree_size = 0x1234;
  const built_image image(stopping_kernel(0x2001));
  const uint32_t stretch = load_address + image["dispatch_cache_method"];
  const uint32_t stretch_end = load_address + image["uefi_handoff_end"];

  for (const bool in_hyp_mode : {false, true}) {
    for (const bool mmu_on : {false, true}) {
      SCOPED_TRACE(testing::Message() << "HYP " << in_hyp_mode << ", MMU " << mmu_on);
      watched_boot boot(image, load_address, kernel_address);
      boot.core.in_hyp_mode = in_hyp_mode;
      if (mmu_on) {
        boot.core.coprocessor[in_hyp_mode ? hsctlr : sctlr] = in_hyp_mode ? 0x40001005 : 0x1005;
        boot.make_dirty(tree_address, tree_size);
        boot.make_dirty(stretch, stretch_end - stretch);
      }
      boot.run("uefi_handoff_entry", {kernel_address, tree_address, tree_size});

      expect_kernel_entry(boot, 0xffffffff, tree_address, in_hyp_mode);
      EXPECT_EQ(boot.boot_text, "Uncompressing Quarn... done, booting the kernel.\n");
      EXPECT_EQ(boot.core.trace.at(1), "isb") << "between allowing the barriers and using one";
      EXPECT_EQ(boot.core.coprocessor[ttbr0], mmu_on ? 0 : kernel_address - 0x4000);
      EXPECT_EQ(boot.core.coprocessor[hsctlr], in_hyp_mode && mmu_on ? 0x1020U : 0U);
      for (const uint32_t address :
           {tree_address, tree_address + tree_size - 1, stretch, stretch_end - 1}) {
        EXPECT_FALSE(boot.is_dirty(address)) << hex(address);
      }
    }
  }
}

}  // namespace
