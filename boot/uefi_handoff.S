@ From the state that UEFI firmware leaves to the state that fixup_and_decompress expects.

#include "boot/assembly.inc"

        .section .start.uefi_handoff, "ax"

@ In: r0 the kernel's address, r1 the device tree, r2 its size. Never returns.
tree_end .req kept
function uefi_handoff_entry
        mov     kernel_exec_address, r0
        mov     boot_parameters, r1
        add     tree_end, r1, r2

        @ The cache methods allow their barriers in SCTLR, but in HYP mode HSCTLR governs them. Only
        @ this road runs the methods in that mode.
        test_hyp_mode cpsr, r0
        bne     1f
        mrc     HSCTLR(r0)
        orr     r0, r0, #sctlr_cp15_barriers
        mcr     HSCTLR(r0)
        isb

        @ The methods that turn the caches off and the kernel's entry must be in memory by then. For
        @ the rest of the code we rely on the firmware's loader.
1:      load_address r0, dispatch_cache_method
        adr     r1, uefi_handoff_end
        bl      clean_flush_caches

        mrs     r0, cpsr
        msr     spsr_cxsf, r0                   @ entry_cpu_mode
        test_hyp_mode cpsr, r0
        bne     .Lnot_hyp
        mrc     HSCTLR(r0)
        tst     r0, #sctlr_mmu
        beq     .Lhyp_mmu_off

        @ HYP mode with the MMU on: stay, and unpack under the firmware's translation.
        bic     r0, r0, #sctlr_thumb_exceptions
        mcr     HSCTLR(r0)
        load_address r0, hyp_kernel_entry_vectors
        mcr     HVBAR(r0)
        isb
        b       .Ljoin_tail

        @ The boot page table serves the lower modes only, so do as the boot-loader road does.
.Lhyp_mmu_off:
        mov     r0, kernel_exec_address
        bl      install_hypervisor_stub
        orr     kernel_exec_address, r0, #caches_deferred
        bl      leave_hyp_mode
        mov     r0, #psr_mode_hyp
        msr     spsr_cxsf, r0                   @ entry_cpu_mode, in supervisor mode's own SPSR
        b       .Ljoin_tail

.Lnot_hyp:
        mrc     SCTLR(r0)
        tst     r0, #sctlr_mmu
        orreq   kernel_exec_address, kernel_exec_address, #caches_deferred

.Ljoin_tail:
        mov     r0, boot_parameters
        mov     r1, tree_end
        bl      clean_flush_caches
        bl      use_decompressor_stack
        mvn     machine_type, #0
        b       fixup_and_decompress
end_function uefi_handoff_entry

        .global uefi_handoff_end
uefi_handoff_end:
