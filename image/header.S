@ The first page of the file. To a boot loader it is code that branches to boot_start, with a few
@ words to read; to UEFI firmware it is the DOS and PE headers of an application.

#include "boot/assembly.inc"

        .equ    boot_image_magic, 0x016f2818
        .equ    endianness_word, 0x04030201
        .equ    extension_table_magic, 0x45454545

        .equ    IMAGE_FILE_MACHINE_ARMTHUMB_MIXED, 0x01c2
        .equ    IMAGE_FILE_EXECUTABLE_IMAGE, 0x0002
        .equ    IMAGE_FILE_LINE_NUMS_STRIPPED, 0x0004
        .equ    IMAGE_FILE_32BIT_MACHINE, 0x0100
        .equ    IMAGE_FILE_DEBUG_STRIPPED, 0x0200
        .equ    IMAGE_NT_OPTIONAL_HDR32_MAGIC, 0x010b
        .equ    IMAGE_SUBSYSTEM_EFI_APPLICATION, 10
        .equ    IMAGE_SCN_CNT_CODE, 0x00000020
        .equ    IMAGE_SCN_CNT_INITIALIZED_DATA, 0x00000040
        .equ    IMAGE_SCN_MEM_EXECUTE, 0x20000000
        .equ    IMAGE_SCN_MEM_READ, 0x40000000
        .equ    IMAGE_SCN_MEM_WRITE, 0x80000000
        .equ    section_count, 2
        .equ    data_directory_count, 6

        .section .header, "ax"

        .global boot_image_header
boot_image_header:
        eor     r5, r5, #0x4d000                @ its first two bytes are "MZ"
        eor     r5, r5, #0x4d000                @ and this undoes it
    .rept 6
        mov     r0, r0
    .endr
        b       boot_start

        .word   boot_image_magic
        .word   boot_image_header
        .word   file_end
        .word   endianness_word
        .word   extension_table_magic
        .word   extension_table
        .word   pe_header - boot_image_header   @ the last field of a DOS header

pe_header:
        .ascii  "PE\0\0"
        .short  IMAGE_FILE_MACHINE_ARMTHUMB_MIXED
        .short  section_count
        .word   0, 0, 0                         @ no time stamp, no symbols
        .short  section_table - optional_header
        .short  IMAGE_FILE_EXECUTABLE_IMAGE | IMAGE_FILE_LINE_NUMS_STRIPPED | \
                IMAGE_FILE_32BIT_MACHINE | IMAGE_FILE_DEBUG_STRIPPED

optional_header:
        .short  IMAGE_NT_OPTIONAL_HDR32_MAGIC
        .byte   2, 20                           @ linker version
        .word   pe_text_size                    @ SizeOfCode
        .word   pe_data_size                    @ SizeOfInitializedData
        .word   0                               @ SizeOfUninitializedData
        .word   uefi_image_entry                @ AddressOfEntryPoint
        .word   text_start                      @ BaseOfCode
        .word   data_start                      @ BaseOfData
        .word   0                               @ ImageBase
        .word   pe_section_alignment
        .word   pe_file_alignment
        .short  0, 0                            @ operating-system version
        .short  3, 0                            @ image version
        .short  0, 0                            @ subsystem version
        .word   0                               @ Win32VersionValue
        .word   pe_image_size                   @ SizeOfImage
        .word   text_start                      @ SizeOfHeaders
        .word   0                               @ CheckSum
        .short  IMAGE_SUBSYSTEM_EFI_APPLICATION
        .short  0                               @ DllCharacteristics
        .word   0, 0, 0, 0                      @ stack and heap, reserved and committed
        .word   0                               @ LoaderFlags
        .word   data_directory_count
        .fill   data_directory_count, 8, 0      @ no imports, resources, signature or relocations

@ File offsets and virtual addresses are the same numbers.
.macro pe_section name, start, virtual_size, file_size, characteristics
        .ascii  "\name"
        .balign 8, 0
        .word   \virtual_size, \start
        .word   \file_size, \start
        .word   0, 0, 0                         @ no relocations, no line numbers
        .word   \characteristics
.endm

section_table:
        pe_section .text, text_start, pe_text_size, pe_text_size, \
                (IMAGE_SCN_CNT_CODE | IMAGE_SCN_MEM_EXECUTE | IMAGE_SCN_MEM_READ)
        pe_section .data, data_start, pe_data_size, pe_file_alignment, \
                (IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_READ | IMAGE_SCN_MEM_WRITE)
        nop
        nop

@ Tells an outside loader how much memory the boot will need. Each entry is its length in words, a
@ tag and the values; a length of 0 ends the list.
        .section .extension_table, "a"
        .balign 4
        .global extension_table, kernel_bss_size, extension_table_end
extension_table:
        .word   (1f - extension_table) / 4
        .ascii  "KLSZ"
        .word   payload_size_word
kernel_bss_size:
        .word   given_kernel_bss_size
        .word   kernel_text_offset
        .word   decompressor_heap_size
1:      .word   0
extension_table_end:
