// The processor's own registers, read from C++.
#pragma once

#include <cstdint>

#include "include/processor.h"

uint32_t read_cpsr();
uint32_t read_id_mmfr0();
uint32_t read_sctlr();

/// An undefined instruction outside HYP mode.
uint32_t read_hsctlr();

constexpr bool is_hyp_mode(uint32_t cpsr) { return (cpsr & psr_mode_mask) == psr_mode_hyp; }

/// The control register that governs the mode in `cpsr`, which must be the current one.
inline uint32_t read_control_register(uint32_t cpsr) {
  return is_hyp_mode(cpsr) ? read_hsctlr() : read_sctlr();
}
