#include "boot/ram_base.h"

#include <gtest/gtest.h>

#include "lib/address.h"
#include "tests/support/damaged_trees.h"
#include "tests/support/guarded_memory.h"
#include "tests/support/tree_builder.h"

namespace {

using properties = std::vector<tree_property>;
using numbers = std::vector<uint32_t>;

constexpr uint32_t guess = 0x80000000;

properties memory(const numbers& banks, const char* node = "memory") {
  return {{node, "device_type", text_value("memory")}, {node, "reg", cells(banks)}};
}

properties usable(const numbers& banks) {
  return {{"memory", "quarn,usable-memory", cells(banks)}};
}

properties range(const numbers& entry) {
  return {{"chosen", "quarn,usable-memory-range", cells(entry)}};
}

properties counts(uint32_t address, uint32_t size) {
  return {{"", "#address-cells", cells({address})}, {"", "#size-cells", cells({size})}};
}

TEST(RamBase, FollowsTheTree) {
  const properties low_bank = memory({0x40000000, 0x1000000});
  const properties big_bank = memory({0x80000000, 0x40000000});
  const struct {
    const char* name;
    properties tree;
    uint32_t base;
  } cases[] = {
      {"no memory", {}, guess},
      {"the guess inside a bank", memory({0x70000000, 0x10000001}), guess},
      {"the guess at a bank's end", memory({0x70000000, 0x10000000}), 0x70000000},
      {"a bank above the guess, aligned up", memory({0x80100000, 0x1ff00000}), 0x80200000},
      {"a bank at 0", memory({0, 0x1000000}), 0},
      {"the lowest bank with a size", memory({0x60000000, 1, 0x20000000, 0, 0x50000000, 1}),
       0x50000000},
      {"the guess in a later node", low_bank + memory({0x80000000, 1}, "more"), guess},
      {"the guess in an earlier node", memory({0x80000000, 1}, "more") + low_bank, guess},
      {"half an entry at the end", memory({0x60000000, 1, 0x20000000}), 0x60000000},
      {"another device type",
       {{"memory", "device_type", text_value("memoryx")}, low_bank[1]},
       guess},
      {"too high to align", memory({0xffe00001, 0x1000}), guess},
      {"just low enough", memory({0xffe00000, 0x1000}), 0xffe00000},

      {"usable memory over reg", big_bank + usable({0x90000000, 1}), 0x90000000},
      {"empty usable memory hides reg", low_bank + usable({}), guess},

      {"a range clips the bank", big_bank + range({0x90000000, 0x10000000}), 0x90000000},
      {"a range outranks the guess",
       memory({0x70000000, 0x40000000}) + range({0x60000000, 0x40000000}), 0x70000000},
      {"a range beside the bank", low_bank + range({0x41000000, 0x1000}), guess},
      {"an empty range", low_bank + range({0x40000000, 0}), guess},
      {"a short range is none", low_bank + range({0x40200000}), 0x40000000},
      {"a range above 4 GiB", counts(2, 1) + memory({0, 0x40000000, 1}) + range({1, 0x40000000, 1}),
       guess},

      {"a bank above 4 GiB", counts(2, 2) + memory({1, 0, 0, 1, 0, 0x60000000, 0, 1}), 0x60000000},
      {"a size of 4 GiB", counts(1, 2) + memory({0x40000000, 1, 0}), guess},
      {"an end at 4 GiB", memory({0x40000000, 0xc0000000, 0x20000000, 1}), guess},
      {"a short count is 1", properties{{"", "#address-cells", {2}}} + low_bank, 0x40000000},
      {"three address cells", counts(3, 1) + memory({0, 0, 0x40000000, 1}), guess},
      {"no address cells", counts(0, 1) + low_bank, guess},
      {"no size cells", counts(1, 0) + low_bank, guess},
  };
  for (const auto& [name, content, base] : cases) {
    const bytes tree = build_tree(content);
    EXPECT_EQ(hex(choose_ram_base(guess, address_of(tree.data()))), hex(base)) << name;
  }
}

TEST(RamBase, MakesDoWithADamagedTree) {
  constexpr uint32_t base = 0x40000000;
  const guarded_memory memory;
  for (const auto& [name, tree, yields_ram_base] : damaged_trees(base)) {
    EXPECT_EQ(hex(choose_ram_base(guess, address_of(memory.put_last(tree)))),
              hex(yields_ram_base ? base : guess))
        << name;
  }
}

}  // namespace
