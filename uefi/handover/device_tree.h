// The device tree that the kernel receives.
#pragma once

#include "include/kernel_records.h"
#include "uefi/firmware/types.h"
#include "uefi/handover/tree_source.h"

inline constexpr uint32_t device_tree_buffer_size = 0x200000;

/// Builds the tree in a buffer of that size and packs it: the source without its memory
/// reservations, and in "/chosen" the command line, the system table and placeholders for the
/// memory map, which is not known until the last allocation has been made.
bool build_boot_device_tree(void* tree, const tree_source& source, const char* command_line);

/// Fills the placeholders in, in place. It calls no firmware service.
EFI_STATUS write_memory_map_properties(void* tree, boot_memory_map& map);
