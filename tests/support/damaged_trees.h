// One small device tree for each way in which a tree can be wrong, for both roads and every rig.
#pragma once

#include "tests/support/bytes.h"

struct damaged_tree {
  std::string name;
  bytes contents;
  bool yields_ram_base;  // to the boot-loader road; the UEFI road refuses them all
};

/// Undamaged, each would make `ram_base` the base of RAM.
std::vector<damaged_tree> damaged_trees(uint32_t ram_base);

/// The two that libfdt by itself is known to crash on, and to spin on.
bytes with_endless_reservations(const bytes& tree);
bytes with_endless_property(const bytes& tree, const char* path, const char* name);
