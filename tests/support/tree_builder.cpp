/*
 * Builds flat device trees with libfdt in byte vectors and reads single properties back. A tree
 * grows in a buffer with room to spare, then is packed and cut to its total size. A finished tree
 * can also have its blocks rearranged by hand, since libfdt itself keeps them in one order.
 */
#include "tests/support/tree_builder.h"

#include <libfdt.h>

#include <stdexcept>

#include "lib/address.h"

bytes cells(const std::vector<uint32_t>& values) {
  bytes result;
  for (const uint32_t value : values) result = result + number(cpu_to_fdt32(value), sizeof value);
  return result;
}

bytes text_value(const std::string& text) { return bytes_of(text) + bytes{0}; }

bytes build_tree(const std::vector<tree_property>& properties, int reservations) {
  // The spare 4096 bytes hold the header, nodes, names and reservations, as libfdt cannot enlarge
  // the buffer.
  size_t room = 4096;
  for (const tree_property& property : properties) room += property.value.size();
  bytes tree(room);
  fdt_create_empty_tree(tree.data(), static_cast<int>(room));
  for (int i = 1; i <= reservations; ++i) fdt_add_mem_rsv(tree.data(), uint64_t{0x1000} * i, 0x100);

  // libfdt puts each new node first, so the last to be added must be the first that was named.
  for (auto property = properties.rbegin(); property != properties.rend(); ++property) {
    // A node that is named again already exists; that error is ignored, and the lookup below finds
    // the node.
    if (!property->node.empty()) fdt_add_subnode(tree.data(), 0, property->node.c_str());
    const int node = fdt_path_offset(tree.data(), ("/" + property->node).c_str());
    // A failed lookup gives a negative offset, which makes this call fail too.
    if (fdt_setprop(tree.data(), node, property->name.c_str(), property->value.data(),
                    static_cast<int>(property->value.size())) != 0) {
      throw std::runtime_error("cannot set " + property->name);
    }
  }
  fdt_pack(tree.data());
  tree.resize(fdt_totalsize(tree.data()));
  return tree;
}

bytes tree_with_ram_at(uint32_t ram_base) {
  return build_tree({{"memory", "device_type", text_value("memory")},
                     {"memory", "reg", cells({ram_base, 0x200000})},
                     {"chosen", "quarn,usable-memory-range", cells({ram_base, 0x200000})}});
}

// Relies on the strings standing behind the structure block, as in a packed tree.
bytes with_structure_last(const bytes& tree) {
  const uint32_t structure = fdt_off_dt_struct(tree.data());
  const uint32_t strings = fdt_off_dt_strings(tree.data());
  bytes moved = slice(tree, 0, structure) + slice(tree, strings, tree.size() - strings);
  // The structure block needs an aligned start: strings that end at 0x93 are padded to 0x98.
  moved.resize(align_up(moved.size(), 8));
  fdt_set_off_dt_strings(moved.data(), structure);
  fdt_set_off_dt_struct(moved.data(), moved.size());
  moved = moved + slice(tree, structure, strings - structure);
  fdt_set_totalsize(moved.data(), moved.size());
  return moved;
}

// A missing node looks the same as a missing property, as libfdt returns null for a negative
// offset.
std::optional<bytes> property_of(const void* tree, const char* path, const char* name) {
  int length;
  const void* value = fdt_getprop(tree, fdt_path_offset(tree, path), name, &length);
  if (value == nullptr) return std::nullopt;
  return bytes_at(value, length);
}
