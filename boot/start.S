@ The boot-loader road, and the tail that it shares with the UEFI road.

#include "boot/assembly.inc"

        .equ    angel_SWIreason_EnterSVC, 0x17
        .equ    semihosting_call, 0x123456
        .equ    ram_guess_mask, 0xf8000000      @ down to 128 MiB
        .equ    copy_block, 32
        .equ    one_mebibyte, 0x100000

@ A kernel that begins less than this above the BSS defers the caches: turning them on writes the
@ page directory just below the kernel, where this image may still lie. The distance is generous,
@ and its last few bytes have no meaning.
        .equ    cache_headroom, one_mebibyte + boot_page_directory_size - 8

        .section .start.road, "ax"

@ In: r1 machine type, r2 boot parameters; user, supervisor or HYP mode with the MMU off.
entry_cpu_mode .req kept                        @ later in the SPSR
function boot_start
        mrs     entry_cpu_mode, cpsr
        bl      install_hypervisor_stub
        mov     machine_type, r1
        mov     boot_parameters, r2

        @ Only a debug monitor can get us out of user mode.
        tst     entry_cpu_mode, #psr_mode_privileged
        bne     1f
        mov     r0, #angel_SWIreason_EnterSVC
        svc     #semihosting_call

        @ Into supervisor mode.
1:      supervisor_psr r0
        test_hyp_mode cpsr, r1
        msrne   cpsr_c, r0
        bleq    leave_hyp_mode
        msr     spsr_cxsf, entry_cpu_mode

        @ Choose the kernel's address.
        bl      use_decompressor_stack
        bl      bind_libfdt_guard
        adr     r0, boot_start
        and     r0, r0, #ram_guess_mask
        mov     r1, boot_parameters
        bl      choose_ram_base
        add     kernel_exec_address, r0, #kernel_text_offset

early_cache_test:
        adr     r0, early_cache_test
        ldr     r1, distance_of_cache_headroom
        subs    r0, kernel_exec_address, r0     @ is the kernel above us,
        cmphi   r1, r0                          @ and within the headroom?
        orrhi   kernel_exec_address, kernel_exec_address, #caches_deferred
        blls    turn_caches_on
end_function boot_start

@ Moves the image unless the kernel can be unpacked where things stand. A moved image starts here.
function recheck_placement
        bl      use_decompressor_stack
        bl      find_kernel_bounds

        @ Is there room for the heap and the page directory between our stack and the kernel?
        subs    r2, r0, sp
        cmphs   r2, #decompressor_heap_size + boot_page_directory_size
        bhs     fixup_and_decompress

        @ Or does the kernel end below all that has yet to run?
        adr     r2, fixup_and_decompress
        cmp     r1, r2
        bls     fixup_and_decompress
end_function recheck_placement

@ Copies the image from recheck_placement on to just above the kernel's end, and goes on there. The
@ copy may overwrite most of this image; the linker script checks that it spares what runs meanwhile.
@ In: r1 the kernel's end.
source      .req kept
destination .req r8
function relocate
        add     destination, r1, #relocation_margin
        bic     destination, destination, #relocation_alignment - 1
        adr     source, recheck_placement
        bic     source, source, #copy_block - 1

        @ The kernel will overwrite this image's hypervisor stub, so HYP mode moves to the copy's.
        load_address r0, hypervisor_stub_vectors
        sub     r0, r0, source
        add     r0, r0, destination
        test_hyp_mode spsr, r1
        bleq    hvc_set_vector_base

        @ From the top down, since the destination is the higher of two areas that may overlap.
        adr     r0, distance_to_stack_top
        ldr     r1, distance_to_file_end
        add     r0, r0, r1
        add     r0, r0, #copy_block - 1
        bic     r0, r0, #copy_block - 1
        sub     r1, r0, source
        add     r1, r1, destination
1:      ldmdb   r0!, {r2, r3, r8-r12, lr}       @ every free register, destination too
        stmdb   r1!, {r2, r3, r8-r12, lr}
        cmp     r0, source
        bhi     1b

relocation_offset .req kept
        sub     relocation_offset, r1, r0       @ the two have come down to destination and source
        mov     r0, r1
        add     r1, sp, relocation_offset
        bl      clean_flush_caches
        adr     r0, recheck_placement
        add     pc, r0, relocation_offset
end_function relocate

@ The tail of both roads. The kernel may overwrite everything below this point.
@ In: the state registers; sp at the top of decompressor_stack; entry_cpu_mode in the SPSR.
load_offset .req r0
bss_next    .req r2
bss_limit   .req r3
got_next    .req r8
got_limit   .req r9
function fixup_and_decompress
        adr     r0, startup_link_table
        ldm     r0, {r1, bss_next, bss_limit, got_next, got_limit}
        subs    load_offset, r0, r1
        beq     2f
    .irp address, bss_next, bss_limit, got_next, got_limit
        add     \address, \address, load_offset
    .endr
1:      ldr     r1, [got_next]
        add     r1, r1, load_offset
        str     r1, [got_next], #4
        cmp     got_next, got_limit
        blo     1b
        bl      bind_libfdt_guard               @ its word held a run address already

        @ Clear the BSS. The last step may spill into the bottom of the stack, which is empty.
2:      mov     r8, #0
        mov     r9, #0
        mov     r10, #0
        mov     r11, #0
3:      stm     bss_next!, {r8-r11}
        cmp     bss_next, bss_limit
        blo     3b

        tst     kernel_exec_address, #caches_deferred
        bic     kernel_exec_address, kernel_exec_address, #caches_deferred
        blne    turn_caches_on

        mov     r0, kernel_exec_address
        mov     r1, sp                          @ decompressor_heap
        add     r2, sp, #decompressor_heap_size
        mov     r3, machine_type
        bl      run_kernel_decompression

        bl      find_kernel_bounds
        bl      clean_flush_caches
        bl      turn_caches_off

        test_hyp_mode spsr, r0
        bne     jump_to_kernel

        @ Only an exception leads back to HYP mode. If we never left it, the first call is that one.
        load_address r0, hyp_kernel_entry_vectors
        bl      hvc_set_vector_base
        hvc     #0
        b       .
end_function fixup_and_decompress

@ Empties the stack. Clobbers r0, r1.
function use_decompressor_stack
        adr     r0, distance_to_stack_top
        ldr     r1, [r0]
        add     sp, r0, r1
        bx      lr
end_function use_decompressor_stack

@ Out: r0, r1 the start and end of the unpacked kernel. Clobbers r2, r3.
function find_kernel_bounds
        adr     r2, distance_to_payload_size
        ldr     r3, [r2]
        add     r2, r2, r3
        bic     r0, kernel_exec_address, #caches_deferred
        mov     r1, r0
    .irp byte, 0, 1, 2, 3                       @ the word may be unaligned
        ldrb    r3, [r2, #\byte]
        add     r1, r1, r3, lsl #8 * \byte
    .endr
        bx      lr
end_function find_kernel_bounds

        .global startup_link_table, startup_link_table_end
startup_link_table:
        .word   startup_link_table              @ five link addresses
        .word   bss_start
        .word   bss_end
        .word   got_start
        .word   got_end
distance_to_stack_top:                          @ four distances, right wherever the image runs
        .word   decompressor_stack_top - distance_to_stack_top
distance_to_file_end:
        .word   file_end - distance_to_stack_top
distance_of_cache_headroom:
        .word   bss_end + cache_headroom - early_cache_test
distance_to_payload_size:
        .word   payload_size_word - distance_to_payload_size
startup_link_table_end:
