/*
 * Runs ARM code under Unicorn and plays coprocessor 15 and HYP mode itself. Before each
 * instruction a hook calls step(), which either lets Unicorn execute it or plays it and moves the
 * pc past it; another hook passes data accesses to access(). Both go through guarded(), which
 * stores an exception in failure_ and stops the engine, and run() throws it again once Unicorn has
 * returned. Unicorn never learns of HYP mode: in_hyp_mode holds that state, and cpsr() reports it.
 */
#include "tests/support/emulated_core.h"

#include <stdexcept>

namespace {

constexpr uint32_t page_size = 0x1000;
constexpr uint32_t return_address = 0x0ff00000;
constexpr uint32_t branch_to_itself = 0xeafffffe;
constexpr uint32_t isb = 0xf57ff06f;
constexpr uint32_t read_bit = 1 << 20;  // MRC, not MCR
constexpr uint32_t zero_flag = 1 << 30;
const std::string test_and_clean = "c7,c14,3";

uint32_t field(uint32_t instruction, int lowest, int bits) {
  return instruction >> lowest & ((1 << bits) - 1);
}

// Unicorn numbers r0 to r12 consecutively, but sp, lr and pc have constants elsewhere in its list.
int unicorn_register(int number) {
  constexpr int named[] = {UC_ARM_REG_SP, UC_ARM_REG_LR, UC_ARM_REG_PC};
  return number < emulated_core::sp ? UC_ARM_REG_R0 + number : named[number - emulated_core::sp];
}

// MRC p15, 0, pc, c7, c14, 3 is 0xee17ff7e and gives "c7,c14,3"; a nonzero opc1 is put in front,
// as in "4:c1,c0,0".
std::string operation_name(uint32_t instruction) {
  const uint32_t opc1 = field(instruction, 21, 3);
  return (opc1 != 0 ? std::to_string(opc1) + ":c" : "c") +
         std::to_string(field(instruction, 16, 4)) + ",c" +
         std::to_string(field(instruction, 0, 4)) + "," + std::to_string(field(instruction, 5, 3));
}

}  // namespace

emulated_core::emulated_core()
    : coprocessor{{midr, 0x410fc090}, {ctr, 0x84448003}, {id_mmfr0, 0x00100103}} {
  uc_open(UC_ARCH_ARM, UC_MODE_ARM, &engine_);
  // The model has to be chosen before anything else initialises the engine.
  uc_ctl_set_cpu_model(engine_, UC_CPU_ARM_CORTEX_A9);

  const uc_cb_hookcode_t on_code = [](uc_engine*, uint64_t address, uint32_t, void* self) {
    auto& core = *static_cast<emulated_core*>(self);
    core.guarded([&] { core.step(address); });
  };
  const uc_cb_hookmem_t on_memory = [](uc_engine*, uc_mem_type type, uint64_t address, int size,
                                       int64_t, void* self) {
    auto& core = *static_cast<emulated_core*>(self);
    core.guarded([&] { core.access(address, size, type == UC_MEM_WRITE); });
  };
  uc_hook hook;
  // A range that begins at 1 and ends at 0 makes Unicorn call the hook for every address.
  uc_hook_add(engine_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_code), this, 1, 0);
  uc_hook_add(engine_, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
              reinterpret_cast<void*>(on_memory), this, 1, 0);
  load(return_address, words({stop_instruction}));
}

emulated_core::~emulated_core() { uc_close(engine_); }

void emulated_core::map(uint32_t address, size_t size) {
  const auto exists = [&](uint64_t page) {
    uint8_t byte;
    return uc_mem_read(engine_, page, &byte, 1) == UC_ERR_OK;
  };
  // Each pass maps one run of missing pages and skips those that exist, whose contents stay. For 8
  // bytes at 0x1ffc with page 0x1000 present, only 0x2000 is added.
  for (uint64_t first = address & -page_size; first < address + size; first += page_size) {
    uint64_t end = first;
    while (end < address + size && !exists(end)) end += page_size;
    if (end == first) continue;
    const bytes junk(end - first, 0xa5);
    uc_mem_map(engine_, first, junk.size(), UC_PROT_ALL);
    uc_mem_write(engine_, first, junk.data(), junk.size());
  }
}

void emulated_core::load(uint32_t address, const bytes& contents) {
  map(address, contents.size());
  uc_mem_write(engine_, address, contents.data(), contents.size());
}

bytes emulated_core::read(uint32_t address, size_t size) const {
  bytes contents(size);
  if (uc_mem_read(engine_, address, contents.data(), size) != UC_ERR_OK) {
    throw std::runtime_error("no memory at " + hex(address));
  }
  return contents;
}

uint32_t emulated_core::word(uint32_t address) const {
  // Stays 0 if there is no memory at the address, which step() can meet when it looks at the word
  // before an instruction.
  uint32_t value = 0;
  uc_mem_read(engine_, address, &value, sizeof value);
  return value;
}

std::string emulated_core::text(uint32_t address) const {
  std::string result;
  while (const uint8_t byte = read(address++, 1)[0]) result += static_cast<char>(byte);
  return result;
}

uint32_t emulated_core::get(int number) const {
  uint32_t value;
  uc_reg_read(engine_, unicorn_register(number), &value);
  return value;
}

void emulated_core::set(int number, uint32_t value) {
  uc_reg_write(engine_, unicorn_register(number), &value);
}

uint32_t emulated_core::cpsr() const {
  uint32_t value;
  uc_reg_read(engine_, UC_ARM_REG_CPSR, &value);
  // Unicorn's own mode is not HYP, so the mode bits are replaced by 0x1a, the code for HYP mode.
  return in_hyp_mode ? (value & ~0x1f) | 0x1a : value;
}

