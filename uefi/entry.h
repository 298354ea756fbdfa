// Where UEFI firmware starts the image.
#pragma once

#include "uefi/firmware/file_protocols.h"
#include "uefi/firmware/system_table.h"

/// The PE entry point. It returns only when the boot has failed.
extern "C" EFI_STATUS uefi_image_entry(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* table);

/// On success the options are in force, and the caller owns `command_line`, a pool block.
EFI_STATUS fetch_and_parse_command_line(const EFI_LOADED_IMAGE_PROTOCOL& image,
                                        char*& command_line);

/// Does nothing, and no road calls it.
void uefi_empty_routine();
