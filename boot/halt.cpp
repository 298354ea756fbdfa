#include "boot/halt.h"

#include "lib/division.h"

// The empty statement keeps the calls and their texts in the image, for a debugger to find.
[[gnu::noinline]] void write_boot_text(const char* text) { asm volatile("" : : "r"(text)); }

[[gnu::noinline]] void halt_with_message(const char* message) {
  write_boot_text("\n\n");
  write_boot_text(message);
  write_boot_text("\n\n -- System halted");
  for (;;) asm volatile("");
}

[[gnu::noinline]] void report_division_by_zero() { halt_with_message("Attempting division by 0!"); }

[[gnu::noinline]] void report_buffer_overflow(const char* /*routine*/) {
  halt_with_message("detected buffer overflow");
}

void __aeabi_idiv0() { report_division_by_zero(); }

/// libfdt's stack protector calls this.
extern "C" [[noreturn]] void __stack_chk_fail() { report_buffer_overflow(nullptr); }
