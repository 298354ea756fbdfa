// The decompressor's texts and its fatal stops. They need neither the global offset table nor the
// zero-filled data, so the UEFI stub and the earliest code can end here too.
#pragma once

#include "include/visibility.h"

/// Writes nothing: the decompressor has no console. This is the place for a breakpoint, or for a
/// board's serial port during bring-up.
void write_boot_text(const char* text);

THROUGH_GOT [[noreturn]] void halt_with_message(const char* message);

[[noreturn]] void report_division_by_zero();
[[noreturn]] void report_buffer_overflow(const char* routine);
