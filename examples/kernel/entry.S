@ A kernel that prints what it was given and powers the machine off. It runs at any address.

#include "boot/assembly.inc"

        .section .entry, "ax"

@ In: r0-r2 the boot registers.
function entry
        adr     r3, entry
        mov     sp, r3                          @ where the boot page directory was
        push    {r0-r3}
        mov     r0, sp
        mov     r1, r3
        b       report_and_power_off
end_function entry
