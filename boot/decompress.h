// The decompression driver. It runs after the fix-up of the global offset table and the clearing of
// the zero-filled data.
#pragma once

#include <cstdint>

#include "include/visibility.h"

/// What the driver was given. Only a debugger reads these.
THROUGH_GOT extern uint32_t output_base;
THROUGH_GOT extern uint32_t machine_type_id;

/// Unpacks the kernel to `output`, or halts.
extern "C" void run_kernel_decompression(uint32_t output, uint32_t heap_start, uint32_t heap_end,
                                         uint32_t machine_type);

/// `input` is an XZ stream and a size word; the stream must unpack to exactly that size.
/// Returns 0, or -1 after telling `report_error` why not.
int decompress_xz_payload(const uint8_t* input, uint32_t length, uint8_t* output,
                          void (*report_error)(const char* message));
