// An ARM core under Unicorn, on which the image's own bytes run.
//
// Coprocessor 15 and HYP mode are played by a hook, so the core can claim any identity and every
// operation is on record. Only memory that a test maps exists. An access that strays or is
// unaligned throws, as it would fault on a board with the MMU off.
#pragma once

#include <unicorn/unicorn.h>

#include <functional>
#include <map>

#include "tests/support/bytes.h"

/// Registers and operations are named "CRn,CRm,opc2", with "4:" in front for those of HYP mode.
inline const std::string midr = "c0,c0,0", ctr = "c0,c0,1", id_mmfr0 = "c0,c1,4",
                         id_mmfr1 = "c0,c1,5", sctlr = "c1,c0,0", ttbr0 = "c2,c0,0",
                         hsctlr = "4:c1,c0,0", hvbar = "4:c12,c0,0";

class emulated_core {
 public:
  enum { sp = 13, lr = 14, pc = 15 };

  /// Running stops at this instruction, and at any branch to itself.
  static constexpr uint32_t stop_instruction = 0xe7f5a5f1;

  /// A Cortex-A9 in supervisor mode, with 64-byte cache lines and everything off.
  emulated_core();
  emulated_core(const emulated_core&) = delete;
  ~emulated_core();

  /// Makes the pages around a range exist, if they do not yet. They start out full of junk.
  void map(uint32_t address, size_t size);
  void load(uint32_t address, const bytes& contents);
  [[nodiscard]] bytes read(uint32_t address, size_t size) const;
  [[nodiscard]] uint32_t word(uint32_t address) const;
  [[nodiscard]] std::string text(uint32_t address) const;

  [[nodiscard]] uint32_t get(int number) const;
  void set(int number, uint32_t value);
  [[nodiscard]] uint32_t cpsr() const;

  void run(uint32_t address);

  /// Runs a routine to its return, and gives r0.
  uint32_t call(uint32_t address, const std::vector<uint32_t>& arguments = {});

  std::map<std::string, uint32_t> coprocessor;
  std::map<std::string, uint32_t> read_as_zero;  // bits that do not stick
  bool in_hyp_mode = false;

  /// Each write as "NAME=hex", each ISB as "isb", and as "NAME?" each read that is an operation or
  /// comes directly behind the write of the same register.
  std::vector<std::string> trace;

  std::function<void(uint32_t address)> on_instruction;
  std::function<void(uint32_t address, bool is_write)> on_access;
  std::function<void(const std::string& name, uint32_t value)> on_operation;

 private:
  void step(uint32_t address);
  void access(uint32_t address, int size, bool is_write) const;
  [[nodiscard]] bool condition_holds(uint32_t instruction) const;
  void play_coprocessor(uint32_t address, uint32_t instruction);
  bool play_hyp_mode(uint32_t address, uint32_t instruction);
  void guarded(const std::function<void()>& hook);

  uc_engine* engine_ = nullptr;
  std::exception_ptr failure_;
  uint32_t elr_hyp_ = 0;
  int dirty_passes_ = 0;
  uint64_t steps_left_ = 0;
};
