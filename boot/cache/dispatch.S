@ Cache and MMU handling differs by processor. turn_caches_on, turn_caches_off and
@ clean_flush_caches each look the processor up here and run one of its three methods.
@
@ No method uses a stack or data, so all of them work before the fix-up and in a moved image. They
@ keep r4-r7 and sp, and may change every other register.

#include "boot/cache/methods.inc"

        .section .start.cache_dispatch, "ax"

@ In: method_slot. The method gets r0, r1 and lr as they are, and processor_id.
function dispatch_cache_method
        mrc     MIDR(processor_id)
        adr     r12, processor_cache_table
1:      ldm     r12, {r2, r8}                   @ id_value, id_mask
        eor     r2, r2, processor_id
        tst     r2, r8
        addeq   pc, r12, method_slot
        add     r12, r12, #row_size
        b       1b
end_function dispatch_cache_method

.macro row id_value, id_mask, enable_method, disable_method, clean_flush_method
        .word   \id_value, \id_mask
        b       \enable_method
        b       \disable_method
        b       \clean_flush_method
.endm

@ The first row that matches counts. MIDR holds the implementer (bits 31:24), the variant (23:20),
@ the architecture (19:16), the part (15:4) and the revision (3:0).
function processor_cache_table
        @ By part.
        row     0x41000000, 0xff00f000, cache_nop,      cache_nop,      cache_nop
        row     0x41007000, 0xfff8fe00, cache_nop,      cache_nop,      cache_nop
        row     0x41807200, 0xffffff00, mmu_v4_enable,  mmu_v4_disable, cache_nop
        row     0x41007400, 0xff00ff00, mpu_v3_enable,  mpu_v3_disable, v3_clean_flush
        row     0x41009400, 0xff00ff00, mpu_v4_enable,  mpu_v4_disable, mpu_v4_clean_flush
        row     0x41069260, 0xff0ffff0, mmu_v4_enable,  mmu_v4_disable, v5tej_clean_flush
        row     0x00007000, 0x0000f000, cache_nop,      cache_nop,      cache_nop
        row     0x4401a100, 0xffffffe0, mmu_v4_enable,  mmu_v4_disable, v4_clean_flush
        row     0x6901b110, 0xfffffff0, mmu_v4_enable,  mmu_v4_disable, v4_clean_flush
        row     0x56056900, 0xffffff00, mmu_v4_enable,  mmu_v4_disable, v4_clean_flush
        row     0x56158000, 0xfffff000, mmu_v4_enable,  mmu_v4_disable, v5tej_clean_flush
        row     0x56050000, 0xff0f0000, mmu_v4_enable,  mmu_v4_disable, v5tej_clean_flush
        row     0x66015261, 0xff01fff1, part526_enable, mmu_v4_disable, part526_clean_flush

        @ By architecture: ARMv4T, ARMv5TE, ARMv5TEJ, ARMv6, and the CPUID scheme of ARMv7 on.
        row     0x00020000, 0x000f0000, mmu_v4_enable,  mmu_v4_disable, v4_clean_flush
        row     0x00050000, 0x000f0000, mmu_v4_enable,  mmu_v4_disable, v4_clean_flush
        row     0x00060000, 0x000f0000, mmu_v4_enable,  mmu_v4_disable, v5tej_clean_flush
        row     0x0007b000, 0x000ff000, mmu_v6_unaligned_enable, mmu_v4_disable, v6_clean_flush
        row     0x000f0000, 0x000f0000, v7_enable,      v7_disable,     v7_clean_flush

        @ Every other processor boots with its caches as the loader left them.
        row     0x00000000, 0x00000000, cache_nop,      cache_nop,      cache_nop
end_function processor_cache_table

function cache_nop
        bx      lr
end_function cache_nop
