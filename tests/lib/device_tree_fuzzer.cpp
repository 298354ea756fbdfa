// Device trees with any damage, through the two routines that hand one to libfdt.

#include <libfdt.h>

#include <algorithm>
#include <random>

#include "boot/ram_base.h"
#include "lib/address.h"
#include "tests/support/guarded_memory.h"
#include "tests/support/scripted_firmware.h"
#include "tests/support/tree_builder.h"
#include "uefi/handover/device_tree.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

void try_as_boot_parameters(const uint8_t* tree) {
  require(choose_ram_base(0x80000000, address_of(tree)) % 0x200000 == 0, "an unaligned base");
}

void try_as_source(const uint8_t* source, size_t size) {
  static const guarded_memory buffer(device_tree_buffer_size);
  const scripted_firmware firmware;
  if (!build_boot_device_tree(buffer.start, {address_of(source), size, true}, "new")) return;

  boot_memory_map map = {};
  map.memory_map_size = 96;
  require(write_memory_map_properties(buffer.start, map) == EFI_SUCCESS, "no placeholders");
  const auto chosen = [](const char* name) { return property_of(buffer.start, "/chosen", name); };
  require(chosen("bootargs") == text_value("new") &&
              chosen("quarn,uefi-system-table") == cells({0, address_of(&firmware.system)}) &&
              chosen("quarn,uefi-mmap-size") == cells({96}),
          "a tree without our properties");
  require(fdt_check_header(buffer.start) == 0 && fdt_num_mem_rsv(buffer.start) == 0,
          "a tree with a bad header, or with reservations");
}

/// The ways in which a mutation can know the format. libfdt reports no coverage, so the fuzzer
/// would be slow to find them by itself.
class saboteur {
 public:
  saboteur(bytes& tree, unsigned seed) : tree_(tree), random_(seed) {}

  void strike() {
    switch (below(8)) {
      case 0:
      case 1: set_word(4 * (1 + below(9))); break;  // a header field
      case 2:
      case 3: set_word(some_property() + offsetof(struct fdt_property, len)); break;
      case 4: set_word(some_property() + offsetof(struct fdt_property, nameoff)); break;
      case 5: set_word(4 * below(tree_.size() / 4)); break;
      case 6: cut_behind(some_property() + 4 * below(6)); break;
      default: move_structure();
    }
  }

 private:
  uint32_t below(uint32_t limit) { return random_() % limit; }

  uint32_t some_property() {
    std::vector<uint32_t> offsets;
    for (uint32_t at = 0; at + sizeof(struct fdt_property) <= tree_.size(); at += 4) {
      if (fdt32_ld(reinterpret_cast<fdt32_t*>(&tree_[at])) == FDT_PROP) offsets.push_back(at);
    }
    return offsets.empty() ? 0 : offsets[below(offsets.size())];
  }

  /// To something near one of the values at which a sum or a comparison turns.
  void set_word(uint32_t offset) {
    const uint32_t old = fdt32_ld(reinterpret_cast<fdt32_t*>(&tree_[offset]));
    const uint32_t edges[] = {0, old, tree_.size(), tree_.size() - offset, 0x80000000};
    fdt32_st(&tree_[offset], edges[below(std::size(edges))] + below(41) - 20);
  }

  void cut_behind(uint32_t offset) {
    tree_.resize(std::clamp(offset, sizeof(fdt_header), tree_.size()));
    fdt_set_totalsize(tree_.data(), tree_.size());
  }

  void move_structure() {
    const uint32_t structure = fdt_off_dt_struct(tree_.data());
    const uint32_t strings = fdt_off_dt_strings(tree_.data());
    if (structure >= sizeof(fdt_header) && structure <= strings && strings <= tree_.size()) {
      tree_ = with_structure_last(tree_);
    }
  }

  bytes& tree_;
  std::minstd_rand random_;
};

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned seed) {
  if (seed % 4 == 0 || size < sizeof(fdt_header)) return LLVMFuzzerMutate(data, size, max_size);
  bytes tree = bytes_at(data, size);
  saboteur(tree, seed).strike();
  return std::copy_n(tree.begin(), std::min(tree.size(), max_size), data) - data;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const guarded_memory memory;
  bytes tree = bytes_at(data, size);
  try_as_source(memory.put_last(tree), size);
  if (size < sizeof(fdt_header)) return 0;

  // Only a file has a size of its own. Any other tree is as large as its header says.
  tree.resize(std::clamp(fdt_totalsize(tree.data()), sizeof(fdt_header), size));
  fdt_set_totalsize(tree.data(), std::min(fdt_totalsize(tree.data()), size));
  try_as_boot_parameters(memory.put_last(tree));
  try_as_boot_parameters(memory.put_first(tree));
  try_as_source(memory.start, tree.size());
  return 0;
}
