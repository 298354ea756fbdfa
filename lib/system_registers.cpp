#include "lib/system_registers.h"

// Each read is volatile, or the compiler could move it out of the branch that guards it.
#define READ_REGISTER(instruction)         \
  uint32_t value;                          \
  asm volatile(instruction : "=r"(value)); \
  return value

uint32_t read_cpsr() { READ_REGISTER("mrs %0, cpsr"); }
uint32_t read_id_mmfr0() { READ_REGISTER("mrc p15, 0, %0, c0, c1, 4"); }
uint32_t read_sctlr() { READ_REGISTER("mrc p15, 0, %0, c1, c0, 0"); }
uint32_t read_hsctlr() { READ_REGISTER("mrc p15, 4, %0, c1, c0, 0"); }
