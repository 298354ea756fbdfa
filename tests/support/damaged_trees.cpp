/*
 * Builds one sound device tree and derives each damaged one from a copy of it. The helpers find a
 * property's offset, overwrite single big-endian words, shift the structure block or cut the tree
 * off inside a property. Header fields are adjusted along with a shift or cut, so that the
 * intended damage is what a reader meets. Offsets are taken from the tree before the damage, while
 * libfdt can still walk it.
 */
#include "tests/support/damaged_trees.h"

#include <libfdt.h>

#include "lib/address.h"
#include "tests/support/tree_builder.h"

namespace {

// The words of a property.
enum { tag = 0, length = 4, name_offset = 8, value = 12 };

// Gives the offset of the property's tag word, to which the enumerators above are added. The
// property must exist.
size_t place_of(const bytes& tree, const char* path, const char* name) {
  const void* property =
      fdt_get_property(tree.data(), fdt_path_offset(tree.data(), path), name, nullptr);
  return static_cast<const uint8_t*>(property) - tree.data();
}

bytes with_word(bytes tree, size_t offset, uint32_t word) {
  fdt32_st(&tree.at(offset), word);
  return tree;
}

/// With `gap` bytes of zeros in front of the structure block.
bytes with_gap(bytes tree, size_t gap) {
  const uint32_t structure = fdt_off_dt_struct(tree.data());
  const uint32_t strings = fdt_off_dt_strings(tree.data());
  tree = slice(tree, 0, structure) + bytes(gap) + slice(tree, structure, tree.size() - structure);
  fdt_set_off_dt_struct(tree.data(), structure + gap);
  // Strings move only if they lie behind the structure block; after with_structure_last() they do
  // not.
  if (strings > structure) fdt_set_off_dt_strings(tree.data(), strings + gap);
  fdt_set_totalsize(tree.data(), tree.size());
  return tree;
}

/// Gives a property a new length, and ends the tree `kept` bytes into it, on an 8-byte boundary.
bytes ending_in(const bytes& whole, const char* path, const char* name, uint32_t new_length,
                size_t kept) {
  bytes tree = with_structure_last(whole);
  // Looked up after the rearrangement, which moves the property.
  const size_t place = place_of(tree, path, name);
  tree = slice(with_word(tree, place + length, new_length), 0, place + kept);
  fdt_set_size_dt_struct(tree.data(), tree.size() - fdt_off_dt_struct(tree.data()));
  // `kept` must be a multiple of 4, so the remainder is 0 or 4, and adding it once reaches the
  // boundary: 236 bytes get a gap of 4 and become 240.
  return with_gap(tree, tree.size() % 8);
}

}  // namespace

bytes with_endless_reservations(const bytes& tree) {
  // Leaves 8 to 15 bytes between the start of the list and the end of the tree, too few for one
  // 16-byte entry, so no terminator can fit.
  return with_word(tree, offsetof(fdt_header, off_mem_rsvmap), align_down(tree.size() - 8, 8));
}

bytes with_endless_property(const bytes& tree, const char* path, const char* name) {
  // 0xfffffff4 is -12, which cancels the 12 bytes of tag, length and name offset: the next tag is
  // found at the property itself, again and again.
  return with_word(tree, place_of(tree, path, name) + length, 0xfffffff4);
}

std::vector<damaged_tree> damaged_trees(uint32_t ram_base) {
  const bytes tree = build_tree({{"", "#size-cells", cells({1})},
                                 {"memory", "device_type", text_value("memory")},
                                 {"memory", "reg", cells({ram_base, 0x200000})},
                                 {"chosen", "quarn,usable-memory-range", cells({ram_base, 1})},
                                 {"last", "flag", {}},
                                 {"last", "zeros", bytes(32)}});
  const size_t flag = place_of(tree, "/last", "flag");
  const size_t reg = place_of(tree, "/memory", "reg");
  const size_t range = place_of(tree, "/chosen", "quarn,usable-memory-range");
  // The strings directly follow the structure block, so its last word, FDT_END, is 4 bytes before
  // them; the word before that closes the root.
  const size_t end_tag = fdt_off_dt_strings(tree.data()) - 4;
  const bytes endless = with_endless_property(tree, "/last", "flag");

  // Lengths are rounded up to whole words: for -1, 12 - 1 = 11 becomes 12, the same step as for an
  // empty property, while -8 lands on the property's own length word. Version 16 has no field for
  // the size of the structure block, so that limit is absent there. Of the trees cut short, the
  // one with banks keeps a single address and size, and the one with a device type keeps "memo"
  // without a terminator.
  return {
      {"reservations without an end", with_endless_reservations(tree), true},
      {"reservations that end among the nodes",
       with_word(tree, sizeof(fdt_header) + offsetof(fdt_reserve_entry, size), 1), true},
      {"unaligned reservations",
       with_word(with_gap(tree, 8), offsetof(fdt_header, off_mem_rsvmap), sizeof(fdt_header) + 1),
       true},
      {"unaligned nodes", with_gap(tree, 1), false},

      {"a length that leads back to its tag", endless, false},
      {"the same in version 16", with_word(endless, offsetof(fdt_header, version), 16), false},
      {"the same in the root", with_endless_property(tree, "/", "#size-cells"), false},
      {"a length that leads into its property", with_word(tree, flag + length, -8), true},
      {"a length of -1 that passes for 0", with_word(tree, flag + length, -1), true},
      {"a length beyond the block", with_word(tree, flag + length, 0x1000), true},
      {"banks of length -1", with_word(tree, reg + length, -1), false},
      {"a range of length -1", with_word(tree, range + length, -1), true},

      {"an unknown tag", with_word(tree, flag + tag, 7), true},
      {"an early end tag", with_word(tree, flag + tag, FDT_END), true},
      {"no end tag", with_word(tree, end_tag, FDT_NOP), true},
      {"a node closed twice", with_word(tree, end_tag, FDT_END_NODE), true},
      {"a root left open", with_word(tree, end_tag - 4, FDT_NOP), true},
      {"a name beyond the strings", with_word(tree, flag + name_offset, 0x1000), true},

      {"cut off in a property's fields", ending_in(tree, "/last", "flag", -8, name_offset), false},
      {"cut off before a count", ending_in(tree, "/", "#size-cells", -1, value), false},
      {"cut off in banks of length -1", ending_in(tree, "/memory", "reg", -1, value + 8), false},
      {"cut off in a device type", ending_in(tree, "/memory", "device_type", 4, value + 4), false},
  };
}
