#include "uefi/records/screen_info.h"

#include <bit>
#include <climits>
#include <cstring>

#include "lib/words.h"
#include "uefi/firmware/system_table.h"

namespace {

constexpr EFI_PIXEL_BITMASK rgb_masks = {0x000000ff, 0x0000ff00, 0x00ff0000, 0xff000000};
constexpr EFI_PIXEL_BITMASK bgr_masks = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};

const EFI_PIXEL_BITMASK& masks_of(const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& info) {
  if (info.PixelFormat == PixelBitMask) return info.PixelInformation;
  return info.PixelFormat == PixelRedGreenBlueReserved8BitPerColor ? rgb_masks : bgr_masks;
}

}  // namespace

screen_info_table* allocate_screen_info_table() {
  screen_info_table* record;
  if (allocate_pool(EfiACPIReclaimMemory, sizeof *record, record) != EFI_SUCCESS) return nullptr;
  memset(record, 0, sizeof *record);
  return install_or_free_record(screen_info_table_guid, record) == EFI_SUCCESS ? record : nullptr;
}

void free_screen_info_table(screen_info_table* record) {
  if (record != nullptr) withdraw_and_free_record(screen_info_table_guid, record);
}

void fill_screen_info_table(screen_info_table& record, const EFI_GRAPHICS_OUTPUT_PROTOCOL& output) {
  const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& info = *output.Mode->Info;
  record.frame_buffer_type = frame_buffer_type_uefi;
  record.width = static_cast<uint16_t>(info.HorizontalResolution);
  record.height = static_cast<uint16_t>(info.VerticalResolution);
  record.page_count = 1;

  const uint32_t base_high = high_word(output.Mode->FrameBufferBase);
  record.frame_buffer_base_low = low_word(output.Mode->FrameBufferBase);
  record.frame_buffer_base_high = base_high;
  record.capability_flags =
      screen_capability_always | (base_high != 0 ? screen_capability_high_base : 0);

  const EFI_PIXEL_BITMASK& masks = masks_of(info);
  mask_position_and_size(masks.RedMask, record.red_shift, record.red_bits);
  mask_position_and_size(masks.GreenMask, record.green_shift, record.green_bits);
  mask_position_and_size(masks.BlueMask, record.blue_shift, record.blue_bits);
  mask_position_and_size(masks.ReservedMask, record.reserved_shift, record.reserved_bits);
  record.bits_per_pixel = static_cast<uint16_t>(record.red_bits + record.green_bits +
                                                record.blue_bits + record.reserved_bits);

  record.line_length =
      static_cast<uint16_t>(info.PixelsPerScanLine * record.bits_per_pixel / CHAR_BIT);
  record.frame_buffer_size = uint32_t{record.line_length} * record.height;
}

void mask_position_and_size(uint32_t mask, uint8_t& shift, uint8_t& bits) {
  shift = mask != 0 ? static_cast<uint8_t>(std::countr_zero(mask)) : 0;
  bits = static_cast<uint8_t>(std::bit_width(mask >> shift));
}
