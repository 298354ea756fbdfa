#include "uefi/records/graphics_output.h"

#include <span>

#include "uefi/console/printer.h"
#include "uefi/firmware/system_table.h"
#include "uefi/records/graphics_mode.h"
#include "uefi/records/screen_info.h"

namespace {

/// The first usable output that shows the console, else the first usable one, else null.
EFI_GRAPHICS_OUTPUT_PROTOCOL* choose_output(const EFI_GUID& protocol,
                                            std::span<EFI_HANDLE> handles) {
  EFI_GRAPHICS_OUTPUT_PROTOCOL* fallback = nullptr;
  for (EFI_HANDLE handle : handles) {
    EFI_GRAPHICS_OUTPUT_PROTOCOL* output;
    if (handle_protocol(handle, protocol, output) != EFI_SUCCESS) continue;
    if (!is_usable(*output->Mode->Info)) continue;

    void* marker;
    if (handle_protocol(handle, EFI_CONSOLE_OUT_DEVICE_GUID, marker) == EFI_SUCCESS) return output;
    if (fallback == nullptr) fallback = output;
  }
  return fallback;
}

EFI_STATUS set_mode_and_describe(screen_info_table& record, const EFI_GUID& protocol,
                                 EFI_HANDLE* handles, UINTN size) {
  if (EFI_STATUS status = locate_handles(protocol, size, handles)) return status;
  auto* output = choose_output(protocol, {handles, size / sizeof(EFI_HANDLE)});
  if (output == nullptr) return EFI_NOT_FOUND;

  const uint32_t mode = choose_graphics_mode(*output);
  if (mode != output->Mode->Mode && output->SetMode(output, mode) != EFI_SUCCESS) {
    log_printf(LOG_ERROR "Failed to set requested mode\n");
  }
  fill_screen_info_table(record, *output);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS setup_graphics_output(screen_info_table& record, const EFI_GUID& protocol,
                                 UINTN handles_size) {
  EFI_HANDLE* handles;
  if (EFI_STATUS status = allocate_pool(EfiLoaderData, handles_size, handles)) return status;
  const EFI_STATUS status = set_mode_and_describe(record, protocol, handles, handles_size);
  free_pool(handles);
  return status;
}
