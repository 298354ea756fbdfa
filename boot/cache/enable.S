@ Turning the caches on. A data cache works only under an MMU or a protection unit, so these come
@ on too, with every address mapped to itself.

#include "boot/cache/methods.inc"

@ A section descriptor of the short format.
        .equ    section_shift, 20
        .equ    section_size, 1 << section_shift
        .equ    section_type, 2
        .equ    section_bufferable, 1 << 2
        .equ    section_cacheable, 1 << 3
        .equ    section_bit_4, 1 << 4           @ must be set before ARMv7, then execute-never
        .equ    section_full_access, 3 << 10
        .equ    uncached_section, section_type | section_bit_4 | section_full_access
        .equ    v7_section_flags, section_type | section_bufferable | section_cacheable
        .equ    v4_section_flags, v7_section_flags | section_bit_4

        .equ    directory_alignment_bits, 14
        .equ    window_alignment_bits, 18
        .equ    window_size, 0x10000000
        .equ    cache_line_size, 32

        .equ    dacr_all_manager, 0xffffffff
        .equ    dacr_domain_0_client, 0xfffffffd
        .equ    ttbcr_split, 7
        .equ    ttbcr_no_walk, 1 << 4
        .equ    ttbcr_long_descriptors, 1 << 31

        .equ    region_all_memory, 0x3f         @ enabled, 4 GiB from 0
        .equ    region_7, 1 << 7
        .equ    region_7_full_access, 3 << 14

boot_page_directory .req r3
return_address      .req r12                    @ of a method that makes calls

        .section .start.cache_enable, "ax"

@ In: kernel_exec_address, without caches_deferred.
function turn_caches_on
        mov     method_slot, #enable_slot
        b       dispatch_cache_method
end_function turn_caches_on

@ Writes the page directory below the kernel. Only a window that begins there, and the running code,
@ are cacheable: the rest may be devices. The data cache is still off, so nothing needs cleaning.
@ In: r0 section_flags. Out: boot_page_directory. Clobbers r0-r2, r8, r9.
section_flags .req r0
base          .req r1
window        .req r2
function build_boot_page_table
        sub     boot_page_directory, kernel_exec_address, #boot_page_directory_size
        bfc     boot_page_directory, #0, #directory_alignment_bits
        mov     window, boot_page_directory
        bfc     window, #0, #window_alignment_bits
        orr     section_flags, section_flags, #section_full_access
        movw    r8, #uncached_section

        mov     base, #0
