// Seed material for the kernel's random-number generator.
#pragma once

#include "uefi/firmware/types.h"

/// Publishes, in this order, bytes from the firmware's generator, the "RandomSeed" variable, which
/// is deleted, and the seed of an earlier boot stage. Without fresh bytes from one of the first
/// two, the earlier seed stays as it is.
EFI_STATUS install_random_seed_table();

/// From the firmware's generator, with its default algorithm.
EFI_STATUS fill_random_bytes(uint32_t size, uint8_t* buffer);
