@ Turning the MMU and the data cache off. The instruction cache stays as it is.

#include "boot/cache/methods.inc"

        .section .start.cache_disable, "ax"

@ No method writes dirty lines back: call clean_flush_caches first.
function turn_caches_off
        mov     method_slot, #disable_slot
        b       dispatch_cache_method
end_function turn_caches_off

@ Leaves r0 = 0, for the invalidations that follow.
.macro switch_off sctlr_bits
        mrc     SCTLR(r0)
        bic     r0, r0, #\sctlr_bits
        mcr     SCTLR(r0)
        mov     r0, #0
.endm

function mpu_v3_disable
        switch_off sctlr_mmu_cache_buffer
        mcr     V3_CIALL(r0)
        bx      lr
end_function mpu_v3_disable

function mpu_v4_disable
        switch_off sctlr_mmu_cache_buffer
        mcr     CP15DSB(r0)
        mcr     DCIALL(r0)
        mcr     ICIALLU(r0)
        bx      lr
end_function mpu_v4_disable

function mmu_v4_disable
        switch_off sctlr_mmu_cache_buffer
        mcr     IDCIALL(r0)
        mcr     TLBIALL(r0)
        bx      lr
end_function mmu_v4_disable

function v7_disable
        switch_off (sctlr_mmu | sctlr_data_cache)
        mcr     TLBIALL(r0)
        mcr     BPIALL(r0)
        mcr     CP15DSB(r0)
        mcr     CP15ISB(r0)
        bx      lr
end_function v7_disable
