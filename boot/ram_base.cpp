#include "boot/ram_base.h"

#include <libfdt.h>

#include <algorithm>
#include <cstring>
#include <span>

#include "include/layout.h"
#include "lib/address.h"
#include "lib/tree_check.h"
#include "lib/words.h"

namespace {

constexpr uint32_t no_candidate = 0xffffffff;

using cell_list = std::span<const fdt32_t>;

/// How the tree writes an (address, size) entry.
struct entry_format {
  uint32_t address_cells;
  uint32_t size_cells;

  [[nodiscard]] uint32_t length() const { return address_cells + size_cells; }
};

struct memory_range {
  uint32_t start;
  uint64_t end;

  [[nodiscard]] bool empty() const { return start >= end; }
};

/// The whole cells that a property claims, which in a damaged tree may be more than the tree holds.
/// The pointer is null only when the property is missing.
cell_list read_cells(const void* tree, int node, const char* name) {
  int length;
  const auto* cells = static_cast<const fdt32_t*>(fdt_getprop(tree, node, name, &length));
  return {cells, cells != nullptr ? length / sizeof(fdt32_t) : 0};
}

/// Null unless the property has that many cells.
const fdt32_t* read_first_cells(const void* tree, const char* path, const char* name,
                                uint32_t count) {
  const int node = fdt_path_offset(tree, path);
  if (node < 0) return nullptr;
  const cell_list cells = read_cells(tree, node, name);
  if (cells.size() < count) return nullptr;
  return tree_holds(tree, cells.data(), count * sizeof(fdt32_t)) ? cells.data() : nullptr;
}

uint32_t read_root_cells_count(const void* tree, const char* name) {
  const fdt32_t* count = read_first_cells(tree, "/", name, 1);
  return count != nullptr ? fdt32_to_cpu(*count) : 1;
}

bool is_supported_count(uint32_t cells) { return cells == 1 || cells == 2; }

uint64_t read_cells_value(const fdt32_t* cells, uint32_t count) {
  const uint64_t first = fdt32_to_cpu(cells[0]);
  return count > 1 ? first << 32 | fdt32_to_cpu(cells[1]) : first;
}

/// An entry that begins above 4 GiB reads as empty.
memory_range read_entry(const fdt32_t* cells, entry_format format) {
  const uint64_t address = read_cells_value(cells, format.address_cells);
  const uint64_t size = read_cells_value(&cells[format.address_cells], format.size_cells);
  if (address >= address_space_size) return {};
  return {.start = low_word(address), .end = address + size};
}

bool is_memory_node(const void* tree, int node) {
  static constexpr char memory[] = "memory";
  const auto* type = static_cast<const char*>(fdt_getprop(tree, node, "device_type", nullptr));
  return type != nullptr && tree_holds(tree, type, sizeof memory) && strcmp(type, memory) == 0;
}

/// The banks that a node describes: none unless it is a memory node.
cell_list read_banks(const void* tree, int node) {
  if (!is_memory_node(tree, node)) return {};
  const cell_list usable = read_cells(tree, node, "quarn,usable-memory");
  return usable.data() != nullptr ? usable : read_cells(tree, node, "reg");
}

/// The lowest usable address; `no_candidate` when there is none, or no reason to drop the guess.
uint32_t find_candidate(const void* tree, entry_format format, uint32_t guess) {
  const fdt32_t* range =
      read_first_cells(tree, "/chosen", "quarn,usable-memory-range", format.length());
  const bool restricted = range != nullptr;
  const memory_range usable = restricted ? read_entry(range, format) : memory_range{0, UINT64_MAX};

  uint32_t candidate = no_candidate;
  for (int node = fdt_next_node(tree, -1, nullptr); node >= 0;
       node = fdt_next_node(tree, node, nullptr)) {
    cell_list banks = read_banks(tree, node);
    // Where a damaged length hides the end of the list, nothing tells banks from what follows them.
    if (!banks.empty() && !tree_holds(tree, banks.data(), banks.size_bytes())) return no_candidate;
    for (; banks.size() >= format.length(); banks = banks.subspan(format.length())) {
      const memory_range whole = read_entry(banks.data(), format);
      const memory_range bank = {std::max(whole.start, usable.start),
                                 std::min(whole.end, usable.end)};
      if (bank.empty()) continue;
      if (!restricted && bank.start <= guess && guess < bank.end) return no_candidate;
      candidate = std::min(candidate, bank.start);
    }
  }
  return candidate;
}

/// An unaligned address cannot be that of a tree, and reading it would fault with the MMU off.
bool is_device_tree(uint32_t address) {
  return address != 0 && address % alignof(fdt32_t) == 0 &&
         fdt32_to_cpu(*pointer_to<fdt32_t>(address)) == FDT_MAGIC;
}

}  // namespace

uint32_t choose_ram_base(uint32_t guess, uint32_t boot_parameters) {
  if (!is_device_tree(boot_parameters)) return guess;
  const void* tree = pointer_to(boot_parameters);
  if (!is_walkable_tree(tree)) return guess;

  const entry_format format = {.address_cells = read_root_cells_count(tree, "#address-cells"),
                               .size_cells = read_root_cells_count(tree, "#size-cells")};
  if (!is_supported_count(format.address_cells) || !is_supported_count(format.size_cells)) {
    return guess;
  }

  // Having no candidate is the same as having one too close to 4 GiB to be aligned.
  const auto base = align_up<uint64_t>(find_candidate(tree, format, guess), kernel_base_alignment);
  return base < address_space_size ? low_word(base) : guess;
}
