// The processor's own registers, read from C++.
#pragma once

#include <cstdint>

uint32_t read_cpsr();
uint32_t read_id_mmfr0();
uint32_t read_sctlr();

/// An undefined instruction outside HYP mode.
uint32_t read_hsctlr();
