// Choosing among the modes of a graphics output.
#pragma once

#include "uefi/firmware/console_protocols.h"

/// The kernel can use only a mode that has a frame buffer.
inline bool is_usable(const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& info) {
  return info.PixelFormat < PixelBltOnly;
}

uint8_t pixel_depth(EFI_GRAPHICS_PIXEL_FORMAT format, const EFI_PIXEL_BITMASK& masks);

/// The mode that `video_mode_request` asks for. A request that cannot be met is reported, and the
/// result is the current mode. Listing the modes also keeps the current one.
uint32_t choose_graphics_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL& output);
