@ Starts the benchmark, and takes it through a boot and back.

#include "boot/assembly.inc"

        .section .entry, "ax"

@ bench/run puts its settings just below this program, and the stack lies below them.
        .global settings_size
        .equ    settings_size, 0x100
function entry
        adr     r0, entry
        sub     r0, r0, #settings_size
        mov     sp, r0
        b       run_benchmark
end_function entry

@ Boots the image. The payload begins with "bx r1", so the machine type is the way back.
@ In: r0 the image, r1 the boot parameters.
function boot_and_return
        push    {r4-r11, lr}
        str     sp, saved_stack_pointer
        mov     r3, r0
        mov     r2, r1
        adr     r1, 1f
        bx      r3
1:      ldr     sp, saved_stack_pointer
        pop     {r4-r11, pc}
end_function boot_and_return

saved_stack_pointer:
        .word   0
