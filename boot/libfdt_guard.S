@ See libfdt_guard.h. In assembly, since C++ cannot name a word of the global offset table.

#include "boot/assembly.inc"

        .text

@ Clobbers r0, r1. No stack.
function bind_libfdt_guard
        adr     r0, distance_to_got_word
        ldr     r1, [r0]
        add     r1, r0, r1
        adr     r0, __stack_chk_guard
        str     r0, [r1]
        bx      lr
end_function bind_libfdt_guard

distance_to_got_word:
        .word   __stack_chk_guard(GOT_PREL)

@ There is no entropy this early. A string that overruns its buffer cannot reproduce these bytes.
        .global __stack_chk_guard
__stack_chk_guard:
        .byte   0, '\r', '\n', 0xff
