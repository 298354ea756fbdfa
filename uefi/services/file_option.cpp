#include "uefi/services/file_option.h"

#include <cstring>
#include <iterator>

void adjust_load_options(const char16_t*& /*options*/, uint32_t& /*options_size*/) {}

utf16_text load_options_of(const EFI_LOADED_IMAGE_PROTOCOL& image) {
  const char16_t* options = image.LoadOptions;
  uint32_t size = image.LoadOptionsSize;
  adjust_load_options(options, size);
  return {options, options != nullptr ? size / sizeof(char16_t) : 0};
}

bool take_file_option(utf16_text& options, utf16_text option, file_name& name) {
  // An option counts only when something follows it.
  for (;; options = options.subspan(1)) {
    if (options.size() <= option.size()) return false;
    if (memcmp(options.data(), option.data(), option.size_bytes()) == 0) break;
  }

  auto next = options.begin() + std::ssize(option);
  while (next != options.end() && (*next == u'/' || *next == u'\\')) ++next;

  size_t length = 0;
  while (next != options.end() && length < std::size(name) - 1) {
    const char16_t unit = *next++;
    if (unit == u' ' || unit == u'\n' || unit == 0) break;
    name[length++] = unit;
  }
  name[length] = 0;
  options = {next, options.end()};
  return true;
}
