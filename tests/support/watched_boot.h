// A whole boot on the emulated core, held to what QEMU forgives and a board would not.
//
// It throws when the image touches memory that is not its own, overruns its stack, runs code that
// the caches could still hide or the page table forbids, uses a barrier that is switched off, or
// enters a kernel that is not all in RAM.
#pragma once

#include <unordered_set>

#include "tests/support/built_image.h"
#include "tests/support/emulated_core.h"

/// A kernel for this rig: it stops the core. Its length need not be a multiple of 4.
bytes stopping_kernel(size_t size);

class watched_boot {
 public:
  /// Loads the image. Its kernel is expected at `kernel_address`.
  watched_boot(const built_image& image, uint32_t load_address, uint32_t kernel_address);

  /// Lets the image move to where its rules say, and returns how far that is.
  uint32_t expect_relocation();

  /// Gives the image something to read.
  void provide(uint32_t address, const bytes& contents);

  /// Marks memory as written by an earlier stage with the data cache on.
  void make_dirty(uint32_t address, uint32_t size);
  [[nodiscard]] bool is_dirty(uint32_t address) const { return dirty_.contains(address & ~3); }

  /// Runs from a symbol until the kernel is entered or the image halts.
  void run(const std::string& entry, const std::vector<uint32_t>& registers);

  emulated_core core;
  bool entered_kernel = false;
  bool caches_on_at_placement_check = false;
  std::string boot_text;

 private:
  struct area {
    uint32_t start;
    uint32_t size;
    bool writable;
  };

  void allow(uint32_t start, uint32_t size, bool writable);
  [[nodiscard]] const std::string& control_register() const;
  void watch_instruction(uint32_t address);
  void watch_access(uint32_t address, bool is_write);
  void watch_operation(const std::string& name, uint32_t value);

  const built_image& image_;
  uint32_t load_address_;
  uint32_t kernel_address_;
  std::vector<area> areas_;
  std::vector<uint32_t> stack_tops_;
  uint32_t page_directory_ = 0;         // while the MMU uses one of the image's making
  std::unordered_set<uint32_t> dirty_;  // words that are in the data cache only
  std::unordered_set<uint32_t> stale_;  // words whose old value the instruction cache may hold
  bool data_cache_on_ = false;
};
