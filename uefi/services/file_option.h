// File names in the raw load options. The command line's rules do not apply here: there is no limit
// on the length, no quoting and no "--", and an option counts even inside a longer word.
#pragma once

#include <span>

#include "uefi/firmware/file_protocols.h"

using utf16_text = std::span<const char16_t>;

/// A name is kept in the record that later receives the file's information: see file_loader.cpp.
using file_name = decltype(EFI_FILE_INFO::FileName);

/// A hook for firmware that passes more than text. At present it changes nothing.
void adjust_load_options(const char16_t*& options, uint32_t& options_size);

/// The image's load options, adjusted.
utf16_text load_options_of(const EFI_LOADED_IMAGE_PROTOCOL& image);

/// Copies the name behind the next `option` and moves `options` past it; false when there is none.
bool take_file_option(utf16_text& options, utf16_text option, file_name& name);
