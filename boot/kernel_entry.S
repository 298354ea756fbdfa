@ The last instructions of the image.

#include "boot/assembly.inc"

        .section .start.kernel_entry, "ax"

@ Turns an HVC into the kernel's entry in HYP mode. Anything else stops the processor.
        .balign hyp_vector_alignment
function hyp_kernel_entry_vectors
        b       .                               @ not used
        b       .                               @ undefined instruction
        b       leave_hyp_mmu_and_jump          @ HVC in HYP mode
        b       .                               @ prefetch abort
        b       .                               @ data abort
        b       jump_to_kernel                  @ HVC from a lower mode
        b       .                               @ IRQ
        b       .                               @ FIQ
end_function hyp_kernel_entry_vectors

@ Enters the kernel in the current mode.
function jump_to_kernel
        mov     r0, #0
        mov     r1, machine_type
        mov     r2, boot_parameters
        bx      kernel_exec_address
end_function jump_to_kernel

@ The same, for UEFI firmware that ran us in HYP mode under a translation of its own.
function leave_hyp_mmu_and_jump
        mrc     HSCTLR(r0)
        bic     r0, r0, #sctlr_mmu | sctlr_data_cache
        mcr     HSCTLR(r0)
        isb
        b       jump_to_kernel
end_function leave_hyp_mmu_and_jump