void emulated_core::run(uint32_t address) {
  steps_left_ = 50'000'000;
  const uc_err error = uc_emu_start(engine_, address, UINT32_MAX, 0, 0);
  // Comes before the check of `error`, because a hook's exception says more than Unicorn's result
  // after being stopped. failure_ is not cleared, so a core that has failed cannot be used again.
  if (failure_) std::rethrow_exception(failure_);
  if (error != UC_ERR_OK) throw std::runtime_error(uc_strerror(error) + (" near " + hex(get(pc))));
}

uint32_t emulated_core::call(uint32_t address, const std::vector<uint32_t>& arguments) {
  for (int i = 0; i < std::ssize(arguments); ++i) set(i, arguments[i]);
  set(lr, return_address);
  run(address);
  // Any other stop instruction or a branch to itself also ends run(), and that is not a return.
  if (get(pc) != return_address) throw std::runtime_error("stopped at " + hex(get(pc)));
  return get(0);
}

/// An exception must not pass through Unicorn's frames.
void emulated_core::guarded(const std::function<void()>& hook) {
  try {
    // Further hooks may still fire before the engine stops; they must not replace the first
    // failure.
    if (!failure_) hook();
  } catch (...) {
    failure_ = std::current_exception();
    uc_emu_stop(engine_);
  }
}

void emulated_core::access(uint32_t address, int size, bool is_write) const {
  // Wider accesses need only word alignment: 8 bytes at 0x1004 pass, 2 bytes at 0x1001 do not.
  if (address % std::min(size, 4) != 0) throw std::runtime_error("unaligned: " + hex(address));
  if (on_access) on_access(address, is_write);
}

void emulated_core::step(uint32_t address) {
  if (--steps_left_ == 0) throw std::runtime_error("still running at " + hex(address));
  if (on_instruction) on_instruction(address);

  const uint32_t instruction = word(address);
  if (instruction == stop_instruction || instruction == branch_to_itself) {
    uc_emu_stop(engine_);
  } else if (instruction == isb) {
    trace.emplace_back("isb");
  } else if ((instruction & 0x0f000f10) == 0x0e000f10) {
    // An instruction whose condition fails is still stepped over, so Unicorn does not execute any
    // access to coprocessor 15 itself.
    if (condition_holds(instruction)) play_coprocessor(address, instruction);
    set(pc, address + 4);
  } else if (play_hyp_mode(address, instruction)) {
    set(pc, address + 4);
  }
}

bool emulated_core::condition_holds(uint32_t instruction) const {
  switch (field(instruction, 28, 4)) {
    case 0x0: return cpsr() & zero_flag;
    case 0x1: return !(cpsr() & zero_flag);
    case 0xe: return true;
    default: throw std::runtime_error("a condition that is not played: " + hex(instruction));
  }
}

void emulated_core::play_coprocessor(uint32_t address, uint32_t instruction) {
  const std::string name = operation_name(instruction);
  const int operand = static_cast<int>(field(instruction, 12, 4));
  if (name.starts_with("4:") && !in_hyp_mode) throw std::runtime_error(name + " outside HYP mode");

  if (!(instruction & read_bit)) {
    // Stored before on_operation runs, so the callback sees the new state. The trace keeps the
    // value as written, including bits that do not stick.
    coprocessor[name] = get(operand) & ~read_as_zero[name];
    trace.push_back(name + "=" + hex(get(operand)));
    if (on_operation) on_operation(name, get(operand));
  } else if (name == test_and_clean) {
    // The cache is clean after every third pass.
    const uint32_t flags = (cpsr() & ~zero_flag) | (++dirty_passes_ % 3 == 0 ? zero_flag : 0);
    // The outcome is the zero flag alone, with no register written. A loop that waits for it runs
    // on after the first and second pass and ends after the third.
    uc_reg_write(engine_, UC_ARM_REG_CPSR, &flags);
    trace.push_back(name + "?");
  } else {
    set(operand, coprocessor[name]);
    // Without its read bit, an MRC equals the MCR for the same register and operand: 0xee110f10
    // behind 0xee010f10 counts as a read-back.
    if (word(address - 4) == (instruction & ~read_bit)) trace.push_back(name + "?");
  }
}

/// True when the instruction has been played and the next one is due.
bool emulated_core::play_hyp_mode(uint32_t address, uint32_t instruction) {
  // Played because Unicorn would report its own mode instead of HYP.
  if (in_hyp_mode && (instruction & 0xffff0fff) == 0xe10f0000) {  // MRS from the CPSR
    set(static_cast<int>(field(instruction, 12, 4)), cpsr());
    return true;
  }
  if (in_hyp_mode && (instruction & 0xfffffff0) == 0xe12ef300) {  // MSR to ELR_hyp
    elr_hyp_ = get(static_cast<int>(field(instruction, 0, 4)));
    return true;
  }
  if (in_hyp_mode && instruction == 0xe160006e) {  // ERET
    in_hyp_mode = false;
    set(pc, elr_hyp_);
  } else if (instruction == 0xe1400070) {  // HVC #0
    // ERET comes back to the instruction behind the HVC. The vector depends on the mode before the
    // call, 0x14 from outside HYP mode and 0x08 from within, so in_hyp_mode may change only after
    // it is chosen.
    elr_hyp_ = address + 4;
    set(pc, (coprocessor[hvbar] & ~0x1f) + (in_hyp_mode ? 0x08 : 0x14));
    in_hyp_mode = true;
  }
  // Either the pc has already been set by ERET or HVC, and adding 4 would spoil it, or the
  // instruction is left to Unicorn.
  return false;
}
