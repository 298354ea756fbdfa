// Device trees for tests to pass in, and to look into.
#pragma once

#include <optional>

#include "tests/support/bytes.h"

struct tree_property {
  std::string node;  // a child of the root, or "" for the root
  std::string name;
  bytes value;
};

/// Big-endian cells.
bytes cells(const std::vector<uint32_t>& values);

/// With its terminator.
bytes text_value(const std::string& text);

/// The nodes stand in the order in which they are first named.
bytes build_tree(const std::vector<tree_property>& properties, int reservations = 0);

/// A tree that makes `ram_base` the base of RAM, wherever the image runs.
bytes tree_with_ram_at(uint32_t ram_base);

/// The same tree with its structure block behind the strings, so that nothing follows that block.
bytes with_structure_last(const bytes& tree);

std::optional<bytes> property_of(const void* tree, const char* path, const char* name);
