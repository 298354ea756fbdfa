#include "uefi/entry.h"

#include "boot/libfdt_guard.h"
#include "uefi/boot_flow.h"
#include "uefi/console/printer.h"
#include "uefi/options/command_line.h"
#include "uefi/options/option_words.h"
#include "uefi/services/kernel_placement.h"
#include "uefi/services/pages.h"

namespace {

/// The options that hold when the firmware passes none.
constexpr char default_command_line[] = "";

EFI_STATUS boot_kernel(EFI_HANDLE image_handle, const EFI_LOADED_IMAGE_PROTOCOL& image,
                       const char* command_line) {
  log_printf(LOG_INFO "Booting Quarn Kernel...\n");
  kernel_placement kernel;
  if (EFI_STATUS status = place_kernel_image(kernel)) {
    log_printf(LOG_ERROR "Failed to relocate kernel\n");
    return status;
  }
  const EFI_STATUS status =
      run_boot_flow(image_handle, image, kernel.kernel_exec_address, command_line);
  free_pages_of_size(kernel.image_size, kernel.kernel_exec_address);
  free_pages_of_size(kernel.reserve_size, kernel.reserve_addr);
  return status;
}

}  // namespace

EFI_STATUS uefi_image_entry(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* table) {
  system_table = table;
  if (table->Hdr.Signature != EFI_SYSTEM_TABLE_SIGNATURE) return EFI_INVALID_PARAMETER;
  bind_libfdt_guard();

  EFI_LOADED_IMAGE_PROTOCOL* image;
  if (EFI_STATUS status = handle_protocol(image_handle, EFI_LOADED_IMAGE_PROTOCOL_GUID, image)) {
    log_printf(LOG_ERROR "Failed to get loaded image protocol\n");
    return status;
  }

  char* command_line;
  if (EFI_STATUS status = fetch_and_parse_command_line(*image, command_line)) return status;
  const EFI_STATUS status = boot_kernel(image_handle, *image, command_line);
  free_pool(command_line);
  return status;
}

EFI_STATUS fetch_and_parse_command_line(const EFI_LOADED_IMAGE_PROTOCOL& image,
                                        char*& command_line) {
  uint32_t size;
  char* line = get_command_line_from_load_options(image, size);
  if (line == nullptr) {
    log_printf(LOG_ERROR "getting command line via LOADED_IMAGE_PROTOCOL\n");
    return EFI_OUT_OF_RESOURCES;
  }

  EFI_STATUS status =
      *line == '\0' ? parse_command_line_options(default_command_line) : EFI_SUCCESS;
  if (status == EFI_SUCCESS) status = parse_command_line_options(line);
  if (status != EFI_SUCCESS) {
    log_printf(LOG_ERROR "Failed to parse options\n");
    free_pool(line);
    return status;
  }
  command_line = line;
  return EFI_SUCCESS;
}

void uefi_empty_routine() {}
