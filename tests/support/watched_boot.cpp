/*
 * Runs an image on an emulated core and keeps a model of its caches beside it, word by word. The
 * core's hooks feed the model: writes make words stale for instruction fetches and, with the data
 * cache on, dirty; cache maintenance takes them out again. Each instruction and access is checked
 * against that state and against the allowed areas and stacks, and a broken rule throws. Areas and
 * relocation must be declared before the run.
 */
#include "tests/support/watched_boot.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "tests/support/placements.h"

namespace {

constexpr uint32_t line_size = 64;
constexpr uint32_t stack_size = 0x1000;
constexpr uint32_t directory_size = 0x4000;
constexpr uint32_t mmu_bit = 1;
constexpr uint32_t data_cache_bit = 4;
constexpr uint32_t barriers_bit = 0x20;

void require(bool condition, const char* fault, uint32_t address) {
  if (!condition) throw std::runtime_error(fault + (" at " + hex(address)));
}

}  // namespace

bytes stopping_kernel(size_t size) {
  const bytes start = words({emulated_core::stop_instruction}) + arm_code(1000);
  // The nonzero tail shows up a copy that loses the last bytes. The size must cover the code and
  // these 3 bytes, or the subtraction wraps.
  return start + bytes(size - start.size() - 3) + bytes{1, 2, 3};
}

watched_boot::watched_boot(const built_image& image, uint32_t load_address, uint32_t kernel_address)
    : image_(image), load_address_(load_address), kernel_address_(kernel_address) {
  allow(load_address, image["data_start"], false);
  allow(load_address + image["data_start"], image["decompressor_heap_end"] - image["data_start"],
        true);
  // The area starts 16 KiB below the kernel, to leave room for a page directory: a kernel at
  // 0x60008000 opens it at 0x60004000.
  allow(kernel_address - directory_size, directory_size + image.kernel.size(), true);
  core.load(load_address, image.file);
  stack_tops_ = {load_address + image["decompressor_stack_top"]};

  core.on_access = [this](uint32_t address, bool is_write) { watch_access(address, is_write); };
  core.on_operation = [this](const std::string& name, uint32_t value) {
    watch_operation(name, value);
  };
}

uint32_t watched_boot::expect_relocation() {
  const relocation move = relocation_of(image_, load_address_, kernel_address_);
  // A move downwards wraps around, and adding the offset modulo 2^32 still gives the right
  // address.
  const uint32_t offset = move.destination - move.source;
  allow(move.destination, load_address_ + image_["decompressor_heap_end"] - move.source, true);
  stack_tops_.push_back(stack_tops_[0] + offset);
  return offset;
}

void watched_boot::provide(uint32_t address, const bytes& contents) {
  allow(address, contents.size(), false);
  core.load(address, contents);
}

void watched_boot::make_dirty(uint32_t address, uint32_t size) {
  // The address must be a multiple of 4, because lookups round down to whole words. A size of 5
  // marks two words.
  for (uint32_t offset = 0; offset < size; offset += 4) dirty_.insert(address + offset);
}

void watched_boot::allow(uint32_t start, uint32_t size, bool writable) {
  core.map(start, size);
  areas_.push_back({start, size, writable});
}

