/*
 * The image is linked at 0, so link addresses, file offsets and PE addresses are the same numbers.
 * scripts/wrap-kernel supplies the payload and given_kernel_bss_size.
 */

#include "include/layout.h"

ENTRY(boot_image_header)

SECTIONS {
  .header 0 : {
    KEEP(*(.header))
    . = ALIGN(pe_section_alignment);
  } =0

  .text : {
    text_start = .;
    KEEP(*(.start.road))

    /* uefi_handoff_entry cleans this stretch from the caches. */
    KEEP(*(.start.cache_dispatch))
    KEEP(*(.start.cache_disable))
    KEEP(*(.start.cache_clean))
    relocation_code_end = .;
    KEEP(*(.start.kernel_entry))
    KEEP(*(.start.uefi_handoff))

    KEEP(*(.start.cache_enable))
    KEEP(*(.start.hypervisor_stub))

    /* No other code may use the global offset table: scripts/check-relocations sees to it. */
    got_users_start = .;
    *:decompress.cpp.obj(.text*)
    *:heap.cpp.obj(.text*)
    *:crc32.cpp.obj(.text*)
    *:libfdt_guard.S.obj(.text*)
    *libfdt.a:(.text*)
    got_users_end = .;

    /* Of the LZMA SDK only what is called stays; of our own code, everything. */
    *:lzma_sdk.c.obj(.text*)
    KEEP(EXCLUDE_FILE(*:lzma_sdk.c.obj *libfdt.a:) *(.text*))
  }

  .rodata : {
    KEEP(*(.extension_table))
    *(SORT_BY_ALIGNMENT(.rodata*))
  }

  .payload : { KEEP(*(.payload)) }

  .got : ALIGN(pe_section_alignment) {
    data_start = .;
    got_start = .;
    *(.got)
    got_end = .;
  }

  /* The UEFI stub's variables, zero or not, are file data: it runs before the BSS is cleared. */
  .data : {
    *(.got.plt)
    *(.data*)
    EXCLUDE_FILE(*:decompress.cpp.obj *:heap.cpp.obj *:crc32.cpp.obj) *(.bss*)
    . = ALIGN(pe_file_alignment);
    file_end = .;
  }

  .bss (NOLOAD) : {
    bss_start = .;
    *(.bss.heap_limit)
    *(.bss.heap_base)
    *(.bss.output_base)
    *(.bss.machine_type_id)
    *(.bss.crc32_table)
    *(.bss.heap_live_blocks)
    *(.bss.heap_next_free)
    *(.bss*)
    bss_end = .;

    . = ALIGN(8);
    decompressor_stack = .;
    . += decompressor_stack_size;
    decompressor_stack_top = .;
    decompressor_heap = .;
    . += decompressor_heap_size;
    decompressor_heap_end = .;
  }

  .constructors : { KEEP(*(.init_array*)) }
  /DISCARD/ : { *(.ARM.exidx* .ARM.extab* .note*) }
}

/* Firmware allocates all of this, the heap included, so nothing else can be placed there. */
pe_image_size = ALIGN(ABSOLUTE(decompressor_heap_end), pe_file_alignment);
pe_text_size = ABSOLUTE(data_start) - ABSOLUTE(text_start);
pe_data_size = pe_image_size - ABSOLUTE(data_start);

ASSERT(boot_start == text_start, "boot_start must open the code")
ASSERT(file_end == data_start + pe_file_alignment, "the data must fit one file-alignment unit")
ASSERT(bss_start == file_end, "the BSS must follow the file data")
ASSERT(SIZEOF(.constructors) == 0, "nothing runs static constructors")

/* The image moves only when the kernel ends above fixup_and_decompress. */
lowest_destination = fixup_and_decompress + 1 + relocation_margin - (relocation_alignment - 1);
ASSERT(relocate < fixup_and_decompress && relocation_code_end <= lowest_destination,
       "a relocation could overwrite the code that performs it")

#define SURVIVES_THE_KERNEL(name) \
  ASSERT(name >= fixup_and_decompress, "the kernel could overwrite what the tail still needs")
SURVIVES_THE_KERNEL(startup_link_table)
SURVIVES_THE_KERNEL(use_decompressor_stack)
SURVIVES_THE_KERNEL(find_kernel_bounds)
SURVIVES_THE_KERNEL(dispatch_cache_method)
SURVIVES_THE_KERNEL(turn_caches_on)
SURVIVES_THE_KERNEL(turn_caches_off)
SURVIVES_THE_KERNEL(clean_flush_caches)
SURVIVES_THE_KERNEL(hypervisor_stub_vectors)
SURVIVES_THE_KERNEL(hyp_kernel_entry_vectors)
SURVIVES_THE_KERNEL(jump_to_kernel)

ASSERT(dispatch_cache_method < turn_caches_off && turn_caches_off < clean_flush_caches &&
       clean_flush_caches < hyp_kernel_entry_vectors && hyp_kernel_entry_vectors < uefi_handoff_entry,
       "uefi_handoff_entry would not clean the cache methods and the kernel entry")
ASSERT((hypervisor_stub_vectors | hyp_kernel_entry_vectors) % hyp_vector_alignment == 0,
       "HVBAR could not point at the HYP vectors")
