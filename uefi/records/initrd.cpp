#include "uefi/records/initrd.h"

#include "include/boot_options.h"
#include "lib/address.h"
#include "uefi/console/printer.h"
#include "uefi/firmware/system_table.h"
#include "uefi/services/file_loader.h"
#include "uefi/services/measurement.h"
#include "uefi/services/pages.h"

namespace {

constexpr char16_t initrd_option[] = u"initrd=";

constexpr struct {
  EFI_DEVICE_PATH_PROTOCOL vendor_node;
  EFI_GUID vendor;
  EFI_DEVICE_PATH_PROTOCOL end_node;
} initrd_media_device_path = {
    {MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP, {sizeof(EFI_DEVICE_PATH_PROTOCOL) + sizeof(EFI_GUID), 0}},
    QUARN_EFI_INITRD_MEDIA_GUID,
    {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {sizeof(EFI_DEVICE_PATH_PROTOCOL), 0}},
};
static_assert(sizeof initrd_media_device_path == 24);

struct loaded_disk {
  uint32_t base;
  uint32_t size;
  uint32_t allocated_size;  // a provider may deliver less than it announced
};

/// EFI_NOT_FOUND leaves the way open for the other source.
EFI_STATUS load_from_provider(uint32_t limit, loaded_disk& disk) {
  const EFI_GUID& protocol = EFI_LOAD_FILE2_PROTOCOL_GUID;
  const EFI_DEVICE_PATH_PROTOCOL* path = &initrd_media_device_path.vendor_node;
  EFI_HANDLE handle;
  EFI_LOAD_FILE2_PROTOCOL* provider;
  if (EFI_STATUS status = boot_services().LocateDevicePath(&protocol, &path, &handle)) {
    return status;
  }
  if (EFI_STATUS status = handle_protocol(handle, protocol, provider)) return status;

  disk.size = 0;
  if (provider->LoadFile(provider, path, false, &disk.size, nullptr) != EFI_BUFFER_TOO_SMALL) {
    return EFI_LOAD_ERROR;
  }
  disk.allocated_size = disk.size;
  if (EFI_STATUS status = allocate_pages_below(disk.size, disk.base, limit)) return status;
  if (provider->LoadFile(provider, path, false, &disk.size, pointer_to(disk.base)) != EFI_SUCCESS) {
    free_pages_of_size(disk.allocated_size, disk.base);
    return EFI_LOAD_ERROR;
  }

  log_printf(LOG_INFO "Loaded initrd from QUARN_EFI_INITRD_MEDIA_GUID device path\n");
  if (disk.size != 0 && measure_tagged_event(disk.base, disk.size, initrd_event) == EFI_SUCCESS) {
    log_printf(LOG_INFO "Measured initrd data into PCR 9\n");
  }
  return EFI_SUCCESS;
}

EFI_STATUS load_from_files(const EFI_LOADED_IMAGE_PROTOCOL& image, uint32_t soft_limit,
                           uint32_t hard_limit, loaded_disk& disk) {
  if (EFI_STATUS status =
          load_files_from_option(image, initrd_option, size_of_option(initrd_option), soft_limit,
                                 hard_limit, &disk.base, &disk.size)) {
    return status;
  }
  disk.allocated_size = disk.size;
  log_printf(LOG_INFO "Loaded initrd from command line option\n");
  return EFI_SUCCESS;
}

EFI_STATUS install_initrd_table(const loaded_disk& disk, initrd_table** table_out) {
  initrd_table* record;
  if (EFI_STATUS status = allocate_pool(EfiLoaderData, sizeof *record, record)) return status;
  *record = {.base = disk.base, .size = disk.size};
  if (EFI_STATUS status = install_or_free_record(QUARN_EFI_INITRD_MEDIA_GUID, record)) {
    return status;
  }
  if (table_out != nullptr) *table_out = record;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS load_initrd(const EFI_LOADED_IMAGE_PROTOCOL* image, uint32_t soft_limit,
                       uint32_t hard_limit, initrd_table** table_out) {
  if (noinitrd_flag) return EFI_SUCCESS;

  loaded_disk disk;
  EFI_STATUS status = load_from_provider(hard_limit, disk);
  if (status == EFI_NOT_FOUND) {
    if (image == nullptr) return EFI_SUCCESS;
    status = load_from_files(*image, soft_limit, hard_limit, disk);
    if (status == EFI_NOT_READY || status == EFI_UNSUPPORTED) return EFI_SUCCESS;
  }
  if (status == EFI_SUCCESS) {
    status = install_initrd_table(disk, table_out);
    if (status != EFI_SUCCESS) free_pages_of_size(disk.allocated_size, disk.base);
  }
  if (status != EFI_SUCCESS) log_printf(LOG_ERROR "Failed to load initrd: 0x%lx\n", status);
  return status;
}
