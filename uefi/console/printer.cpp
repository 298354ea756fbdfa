#include "uefi/console/printer.h"

#include <cstdarg>

#include "include/boot_options.h"
#include "lib/unicode.h"
#include "uefi/console/formatter.h"
#include "uefi/firmware/system_table.h"

int32_t log_level = default_log_level;

namespace {

constexpr int32_t no_level = -1;

/// Moves `format` behind its marker, if it has one. 'c' marks the continuation of a message.
int32_t take_level(const char*& format) {
  if (format[0] != LOG_MARKER[0]) return no_level;
  const char mark = format[1];
  const bool leveled = mark >= '0' && mark <= '7';
  if (leveled || mark == 'c') format += 2;
  return leveled ? mark - '0' : no_level;
}

}  // namespace

int log_printf(const char* format, ...) {
  const char* text = format;
  const int32_t level = take_level(text);
  if (level >= log_level) return 0;
  if (level != no_level) console_output_utf8("EFI stub: ");

  char line[256];
  va_list arguments;
  va_start(arguments, format);
  const int length = bounded::vsnprintf(line, sizeof line, text, arguments);
  va_end(arguments);

  console_output_utf8(line);
  if (static_cast<uint32_t>(length) < sizeof line) return length;
  console_output_utf8("[Message truncated]\n");
  return -1;
}

void console_output_utf8(const char* text) {
  // A piece goes out once it is this long. Its last character may take two units, and a zero
  // follows.
  constexpr int full_piece = 126;
  char16_t piece[full_piece + 4];
  char16_t* end = piece;
  while (*text != '\0') {
    if (*text == '\n') *end++ = u'\r';
    end = put_utf16_character(end, take_utf8_character(text));
    if (end - piece >= full_piece || *text == '\0') {
      *end = 0;
      console_output_utf16(piece);
      end = piece;
    }
  }
}

EFI_STATUS console_output_utf16(const char16_t* text) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* console = system_table->ConOut;
  return console->OutputString(console, text);
}