1:      subs    r9, base, window                @ a distance, since the window's end may pass 4 GiB
        movlo   r9, #window_size
        cmp     r9, #window_size
        orrlo   r9, base, section_flags
        orrhs   r9, base, r8
        str     r9, [boot_page_directory, base, lsr #section_shift - 2]
        adds    base, base, #section_size
        bcc     1b

        @ Two sections, counted from the lowest code that runs with the MMU on. Counting from this
        @ routine would leave its caller execute-never if a section boundary fell between the two.
        load_address base, recheck_placement
        bfc     base, #0, #section_shift
        orr     r9, base, section_flags
        str     r9, [boot_page_directory, base, lsr #section_shift - 2]
        adds    base, base, #section_size
        orrcc   r9, base, section_flags
        strcc   r9, [boot_page_directory, base, lsr #section_shift - 2]
        bx      lr
end_function build_boot_page_table

@ In: r0 the value for SCTLR, boot_page_directory. Clobbers r0, r1.
function enable_mmu_common
        orr     r0, r0, #sctlr_mmu_cache_buffer
        mcr     TTBR0(boot_page_directory)
        mov     r1, #dacr_all_manager
        mcr     DACR(r1)
        b       1f

        @ One cache line, so that no fetch falls between the switch and the return.
        .balign cache_line_size
1:      mcr     SCTLR(r0)
        mrc     SCTLR(r0)
        sub     pc, lr, r0, lsr #32             @ to lr, but not before the read has finished
end_function enable_mmu_common

function mmu_v6_unaligned_enable
        mrc     SCTLR(r0)
        bic     r0, r0, #sctlr_alignment_check
        orr     r0, r0, #sctlr_unaligned_model
        mcr     SCTLR(r0)
        b       mmu_v4_enable
end_function mmu_v6_unaligned_enable

function mmu_v4_enable
        mov     return_address, lr
        mov     section_flags, #v4_section_flags
        bl      build_boot_page_table
        mov     r2, #0
        mcr     CP15DSB(r2)
        mcr     TLBIALL(r2)
        mrc     SCTLR(r0)
        orr     r0, r0, #sctlr_32_bit_program | sctlr_32_bit_data
        orr     r0, r0, #sctlr_instruction_cache | sctlr_round_robin
        bl      enable_mmu_common
        mcr     TLBIALL(r2)
        bx      return_address
end_function mmu_v4_enable

function part526_enable
        mov     return_address, lr
        mov     section_flags, #v4_section_flags
        bl      build_boot_page_table
        mov     r2, #0
        mcr     IDCIALL(r2)
        mcr     CP15DSB(r2)
        mcr     TLBIALL(r2)
        mrc     SCTLR(r0)
        orr     r0, r0, #sctlr_instruction_cache
        bl      enable_mmu_common
        mcr     TLBIALL(r2)
        bx      return_address
end_function part526_enable

@ A core of this scheme may have a protection unit in place of a VMSA; it gets the caches alone.
vmsa .req r10
function v7_enable
        mov     return_address, lr
        allow_cp15_barriers r0
        mrc     ID_MMFR0(vmsa)
        ands    vmsa, vmsa, #mmfr0_vmsa_mask
        movne   section_flags, #v7_section_flags
        blne    build_boot_page_table

        mov     r2, #0
        cmp     vmsa, #0
        mcr     CP15DSB(r2)
        mcrne   TLBIALL(r2)
        mrc     SCTLR(r0)
        bic     r0, r0, #sctlr_tex_remap
        bic     r0, r0, #sctlr_alignment_check
        orr     r0, r0, #sctlr_data_cache | sctlr_write_buffer
        orr     r0, r0, #sctlr_32_bit_program | sctlr_cp15_barriers
        orr     r0, r0, #sctlr_instruction_cache | sctlr_round_robin
        orr     r0, r0, #sctlr_unaligned_model
        beq     1f

        orr     r0, r0, #sctlr_mmu
        mcr     TTBR0(boot_page_directory)
        mov     r1, #dacr_domain_0_client       @ so that execute-never keeps prefetches off devices
        mcr     DACR(r1)
        mrc     TTBCR(r1)
        bic     r1, r1, #ttbcr_long_descriptors
        bic     r1, r1, #ttbcr_no_walk | ttbcr_split
        mcr     TTBCR(r1)

1:      mcr     CP15ISB(r2)
        mcr     SCTLR(r0)
        mrc     SCTLR(r0)
        mcr     CP15ISB(r2)
        bx      return_address
end_function v7_enable

function mpu_v4_enable
        mov     r0, #region_all_memory
        mcr     MPU_D_REGION_7(r0)
        mcr     MPU_I_REGION_7(r0)
        mov     r0, #region_7
        mcr     MPU_D_CACHEABLE(r0)
        mcr     MPU_I_CACHEABLE(r0)
        mcr     MPU_BUFFERABLE(r0)
        mov     r0, #region_7_full_access
        mcr     MPU_I_ACCESS(r0)
        mcr     MPU_D_ACCESS(r0)

        mov     r2, #0
        mcr     CP15DSB(r2)
        mcr     ICIALLU(r2)
        mcr     DCIALL(r2)
        mrc     SCTLR(r0)
        orr     r0, r0, #sctlr_mmu_cache_buffer | sctlr_32_bit_data
        orr     r0, r0, #sctlr_instruction_cache
        mcr     SCTLR(r0)
        mcr     ICIALLU(r2)
        mcr     DCIALL(r2)
        bx      lr
end_function mpu_v4_enable

function mpu_v3_enable
        mov     r0, #region_all_memory
        mcr     MPU_D_REGION_7(r0)
        mov     r0, #region_7
        mcr     MPU_D_CACHEABLE(r0)
        mcr     MPU_BUFFERABLE(r0)
        mov     r0, #region_7_full_access
        mcr     MPU_D_ACCESS(r0)

        mov     r2, #0
        mcr     V3_CIALL(r2)
        mrc     SCTLR(r0)
        orr     r0, r0, #sctlr_mmu_cache_buffer
        mcr     SCTLR(r0)
        mcr     V3_CIALL(r2)
        bx      lr
end_function mpu_v3_enable
