#pragma once

#include "uefi/firmware/file_protocols.h"

/// The last step of the boot: builds the kernel's device tree, leaves boot services and enters the
/// decompressor. It returns only on failure, having given back all that it took but a memory map
/// with which it tried to exit. `command_line` may be empty, but not null.
EFI_STATUS build_device_tree_and_exit(EFI_HANDLE image_handle,
                                      const EFI_LOADED_IMAGE_PROTOCOL& image,
                                      uint32_t kernel_exec_address, const char* command_line);
