#include "uefi/records/graphics_mode.h"

#include <algorithm>

#include "include/boot_options.h"
#include "uefi/console/key_wait.h"
#include "uefi/console/printer.h"
#include "uefi/firmware/system_table.h"
#include "uefi/records/screen_info.h"

namespace {

using graphics_output = EFI_GRAPHICS_OUTPUT_PROTOCOL;
using mode_info = EFI_GRAPHICS_OUTPUT_MODE_INFORMATION;

constexpr uint32_t key_wait_microseconds = 10'000'000;

uint8_t depth_of(const mode_info& info) {
  return pixel_depth(info.PixelFormat, info.PixelInformation);
}

bool query_mode(graphics_output& output, uint32_t mode, mode_info& info) {
  UINTN size;
  mode_info* answer;
  if (output.QueryMode(&output, mode, &size, &answer) != EFI_SUCCESS) return false;
  info = *answer;
  free_pool(answer);
  return true;
}

/// Whether there is a point in switching to `mode`.
bool query_alternative(graphics_output& output, uint32_t mode, mode_info& info) {
  return mode != output.Mode->Mode && query_mode(output, mode, info) && is_usable(info);
}

uint32_t choose_by_number(graphics_output& output, uint32_t mode) {
  if (mode == output.Mode->Mode) return mode;
  mode_info info;
  if (mode >= output.Mode->MaxMode) {
    log_printf(LOG_ERROR "Requested mode is invalid\n");
  } else if (!query_mode(output, mode, info)) {
    log_printf(LOG_ERROR "Couldn't get mode information\n");
  } else if (!is_usable(info)) {
    log_printf(LOG_ERROR "Invalid PixelFormat\n");
  } else {
    return mode;
  }
  return output.Mode->Mode;
}

bool matches(const mode_info& info, const video_request& request) {
  return info.HorizontalResolution == request.mode_or_width &&
         info.VerticalResolution == request.height &&
         (request.format < 0 || static_cast<uint32_t>(request.format) == info.PixelFormat) &&
         (request.depth == video_depth_any || request.depth == depth_of(info));
}

uint32_t choose_by_resolution(graphics_output& output, const video_request& request) {
  if (matches(*output.Mode->Info, request)) return output.Mode->Mode;
  for (uint32_t mode = 0; mode < output.Mode->MaxMode; ++mode) {
    mode_info info;
    if (query_alternative(output, mode, info) && matches(info, request)) return mode;
  }
  log_printf(LOG_ERROR "Couldn't find requested mode\n");
  return output.Mode->Mode;
}

/// Orders modes by their area, and those of one area by their depth.
uint64_t rank_of(const mode_info& info) {
  const uint32_t area = info.HorizontalResolution * info.VerticalResolution;
  return uint64_t{area} << 32 | depth_of(info);
}

uint32_t choose_largest(graphics_output& output) {
  uint32_t best = output.Mode->Mode;
  uint64_t best_rank = rank_of(*output.Mode->Info);
  for (uint32_t mode = 0; mode < output.Mode->MaxMode; ++mode) {
    mode_info info;
    if (query_alternative(output, mode, info) && rank_of(info) > best_rank) {
      best = mode;
      best_rank = rank_of(info);
    }
  }
  return best;
}

/// In the form that the "video" option takes.
void print_mode(uint32_t mode, bool is_current, const mode_info& info) {
  static constexpr char format_names[][4] = {"rgb", "bgr", "", "blt", "xxx"};
  const char* format = format_names[std::min<uint32_t>(info.PixelFormat, PixelBltOnly + 1)];
  log_printf("Mode %3u %c%c: Resolution %ux%u-%s%.0hhu\n", mode, is_current ? '*' : ' ',
             is_usable(info) ? ' ' : '-', info.HorizontalResolution, info.VerticalResolution,
             format, info.PixelFormat == PixelBitMask ? depth_of(info) : 0);
}

void list_modes(graphics_output& output) {
  log_printf("Available graphics modes are 0-%u\n", output.Mode->MaxMode - 1);
  console_output_utf8("  * = current mode\n  - = unusable mode\n");
  for (uint32_t mode = 0; mode < output.Mode->MaxMode; ++mode) {
    mode_info info;
    if (query_mode(output, mode, info)) print_mode(mode, mode == output.Mode->Mode, info);
  }

  console_output_utf8("\nPress any key to continue (or wait 10 seconds)\n");
  EFI_INPUT_KEY key;
  const EFI_STATUS status = wait_for_key_with_timeout(key_wait_microseconds, key);
  if (status != EFI_SUCCESS && status != EFI_TIMEOUT) {
    log_printf(LOG_ERROR "Unable to read key, continuing in 10 seconds\n");
    boot_services().Stall(key_wait_microseconds);
  }
}

}  // namespace

uint8_t pixel_depth(EFI_GRAPHICS_PIXEL_FORMAT format, const EFI_PIXEL_BITMASK& masks) {
  const uint32_t used = format == PixelBitMask
                            ? masks.RedMask | masks.GreenMask | masks.BlueMask | masks.ReservedMask
                            : UINT32_MAX;
  uint8_t shift;
  uint8_t bits;
  mask_position_and_size(used, shift, bits);
  return bits;
}

uint32_t choose_graphics_mode(graphics_output& output) {
  switch (video_mode_request.kind) {
    case video_request_mode: return choose_by_number(output, video_mode_request.mode_or_width);
    case video_request_resolution: return choose_by_resolution(output, video_mode_request);
    case video_request_auto: return choose_largest(output);
    case video_request_list: list_modes(output); break;
    case video_request_none: break;
  }
  return output.Mode->Mode;
}
