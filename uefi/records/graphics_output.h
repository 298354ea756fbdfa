#pragma once

#include "include/kernel_records.h"
#include "uefi/firmware/types.h"

/// Picks a graphics output, sets the mode that the command line asks for, and describes the result
/// in `record`. `handles_size` is what LocateHandle asked for. A mode that cannot be had only
/// prints; the call fails when there is no usable output.
EFI_STATUS setup_graphics_output(screen_info_table& record, const EFI_GUID& protocol,
                                 UINTN handles_size);
