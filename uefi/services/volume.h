// Finding the volume that holds a named file.
#pragma once

#include "uefi/firmware/file_protocols.h"
#include "uefi/services/file_option.h"

/// Looked up once, on first use.
extern EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL* device_path_from_text_cache;

/// Opens the volume that `name` spells as a device path, and then `name` becomes the path on it.
/// For any other name, opens the volume that the image came from. The caller closes `root`.
EFI_STATUS open_volume_of(const EFI_LOADED_IMAGE_PROTOCOL& image, file_name& name,
                          EFI_FILE_PROTOCOL*& root);
