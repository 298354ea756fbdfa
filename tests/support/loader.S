@ A boot loader for the tests. Five words follow it: r0, r1, r2, where to jump, and whether to do so
@ in user mode. In that case it is also the semihosting monitor.

#include "boot/assembly.inc"

#define VBAR(r) p15, 0, r, c12, c0, 0

        .section .entry, "ax"

@ These are its exception vectors too.
function entry
        b       1f
        b       .
        b       enter_supervisor_mode

1:      adr     r5, arguments
        ldm     r5, {r0-r4}
        cmp     r4, #0
        bne     2f
        cpsie   if                              @ so that the image is seen to mask them
        bx      r3

2:      adr     r5, entry
        mcr     VBAR(r5)
        msr     cpsr_c, #psr_mode_user
        bx      r3
end_function entry

enter_supervisor_mode:
        ldr     r12, [lr, #-4]
        ldr     r3, semihosting_call
        cmp     r12, r3
        cmpeq   r0, #0x17
        bxeq    lr
        b       .

semihosting_call:
        svc     #0x123456

arguments:
