@ The smallest hypervisor. The image does its work in supervisor mode, and this keeps open the way
@ back to HYP mode for a kernel that was promised it. Nothing here uses a stack or data.

#include "boot/assembly.inc"

        .equ    call_set_vector_base, 0
        .equ    call_restart_in_hyp, 1
        .equ    bad_call, 0x0badca11

        .equ    hdcr_counter_count, 0x1f
        .equ    pfr1_gic_registers, 0xf << 28
        .equ    hsre_enable, 1 << 0
        .equ    hsre_enable_lower_modes, 1 << 3

        .section .start.hypervisor_stub, "ax"

        .balign hyp_vector_alignment
function hypervisor_stub_vectors
        b       .                               @ not used
        b       .                               @ undefined instruction
        b       .                               @ HVC in HYP mode
        b       .                               @ prefetch abort
        b       .                               @ data abort
        b       hypervisor_stub_call_handler    @ HVC from a lower mode
        b       .                               @ IRQ
        b       .                               @ FIQ
end_function hypervisor_stub_vectors

@ In: r0 the call, r1 its argument. Out: r0 the result.
function hypervisor_stub_call_handler
        cmp     r0, #call_restart_in_hyp
        bxeq    r1
        cmp     r0, #call_set_vector_base
        mcreq   HVBAR(r1)                       @ r0 is 0 already: success
        movwne  r0, #:lower16:bad_call
        movtne  r0, #:upper16:bad_call
        eret
end_function hypervisor_stub_call_handler

@ In HYP mode, installs the stub and makes HYP mode invisible to the lower modes; otherwise does
@ nothing. Clobbers r4 and r5 only, so it can run before the boot registers have been saved.
function install_hypervisor_stub
        test_hyp_mode cpsr, r4
        bxne    lr

        adr     r4, hypervisor_stub_vectors
        mcr     HVBAR(r4)

        @ No traps, no second stage, no HYP MMU or caches.
        mov     r5, #0
        mcr     HCR(r5)
        mcr     HCPTR(r5)
        mcr     HSTR(r5)
        mcr     HSCTLR(r5)
        mrc     HDCR(r4)
        and     r4, r4, #hdcr_counter_count
        mcr     HDCR(r4)

        @ A loader that ran in HYP mode need not have set supervisor mode up.
        mrc     SCTLR(r4)
        orr     r4, r4, #sctlr_cp15_barriers
        bic     r4, r4, #sctlr_it_disable | sctlr_setend_disable
        bic     r4, r4, #sctlr_write_xn | sctlr_unprivileged_write_xn
        mcr     SCTLR(r4)

        @ The lower modes read these in place of the real identification.
        mrc     MIDR(r4)
        mcr     VPIDR(r4)
        mrc     MPIDR(r4)
        mcr     VMPIDR(r4)

        @ Open the GIC's system registers, where they exist and a higher level allows it.
        mrc     ID_PFR1(r4)
        tst     r4, #pfr1_gic_registers
        bxeq    lr
        mrc     ICC_HSRE(r4)
        orr     r4, r4, #hsre_enable | hsre_enable_lower_modes
        mcr     ICC_HSRE(r4)
        isb
        mrc     ICC_HSRE(r4)
        tst     r4, #hsre_enable
        bxeq    lr
        mcr     ICH_HCR(r5)
        bx      lr
end_function install_hypervisor_stub

@ Called in HYP mode; returns in supervisor mode with IRQ, FIQ and aborts masked. Clobbers r0.
function leave_hyp_mode
        supervisor_psr r0
        orr     r0, r0, #psr_mask_abort
        msr     spsr_cxsf, r0
        msr     elr_hyp, lr
        eret
end_function leave_hyp_mode

.macro hypervisor_call name, number
function \name
        mov     r1, r0
        mov     r0, #\number
        hvc     #0
        bx      lr
end_function \name
.endm

@ In: r0 the new HVBAR. Out: r0 = 0. Clobbers r1.
hypervisor_call hvc_set_vector_base, call_set_vector_base

@ In: r0 where to go on, in HYP mode. Does not come back once the stub is installed.
hypervisor_call hvc_restart_in_hyp, call_restart_in_hyp
