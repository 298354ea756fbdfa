// Text on the firmware's console.
#pragma once

#include "uefi/firmware/types.h"

// A message begins with one of these to be filtered by `log_level` and prefixed with "EFI stub: ".
#define LOG_MARKER "\x01"
#define LOG_ERROR LOG_MARKER "3ERROR: "
#define LOG_WARNING LOG_MARKER "4WARNING: "
#define LOG_INFO LOG_MARKER "6"
#define LOG_DEBUG LOG_MARKER "7DEBUG: "

/// Returns the length of the text behind the marker: 0 when it was filtered out, -1 when it was
/// cut.
int log_printf(const char* format, ...);

/// Puts a carriage return before each line feed.
void console_output_utf8(const char* text);

EFI_STATUS console_output_utf16(const char16_t* text);
