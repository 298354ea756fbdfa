@ Writing the data cache back and invalidating the instruction cache, so that new code can run.
@ While caches_deferred is set the data cache is off, and the methods leave it alone.

#include "boot/cache/methods.inc"

        .equ    mmfr1_harvard_cache, 0xf << 16  @ not 0: one operation cleans the whole cache

@ The data cache in CTR: each field's position and width, and what it shifts left.
        .equ    ctr_v4_size_at, 18
        .equ    ctr_v4_size_bits, 3
        .equ    ctr_v4_size_unit, 512
        .equ    ctr_v4_half_again, 1 << 14      @ the cache is half as large again
        .equ    ctr_v4_line_at, 12
        .equ    ctr_v4_line_bits, 2
        .equ    ctr_v4_line_unit, 8
        .equ    ctr_v7_line_at, 16
        .equ    ctr_v7_line_bits, 4
        .equ    ctr_v7_line_unit, 4

        .section .start.cache_clean, "ax"

@ In: r0, r1 the start and end of what must reach memory. Most methods clean everything.
function clean_flush_caches
        mov     method_slot, #clean_flush_slot
        b       dispatch_cache_method
end_function clean_flush_caches

@ Leaves r0 = 0, for the operations that follow.
.macro return_if_deferred
        tst     kernel_exec_address, #caches_deferred
        bxne    lr
        mov     r0, #0
.endm

@ Decodes a field of the CTR value in r3, which it keeps. Clobbers r10.
.macro decode_ctr result, field
        ubfx    r10, r3, #\field\()_at, #\field\()_bits
        mov     \result, #\field\()_unit
        lsl     \result, \result, r10
.endm

function v3_clean_flush
        return_if_deferred
        mcr     V3_CIALL(r0)
        bx      lr
end_function v3_clean_flush

        .equ    last_segment, 7
        .equ    segment_shift, 5
        .equ    last_index, 63
        .equ    index_shift, 26
function mpu_v4_clean_flush
        return_if_deferred
        mov     r1, #last_segment << segment_shift
1:      orr     r2, r1, #last_index << index_shift
2:      mcr     DCCISW(r2)
        subs    r2, r2, #1 << index_shift
        bhs     2b
        subs    r1, r1, #1 << segment_shift
        bhs     1b
        mcr     ICIALLU(r0)
        mcr     CP15DSB(r0)
        bx      lr
end_function mpu_v4_clean_flush

@ With no operation that cleans, push the dirty lines out by reading twice the cache's size.
        .equ    largest_v4_cache, 0x8000
        .equ    usual_v4_line, 32
        .equ    longest_v4_line, 64
size   .req r1
stride .req r2
function v4_clean_flush
        return_if_deferred
        mov     size, #largest_v4_cache
        mov     stride, #usual_v4_line
        mrc     CTR(r3)
        cmp     r3, processor_id                @ the answer of a processor that has no CTR
        beq     1f
        decode_ctr stride, ctr_v4_line
        decode_ctr size, ctr_v4_size
        tst     r3, #ctr_v4_half_again
        addne   size, size, size, lsr #1

1:      add     size, size, size
        bic     r3, pc, #longest_v4_line - 1    @ our own code is sure to be cacheable
2:      ldr     r8, [r3], stride
        subs    size, size, stride
        bhi     2b
        mcr     ICIALLU(r0)
        mcr     DCIALL(r0)
        mcr     CP15DSB(r0)
        bx      lr
end_function v4_clean_flush

function v5tej_clean_flush
        return_if_deferred
1:      mrc     DCTCI(APSR_nzcv)
        bne     1b
        mcr     ICIALLU(r0)
        mcr     CP15DSB(r0)
        bx      lr
end_function v5tej_clean_flush

function part526_clean_flush
        return_if_deferred
        mcr     DCCIALL(r0)
        mcr     ICIALLU(r0)
        mcr     CP15DSB(r0)
        bx      lr
end_function part526_clean_flush

function v6_clean_flush
        mov     r0, #0
        tst     kernel_exec_address, #caches_deferred
        mcreq   DCCIALL(r0)
        mcr     ICIALLU(r0)
        mcreq   UCCIALL(r0)
        mcr     CP15DSB(r0)
        bx      lr
end_function v6_clean_flush

line_size .req r2
zero      .req r8
function v7_clean_flush
        allow_cp15_barriers r2
        mov     zero, #0
        tst     kernel_exec_address, #caches_deferred
        bne     2f
        mrc     ID_MMFR1(r2)
        tst     r2, #mmfr1_harvard_cache
        mcrne   DCCIALL(zero)
        bne     2f

        mrc     CTR(r3)
        decode_ctr line_size, ctr_v7_line
        sub     r3, line_size, #1
        bic     r0, r0, r3                      @ the first line
        sub     r1, r1, #1
        bic     r1, r1, r3                      @ the last
        cmp     r0, r1
        bhi     2f
1:      mcr     DCCIMVAC(r0)
        cmp     r0, r1                          @ before the step, which may pass 4 GiB
        add     r0, r0, line_size
        blo     1b

2:      mcr     CP15DSB(zero)
        mcr     ICIALLU(zero)
        mcr     CP15DSB(zero)
        mcr     CP15ISB(zero)
        bx      lr
end_function v7_clean_flush
