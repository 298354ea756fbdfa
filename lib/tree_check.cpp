#include "lib/tree_check.h"

#include <libfdt.h>

#include <climits>
#include <optional>

#include "lib/address.h"

namespace {

/// fdt_open_into adds up the sizes of the three blocks in an int.
constexpr uint32_t largest_total_size = INT_MAX / 4;

/// libfdt loads whole words from the blocks, which faults at any other offset while the MMU is off.
bool is_word_aligned(uint32_t offset) { return offset % sizeof(fdt32_t) == 0; }

bool is_whole_property(const void* tree, int offset) {
  const char* name;
  int length;
  return fdt_getprop_by_offset(tree, offset, &name, &length) != nullptr && length >= 0;
}

/// The size of a walkable structure block, if it is one root node and then the end tag.
std::optional<uint32_t> sound_structure_size(const void* tree) {
  int next;
  if (fdt_next_tag(tree, 0, &next) != FDT_BEGIN_NODE) return std::nullopt;
  for (int depth = 1; depth > 0;) {
    const int offset = next;
    const uint32_t tag = fdt_next_tag(tree, offset, &next);
    if (tag == FDT_END) return std::nullopt;  // too early, or an error
    if (tag == FDT_PROP && !is_whole_property(tree, offset)) return std::nullopt;
    if (tag == FDT_BEGIN_NODE) ++depth;
    if (tag == FDT_END_NODE) --depth;
  }

  uint32_t last_tag = FDT_NOP;
  while (last_tag == FDT_NOP) last_tag = fdt_next_tag(tree, next, &next);
  if (last_tag != FDT_END || next < 0) return std::nullopt;
  return next;
}

/// fdt_open_into would take the error of a list without an end for a count. A list that runs
/// through the structure block finds an end there by chance, but maybe after so many entries that
/// deleting them looks like a hang.
bool has_sound_reservations(const void* tree, uint32_t structure_size) {
  const uint32_t start = fdt_off_mem_rsvmap(tree);
  if (!is_word_aligned(start)) return false;
  const int count = fdt_num_mem_rsv(tree);
  if (count < 0) return false;

  const uint32_t end = start + (count + 1) * sizeof(fdt_reserve_entry);
  const uint32_t structure = fdt_off_dt_struct(tree);
  return end <= structure || start >= structure + structure_size;
}

}  // namespace

bool tree_holds(const void* tree, const void* start, size_t size) {
  return uint64_t{address_of(start) - address_of(tree)} + size <= fdt_totalsize(tree);
}

// Every search follows the chain of tags that begins at offset 0. fdt_next_tag keeps the chain
// inside the block, but it adds a property's length without heed of a wrap. So a length just below
// 4 GiB leads back to the same tag, or into a property's fixed fields, which then go unchecked.
bool is_walkable_tree(const void* tree) {
  const uint32_t structure = fdt_off_dt_struct(tree);
  if (!is_word_aligned(structure)) return false;

  for (int offset = 0, next;; offset = next) {
    const uint32_t tag = fdt_next_tag(tree, offset, &next);
    if (tag == FDT_END) return true;  // also after an error
    if (next <= offset) return false;
    const void* fields = pointer_to(address_of(tree) + structure + offset);
    if (tag == FDT_PROP && !tree_holds(tree, fields, sizeof(struct fdt_property))) return false;
  }
}

bool is_sound_tree(const void* tree) {
  if (fdt_totalsize(tree) > largest_total_size || !is_walkable_tree(tree)) return false;
  const std::optional<uint32_t> structure_size = sound_structure_size(tree);
  return structure_size && has_sound_reservations(tree, *structure_size);
}
