// The words of the command line that are meant for the stub. The kernel gets the whole line anyway.
#pragma once

#include "uefi/firmware/types.h"

/// Applies a line, which may be null, to the boot options. It fails only for want of memory.
EFI_STATUS parse_command_line_options(const char* line);

bool efi_option_flag_is_clear();
