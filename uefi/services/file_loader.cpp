#include "uefi/services/file_loader.h"

#include <cstring>

#include "lib/address.h"
#include "lib/words.h"
#include "uefi/console/printer.h"
#include "uefi/services/file_option.h"
#include "uefi/services/pages.h"
#include "uefi/services/volume.h"

namespace {

/// The files so far. The pages always span `size` exactly.
struct loaded_files {
  uint32_t address;
  uint32_t size;
  uint32_t soft_limit;
  uint32_t hard_limit;
};

EFI_STATUS allocate_within_limits(const loaded_files& files, uint32_t size, uint32_t& address) {
  if (files.soft_limit < files.hard_limit) {
    const EFI_STATUS status = allocate_pages_below(size, address, files.soft_limit);
    if (status != EFI_OUT_OF_RESOURCES) return status;
  }
  return allocate_pages_below(size, address, files.hard_limit);
}

/// Adds `more` bytes at the end. When they need another page, everything moves.
EFI_STATUS grow(loaded_files& files, uint64_t more) {
  if (more > largest_allocation - files.size) return EFI_OUT_OF_RESOURCES;
  const uint32_t new_size = files.size + low_word(more);

  if (page_count(new_size) > page_count(files.size)) {
    uint32_t new_address;
    if (EFI_STATUS status = allocate_within_limits(files, new_size, new_address)) return status;
    if (files.size != 0) memcpy(pointer_to(new_address), pointer_to(files.address), files.size);
    free_pages_of_size(files.size, files.address);
    files.address = new_address;
  }
  files.size = new_size;
  return EFI_SUCCESS;
}

EFI_STATUS read_fully(EFI_FILE_PROTOCOL& file, uint32_t address, uint32_t size) {
  while (size != 0) {
    UINTN count = size;
    if (EFI_STATUS status = file.Read(&file, &count, pointer_to(address))) return status;
    if (count == 0) return EFI_LOAD_ERROR;
    address += count;
    size -= count;
  }
  return EFI_SUCCESS;
}

/// GetInfo overwrites all of `info`, the name included.
EFI_STATUS append_contents(EFI_FILE_PROTOCOL& file, EFI_FILE_INFO& info, loaded_files& files) {
  UINTN info_size = sizeof info;
  if (EFI_STATUS status = file.GetInfo(&file, &EFI_FILE_INFO_ID, &info_size, &info)) {
    log_printf(LOG_ERROR "Failed to get file info\n");
    return status;
  }
  const uint32_t offset = files.size;
  if (EFI_STATUS status = grow(files, info.FileSize)) {
    log_printf(LOG_ERROR "Failed to allocate memory for files\n");
    return status;
  }
  const EFI_STATUS status = read_fully(file, files.address + offset, files.size - offset);
  if (status != EFI_SUCCESS) log_printf(LOG_ERROR "Failed to read file\n");
  return status;
}

/// `info` comes with the file's name in it.
EFI_STATUS append_file(EFI_FILE_PROTOCOL& root, EFI_FILE_INFO& info, loaded_files& files) {
  for (char16_t* unit = info.FileName; *unit != 0; ++unit) {
    if (*unit == u'/') *unit = u'\\';
  }
  EFI_FILE_PROTOCOL* file;
  if (EFI_STATUS status = root.Open(&root, &file, info.FileName, EFI_FILE_MODE_READ, 0)) {
    log_printf(LOG_ERROR "Failed to open file: %ls\n", info.FileName);
    return status;
  }
  const EFI_STATUS status = append_contents(*file, info, files);
  file->Close(file);
  return status;
}

EFI_STATUS append_named_files(const EFI_LOADED_IMAGE_PROTOCOL& image, utf16_text option,
                              loaded_files& files) {
  // One record serves twice for each file. Its FileName holds the name until the file is open, and
  // then it receives the answer of GetInfo, which needs room for a name as well.
  EFI_FILE_INFO file_info_buffer;
  utf16_text options = load_options_of(image);
  while (take_file_option(options, option, file_info_buffer.FileName)) {
    EFI_FILE_PROTOCOL* root;
    if (EFI_STATUS status = open_volume_of(image, file_info_buffer.FileName, root)) return status;
    const EFI_STATUS status = append_file(*root, file_info_buffer, files);
    root->Close(root);
    if (status != EFI_SUCCESS) return status;
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS load_files_from_option(const EFI_LOADED_IMAGE_PROTOCOL& image,
                                  const char16_t* option_name, uint32_t option_name_size,
                                  uint32_t soft_limit, uint32_t hard_limit, uint32_t* load_addr,
                                  uint32_t* load_size) {
  if (load_addr == nullptr || load_size == nullptr) return EFI_INVALID_PARAMETER;

  const utf16_text option(option_name, option_name_size / sizeof(char16_t));
  loaded_files files = {
      .address = 0, .size = 0, .soft_limit = soft_limit, .hard_limit = hard_limit};
  if (EFI_STATUS status = append_named_files(image, option, files)) {
    free_pages_of_size(files.size, files.address);
    return status;
  }
  *load_addr = files.address;
  *load_size = files.size;
  return files.size != 0 ? EFI_SUCCESS : EFI_NOT_READY;
}