void watched_boot::run(const std::string& entry, const std::vector<uint32_t>& registers) {
  const uint32_t placement_check = load_address_ + image_["recheck_placement"];
  const uint32_t text_output = load_address_ + image_["write_boot_text"];
  bool checked = false;
  core.on_instruction = [&](uint32_t address) {
    watch_instruction(address);
    if (address == placement_check && !std::exchange(checked, true)) {
      caches_on_at_placement_check = data_cache_on_;
    }
    if (address == text_output && stack_tops_.size() == 1) boot_text += core.text(core.get(0));
  };
  // The hook sees only later changes, so the state at entry is read here. A page table already in
  // use at entry is not checked.
  data_cache_on_ = core.coprocessor[control_register()] & data_cache_bit;
  for (int i = 0; i < std::ssize(registers); ++i) core.set(i, registers[i]);
  core.run(load_address_ + image_[entry]);

  const uint32_t end = core.get(emulated_core::pc);
  // The word at the final address tells a kernel's stop instruction from a halt in the image,
  // which is no error here.
  entered_kernel = core.word(end) == emulated_core::stop_instruction;
  if (!entered_kernel) return;
  require(end == kernel_address_, "kernel entered", end);
  require(core.read(end, image_.kernel.size()) == image_.kernel, "damaged kernel", end);
  for (const uint32_t word : dirty_) {
    // Words below the kernel wrap to huge offsets and pass: 0x60007ffc against 0x60008000 gives
    // 0xfffffffc.
    require(word - kernel_address_ >= image_.kernel.size(), "kernel left in the data cache", word);
  }
}

const std::string& watched_boot::control_register() const {
  return core.in_hyp_mode ? hsctlr : sctlr;
}

void watched_boot::watch_instruction(uint32_t address) {
  require(!stale_.contains(address), "code that the caches may hide", address);

  const uint32_t stack_pointer = core.get(emulated_core::sp);
  // A pointer at the top is an empty stack, and one 0x1000 below it a full one. Above the top, the
  // difference wraps and fails.
  const auto holds_it = [&](uint32_t top) { return top - stack_pointer <= stack_size; };
  require(stack_pointer == 0 || std::ranges::any_of(stack_tops_, holds_it), "stack overrun",
          address);

  if (page_directory_ != 0) {
    // An identity-mapped section that is not execute-never.
    const uint32_t descriptor = core.word(page_directory_ + (address >> 20) * 4);
    // For code at 0x60012340, entry 0x600 must hold base 0x600, type bits 10 and a clear bit 4;
    // the other attributes are ignored.
    require((descriptor & 0xfff00013) == ((address & 0xfff00000) | 2), "prefetch abort", address);
  }
}

void watched_boot::watch_access(uint32_t address, bool is_write) {
  const auto permits = [&](const area& a) {
    // One unsigned comparison checks both ends of the area. Reads pass in any area, writes only in
    // a writable one.
    return address - a.start < a.size && a.writable >= is_write;
  };
  require(std::ranges::any_of(areas_, permits), is_write ? "stray write" : "stray read", address);
  if (!is_write) return;

  require(page_directory_ == 0 || address - page_directory_ >= directory_size,
          "write to the live page directory", address);
  // With the cache on, a written word is both stale and dirty, so it must be cleaned before the
  // instruction cache is invalidated.
  stale_.insert(address & ~3);
  if (data_cache_on_) dirty_.insert(address & ~3);
}

void watched_boot::watch_operation(const std::string& name, uint32_t value) {
  if (name == control_register()) {
    // Switching the cache off cleans nothing: dirty words stay dirty.
    data_cache_on_ = value & data_cache_bit;
    // The table base is taken at this moment, so it must be set before the MMU is switched on.
    page_directory_ = value & mmu_bit ? core.coprocessor[ttbr0] : 0;
  } else if (name == "c7,c10,4" || name == "c7,c5,4") {
    // These are the CP15 forms of DSB and ISB, which are undefined while this bit is clear.
    require(core.coprocessor[control_register()] & barriers_bit, "a barrier that is switched off",
            core.get(emulated_core::pc));
  } else if (name == "c7,c14,1") {
    // Clean and invalidate by address works on the whole line: 0x60008050 clears 0x60008040 to
    // 0x6000807c.
    for (uint32_t offset = 0; offset < line_size; offset += 4) {
      dirty_.erase((value & -line_size) + offset);
    }
  } else if (name == "c7,c5,0") {
    // Dirty words stay stale, since a new fetch would still get the old value from RAM.
    std::erase_if(stale_, [&](uint32_t word) { return !dirty_.contains(word); });
  }
}
