// Where the machine's description comes from.
#pragma once

#include "uefi/firmware/file_protocols.h"

struct tree_source {
  uint32_t address;  // 0 when there is none
  uint32_t size;
  bool is_loaded;  // into pages of ours; otherwise it is the firmware's
};

/// The "dtb=" files, if Secure Boot is known to be off; else the firmware's tree; else none.
/// It fails only when a named file cannot be loaded, and then leaves nothing to release.
EFI_STATUS choose_tree_source(const EFI_LOADED_IMAGE_PROTOCOL& image, const char* command_line,
                              tree_source& source);

void release_tree_source(const tree_source& source);

/// The firmware's tree and its size. Null, with `size` untouched, if it has none with a sound
/// header.
const void* find_config_table_device_tree(uint32_t& size);

uint32_t total_size_of(const void* tree);
