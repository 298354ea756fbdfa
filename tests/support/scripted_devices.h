// Devices for the scripted firmware. Each attaches itself to the current one, and is its own
// handle.
#pragma once

#include "tests/support/scripted_firmware.h"
#include "uefi/firmware/platform_protocols.h"
#include "uefi/firmware/tcg2.h"

struct scripted_volume : EFI_SIMPLE_FILE_SYSTEM_PROTOCOL {
  scripted_volume();

  std::map<std::u16string, bytes> files;
  std::map<std::u16string, uint64_t> claimed_sizes;  // where they are not the true ones
  size_t longest_read = SIZE_MAX;
  std::vector<std::u16string> opened;
};

/// The volume that the image came from.
struct home_volume : scripted_volume {
  home_volume() { scripted_firmware::current().image.DeviceHandle = this; }
};

/// Takes "disk:NAME" for a file on `disk`, and any other text for a path that leads nowhere.
struct scripted_path_converter : EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL {
  scripted_path_converter();

  scripted_volume disk;
  std::optional<bytes> file_node;  // in place of the one that NAME gives
};

struct scripted_initrd_provider : EFI_LOAD_FILE2_PROTOCOL {
  explicit scripted_initrd_provider(bytes disk);

  bytes contents;
  size_t announced_size;
};

struct scripted_tpm : EFI_TCG2_PROTOCOL {
  struct measurement {
    bytes data;
    bytes event;
  };
  scripted_tpm();

  uint32_t log_format = EFI_TCG2_EVENT_LOG_FORMAT_TCG_2;
  bytes log = bytes(32);
  std::optional<int> last_entry;  // from the log's start
  std::vector<measurement> measurements;
};

/// Gives bytes of 0x11 with the raw algorithm and of 0x22 with the default one.
struct scripted_generator : EFI_RNG_PROTOCOL {
  scripted_generator();
};

struct scripted_display : EFI_GRAPHICS_OUTPUT_PROTOCOL {
  using mode_info = EFI_GRAPHICS_OUTPUT_MODE_INFORMATION;
  explicit scripted_display(std::vector<mode_info> all_modes, uint32_t current = 0);

  std::vector<mode_info> modes;
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE state;
};

scripted_display::mode_info display_mode(uint32_t width, uint32_t height, uint32_t format,
                                         EFI_PIXEL_BITMASK masks = {});

struct scripted_pci_device : EFI_PCI_IO_PROTOCOL {
  scripted_pci_device(uint32_t bus_number, uint16_t class_code, uint16_t first_command);

  uint32_t bus;
  uint16_t device_class;
  uint16_t command;
};

struct scripted_memory_attributes : EFI_MEMORY_ATTRIBUTE_PROTOCOL {
  explicit scripted_memory_attributes(uint64_t first_attributes);

  uint64_t attributes;
  std::vector<std::string> changes;  // as "set BASE LENGTH ATTRIBUTES" or "clear ..."
};

/// A firmware with one of every device but an initial RAM disk provider. Its volumes hold
/// "tree.dtb", "one" and "disk:a\b".
struct full_machine {
  full_machine();

  scripted_firmware firmware;
  home_volume home;
  scripted_path_converter converter;
  scripted_tpm tpm;
  scripted_generator generator;
  scripted_display display;
  scripted_pci_device bridge{0, 0x0604, 0x0007};
  scripted_pci_device card{1, 0x0200, 0x0007};
  bytes firmware_tree;
};
