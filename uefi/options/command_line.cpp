#include "uefi/options/command_line.h"

#include "lib/address.h"
#include "lib/character_class.h"
#include "lib/unicode.h"
#include "uefi/console/formatter.h"
#include "uefi/console/printer.h"
#include "uefi/firmware/system_table.h"
#include "uefi/services/measurement.h"

namespace {

struct line_extent {
  uint32_t length;  // in bytes of UTF-8
  bool is_cut;      // back to its last unquoted white space, since the whole would be too long
};

/// How much of the options becomes the line. They need not be terminated.
line_extent find_line_extent(const char16_t* next, const char16_t* end) {
  uint32_t length = 0;
  uint32_t cut_length = 0;
  bool in_quotes = false;
  while (next != end && *next != 0 && *next != u'\n') {
    if (is_high_surrogate(*next) && next + 1 == end) break;
    const char32_t character = take_utf16_character(next);
    if (character == '"') in_quotes = !in_quotes;
    if (!in_quotes && is_ascii(character) && is_white_space(static_cast<uint8_t>(character))) {
      cut_length = length;
    }

    length += utf8_length(character);
    if (length > longest_command_line) return {.length = cut_length, .is_cut = true};
  }
  return {.length = length, .is_cut = false};
}

}  // namespace

char* get_command_line_from_load_options(const EFI_LOADED_IMAGE_PROTOCOL& image, uint32_t& size) {
  const char16_t* options = image.LoadOptions;
  line_extent extent = {};
  if (options != nullptr && image.LoadOptionsSize != 0) {
    measure_tagged_event(address_of(options), image.LoadOptionsSize, load_options_event);
    extent = find_line_extent(options, options + image.LoadOptionsSize / sizeof(char16_t));
  }
  const uint32_t length = extent.length;
  if (extent.is_cut) {
    log_printf(LOG_ERROR "Command line is too long: truncated to %d bytes\n", length);
  }

  char* line;
  if (allocate_pool(EfiLoaderData, length + 1, line) != EFI_SUCCESS) return nullptr;
  bounded::snprintf(line, length + 1, "%.*ls", length, options);
  size = length + 1;
  return line;
}
