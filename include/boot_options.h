// What the command line asked of the UEFI stub. The option parser writes it; the rest reads it.
#pragma once

#include <cstdint>

/// A message is printed when its level is below this.
extern int32_t log_level;
inline constexpr int32_t quiet_log_level = 4;
inline constexpr int32_t default_log_level = 7;
inline constexpr int32_t debug_log_level = 10;

extern bool noinitrd_flag;
extern bool novamap_flag;  // also set for firmware that lacks SetVirtualAddressMap
extern bool disable_pci_dma_flag;

// Parsed, but they change nothing.
extern bool nokaslr_flag;     // the kernel's address is never random
extern bool nochunk_flag;     // files are always read whole
extern bool efi_option_flag;  // every "efi" word clears it, and nothing sets it

enum video_request_kind : uint32_t {
  video_request_none,
  video_request_mode,
  video_request_resolution,
  video_request_auto,
  video_request_list,
};

inline constexpr int32_t video_format_any = -1;
inline constexpr uint8_t video_depth_any = 0;

struct video_request {
  video_request_kind kind;
  uint32_t mode_or_width;
  uint32_t height;
  int32_t format;  // a PixelFormat of the graphics output
  uint8_t depth;   // bits per pixel
};

extern video_request video_mode_request;
