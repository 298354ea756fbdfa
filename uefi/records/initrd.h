// The initial RAM disk.
#pragma once

#include "include/kernel_records.h"
#include "uefi/firmware/file_protocols.h"

/// Loads the disk and publishes its `initrd_table`. It comes from a driver that offers it through
/// LoadFile2, and is then measured; without one, from the "initrd=" files of `image`, unless that
/// is null. Having no disk is a success. `table_out` may be null.
EFI_STATUS load_initrd(const EFI_LOADED_IMAGE_PROTOCOL* image, uint32_t soft_limit,
                       uint32_t hard_limit, initrd_table** table_out);
