#pragma once

#include "uefi/firmware/file_protocols.h"

/// Loads every file that an option such as "initrd=" names, back to back, into pages that the
/// caller then owns: below `soft_limit` if there is room, else below `hard_limit`.
///
/// `option_name_size` counts bytes. EFI_NOT_READY, with address and size 0, means that there was
/// nothing to load. Any other failure holds nothing and leaves the outputs untouched.
EFI_STATUS load_files_from_option(const EFI_LOADED_IMAGE_PROTOCOL& image,
                                  const char16_t* option_name, uint32_t option_name_size,
                                  uint32_t soft_limit, uint32_t hard_limit, uint32_t* load_addr,
                                  uint32_t* load_size);

/// The size in bytes of an option's name, without the terminator of the literal.
template <size_t Units>
consteval uint32_t size_of_option(const char16_t (&/*option_name*/)[Units]) {
  return (Units - 1) * sizeof(char16_t);
}
