// The fields of the processor's status and control registers, for C++ and assembly alike.
#pragma once

#include "include/layout.h"

// CPSR and SPSR
SHARED_CONSTANT(psr_mode_mask, 0x1f);
SHARED_CONSTANT(psr_mode_privileged, 0x03);  // both bits are clear in user mode only
SHARED_CONSTANT(psr_mode_user, 0x10);
SHARED_CONSTANT(psr_mode_supervisor, 0x13);
SHARED_CONSTANT(psr_mode_hyp, 0x1a);
SHARED_CONSTANT(psr_mask_fiq, 1 << 6);
SHARED_CONSTANT(psr_mask_irq, 1 << 7);
SHARED_CONSTANT(psr_mask_abort, 1 << 8);

// SCTLR and HSCTLR
SHARED_CONSTANT(sctlr_mmu, 1 << 0);  // or the protection unit
SHARED_CONSTANT(sctlr_alignment_check, 1 << 1);
SHARED_CONSTANT(sctlr_data_cache, 1 << 2);
SHARED_CONSTANT(sctlr_write_buffer, 1 << 3);
SHARED_CONSTANT(sctlr_32_bit_program, 1 << 4);
SHARED_CONSTANT(sctlr_32_bit_data, 1 << 5);    // before ARMv7
SHARED_CONSTANT(sctlr_cp15_barriers, 1 << 5);  // since ARMv7
SHARED_CONSTANT(sctlr_it_disable, 1 << 7);
SHARED_CONSTANT(sctlr_setend_disable, 1 << 8);
SHARED_CONSTANT(sctlr_instruction_cache, 1 << 12);
SHARED_CONSTANT(sctlr_round_robin, 1 << 14);
SHARED_CONSTANT(sctlr_write_xn, 1 << 19);
SHARED_CONSTANT(sctlr_unprivileged_write_xn, 1 << 20);
SHARED_CONSTANT(sctlr_unaligned_model, 1 << 22);
SHARED_CONSTANT(sctlr_tex_remap, 1 << 28);
SHARED_CONSTANT(sctlr_thumb_exceptions, 1 << 30);

// ID_MMFR0
SHARED_CONSTANT(mmfr0_vmsa_mask, 0xf);
