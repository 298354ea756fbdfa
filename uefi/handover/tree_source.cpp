#include "uefi/handover/tree_source.h"

#include <libfdt.h>

#include <cstring>

#include "lib/address.h"
#include "lib/byte_order.h"
#include "uefi/console/printer.h"
#include "uefi/firmware/system_table.h"
#include "uefi/services/file_loader.h"
#include "uefi/services/pages.h"
#include "uefi/services/secure_boot.h"

namespace {

constexpr char16_t dtb_option[] = u"dtb=";

/// Nobody has signed a file on the volume, and a device tree has the run of the machine.
EFI_STATUS load_tree_if_allowed(const EFI_LOADED_IMAGE_PROTOCOL& image, const char* command_line,
                                tree_source& source) {
  if (get_secure_boot_state() != secure_boot_disabled) {
    if (strstr(command_line, "dtb=") != nullptr) {
      log_printf(LOG_ERROR "Ignoring DTB from command line.\n");
    }
    return EFI_SUCCESS;
  }
  const EFI_STATUS status =
      load_files_from_option(image, dtb_option, size_of_option(dtb_option), no_address_limit,
                             no_address_limit, &source.address, &source.size);
  source.is_loaded = status == EFI_SUCCESS;
  return status == EFI_NOT_READY ? EFI_SUCCESS : status;
}

}  // namespace

EFI_STATUS choose_tree_source(const EFI_LOADED_IMAGE_PROTOCOL& image, const char* command_line,
                              tree_source& source) {
  source = {};
  if (EFI_STATUS status = load_tree_if_allowed(image, command_line, source)) return status;
  if (source.is_loaded) {
    log_printf(LOG_INFO "Using DTB from command line\n");
    return EFI_SUCCESS;
  }
  source.address = address_of(find_config_table_device_tree(source.size));
  log_printf(source.address != 0 ? LOG_INFO "Using DTB from configuration table\n"
                                 : LOG_INFO "Generating empty DTB\n");
  return EFI_SUCCESS;
}

void release_tree_source(const tree_source& source) {
  if (source.is_loaded) free_pages_of_size(source.size, source.address);
}

const void* find_config_table_device_tree(uint32_t& size) {
  const void* tree = find_configuration_table(EFI_DTB_TABLE_GUID);
  if (tree == nullptr) return nullptr;
  if (fdt_check_header(tree) != 0) {
    log_printf(LOG_ERROR "Invalid header detected on UEFI supplied FDT, ignoring ...\n");
    return nullptr;
  }
  size = total_size_of(tree);
  return tree;
}

uint32_t total_size_of(const void* tree) {
  return read_be32(&static_cast<const fdt_header*>(tree)->totalsize);
}
