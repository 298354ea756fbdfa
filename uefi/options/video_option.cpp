#include "uefi/options/video_option.h"

#include "include/boot_options.h"
#include "lib/character_class.h"
#include "lib/numbers.h"
#include "lib/words.h"
#include "uefi/firmware/console_protocols.h"
#include "uefi/options/arguments.h"

video_request video_mode_request;

namespace {

/// False unless a digit comes next.
bool take_decimal(const char*& text, uint32_t& value) {
  if (!is_digit(*text)) return false;
  value = low_word(parse_unsigned_number(text, &text, 10));
  return true;
}

void apply_mode_item(const char* item) {
  if (!take_prefix(item, "mode=")) return;
  const uint32_t mode = low_word(parse_unsigned_number(item, &item, detect_base));
  if (!is_end_of_item(item)) return;
  video_mode_request.kind = video_request_mode;
  video_mode_request.mode_or_width = mode;
}

void apply_resolution_item(const char* item) {
  uint32_t width;
  uint32_t height;
  if (!take_decimal(item, width) || *item++ != 'x' || !take_decimal(item, height)) return;

  int32_t format = video_format_any;
  uint32_t depth = video_depth_any;
  if (*item == '-') {
    ++item;
    if (take_prefix(item, "rgb")) {
      format = PixelRedGreenBlueReserved8BitPerColor;
    } else if (take_prefix(item, "bgr")) {
      format = PixelBlueGreenRedReserved8BitPerColor;
    } else if (!take_decimal(item, depth)) {
      return;
    }
  }
  if (!is_end_of_item(item)) return;
  video_mode_request = {.kind = video_request_resolution,
                        .mode_or_width = width,
                        .height = height,
                        .format = format,
                        .depth = static_cast<uint8_t>(depth)};
}

}  // namespace

void parse_video_option(const char* text) {
  for (const char* item = text; *item != '\0'; item = next_item(item)) {
    apply_mode_item(item);
    apply_resolution_item(item);
    if (item_is(item, "auto")) video_mode_request.kind = video_request_auto;
    if (item_is(item, "list")) video_mode_request.kind = video_request_list;
  }
}
