/* The example kernel and the small programs of the tests: one flat file, entered at its first byte. */
ENTRY(entry)

SECTIONS {
  .text : {
    KEEP(*(.entry))
    *(.text*)
  }
  .rodata : { *(.rodata*) }
  .got : {
    got_start = .;
    *(.got)
  }
  .data : { *(.got.plt .data* .bss*) }
  /DISCARD/ : { *(.ARM.exidx* .ARM.extab* .note*) }
}
