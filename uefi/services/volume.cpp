#include "uefi/services/volume.h"

#include <cstring>
#include <iterator>

#include "lib/byte_order.h"
#include "uefi/console/printer.h"
#include "uefi/firmware/system_table.h"

EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL* device_path_from_text_cache;

namespace {

EFI_STATUS open_root(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL& file_system, EFI_FILE_PROTOCOL*& root) {
  const EFI_STATUS status = file_system.OpenVolume(&file_system, &root);
  if (status != EFI_SUCCESS) log_printf(LOG_ERROR "Failed to open volume\n");
  return status;
}

/// Replaces `name`, the text that the device path was made from, with the path in `node`.
/// A path that does not fit is refused: cut short, it could name another file.
EFI_STATUS copy_path_name(const EFI_DEVICE_PATH_PROTOCOL& node, file_name& name) {
  if (node.Type != MEDIA_DEVICE_PATH || node.SubType != MEDIA_FILEPATH_DP) {
    log_printf(LOG_WARNING "Unexpected device path node type: (%x, %x)\n", node.Type, node.SubType);
    return EFI_LOAD_ERROR;
  }
  const size_t length = read_le16(node.Length);
  if (length < sizeof node || length > sizeof node + sizeof name) return EFI_LOAD_ERROR;

  memset(name, 0, sizeof name);
  memcpy(name, &node + 1, length - sizeof node);
  return name[std::size(name) - 1] == 0 ? EFI_SUCCESS : EFI_LOAD_ERROR;
}

EFI_STATUS open_volume_on_path(const EFI_DEVICE_PATH_PROTOCOL* path, file_name& name,
                               EFI_FILE_PROTOCOL*& root) {
  const EFI_GUID& protocol = EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID;
  EFI_HANDLE device;
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* file_system;
  if (boot_services().LocateDevicePath(&protocol, &path, &device) != EFI_SUCCESS ||
      handle_protocol(device, protocol, file_system) != EFI_SUCCESS) {
    return EFI_NOT_FOUND;
  }
  // `path` has moved on to what lies behind the device.
  if (EFI_STATUS status = copy_path_name(*path, name)) return status;
  return open_root(*file_system, root);
}

EFI_STATUS open_volume_by_device_path(file_name& name, EFI_FILE_PROTOCOL*& root) {
  EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL* converter = device_path_from_text_cache;
  if (converter == nullptr &&
      locate_protocol(EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID, converter) != EFI_SUCCESS) {
    return EFI_UNSUPPORTED;
  }
  device_path_from_text_cache = converter;

  EFI_DEVICE_PATH_PROTOCOL* path = converter->ConvertTextToDevicePath(name);
  if (path == nullptr) return EFI_NOT_FOUND;
  const EFI_STATUS status = open_volume_on_path(path, name, root);
  free_pool(path);
  return status;
}

}  // namespace

EFI_STATUS open_volume_of(const EFI_LOADED_IMAGE_PROTOCOL& image, file_name& name,
                          EFI_FILE_PROTOCOL*& root) {
  EFI_STATUS status = open_volume_by_device_path(name, root);
  if (status != EFI_NOT_FOUND && status != EFI_UNSUPPORTED) return status;

  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* file_system;
  status = handle_protocol(image.DeviceHandle, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, file_system);
  if (status != EFI_SUCCESS) {
    log_printf(LOG_ERROR "Failed to handle fs_proto\n");
    return status;
  }
  return open_root(*file_system, root);
}
