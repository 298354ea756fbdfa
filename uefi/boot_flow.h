#pragma once

#include "include/kernel_records.h"
#include "uefi/firmware/file_protocols.h"

/// Prepares what the kernel is given, and starts it. It returns only when the boot has failed.
EFI_STATUS run_boot_flow(EFI_HANDLE image_handle, const EFI_LOADED_IMAGE_PROTOCOL& image,
                         uint32_t kernel_exec_address, const char* command_line);

/// Where the boot flow gets its screen record: installed and all zero, or null.
screen_info_table* request_screen_info_table();
