// The command line: the image's load options as UTF-8, up to the first NUL or line feed.
#pragma once

#include "uefi/firmware/file_protocols.h"

/// In bytes, without the NUL. A longer line is cut back to its last white space outside quotes.
inline constexpr uint32_t longest_command_line = 1023;

/// Measures the raw options into the TPM and converts them. Returns a pool block that the caller
/// owns, and its size; or null when there is no memory.
char* get_command_line_from_load_options(const EFI_LOADED_IMAGE_PROTOCOL& image, uint32_t& size);
