/*
 * Plays the devices that the stub finds through its firmware. A device's constructor registers the
 * object with the current `scripted_firmware`, which must therefore exist first, and fills in the
 * protocol's functions. These are lambdas without captures, so they mostly find their object
 * through `self` and `as`. They report to `firmware().enter`, which logs the call and hands back a
 * failure if the test has ordered one. What the stub did is then read from the public fields.
 */
#include "tests/support/scripted_devices.h"

#include <algorithm>
#include <cstring>

#include "include/kernel_records.h"
#include "lib/address.h"
#include "tests/support/tree_builder.h"

namespace {

scripted_firmware& firmware() { return scripted_firmware::current(); }

// This works because a device derives from the protocol it hands out, so the pointer that comes
// back is the base of that very object.
template <typename Device, typename Protocol>
Device& as(Protocol* self) {
  return *static_cast<Device*>(self);
}

/// The GUID is spelled out, so that a wrong one in the stub finds nothing.
void attach(void* device, std::string_view protocol) {
  EFI_GUID id;
  memcpy(&id, guid(protocol).data(), sizeof id);
  // One pointer serves as both handle and interface, so the protocol has to lie at the very start
  // of the device.
  firmware().add_protocol(device, id, device);
}

// The copy counts as held by the stub until it goes back through FreePool, as with real firmware
// that leaves the freeing to the caller.
void* pool_copy(const bytes& contents) {
  return memcpy(firmware().allocate(EfiLoaderData, contents.size()), contents.data(),
                contents.size());
}

const bytes disk_node = {1, 4, 5, 0, 0x42};  // of odd length, so that the next node is unaligned
const bytes end_node = {0x7f, 0xff, 4, 0};

/// A file, or with an empty name a root directory.
struct open_file : EFI_FILE_PROTOCOL {
  open_file(scripted_volume& on, std::u16string file_name);

  scripted_volume& volume;
  std::u16string name;
  size_t position = 0;
};

open_file::open_file(scripted_volume& on, std::u16string file_name)
    : EFI_FILE_PROTOCOL{}, volume(on), name(std::move(file_name)) {
  // `Close` takes this back. Until then `holds_nothing` is false, which shows a file or root
  // directory left open.
  ++firmware().open_objects;
  Open = [](Self* self, Self** file, const char16_t* wanted, uint64_t mode, uint64_t attributes) {
    require(mode == 1 && attributes == 0, "a file opened for more than reading");
    scripted_volume& volume = as<open_file>(self).volume;
    // Noted before `enter`, so that a refused attempt shows up in `opened` as well.
    volume.opened.emplace_back(wanted);
    if (EFI_STATUS failure = firmware().enter("Open")) return failure;
    if (!volume.files.contains(wanted)) return EFI_NOT_FOUND;
    *file = new open_file(volume, wanted);
    return EFI_SUCCESS;
  };
  Close = [](Self* self) {
    // The object goes even if `enter` then reports a failure, so `self` is dead after this call
    // whatever the status.
    delete &as<open_file>(self);
    --firmware().open_objects;
    return firmware().enter("Close");
  };
  GetInfo = [](Self* self, const EFI_GUID*, UINTN* size, void* buffer) {
    if (EFI_STATUS failure = firmware().enter("GetInfo")) return failure;
    const auto& file = as<open_file>(self);
    const auto& claimed = file.volume.claimed_sizes;
    // The bytes around `FileSize` stay 0xa5, so a caller that leans on another field gets
    // nonsense. A claimed size wins over the true one, which lets a file turn out shorter or
    // longer than announced.
    static_cast<EFI_FILE_INFO*>(memset(buffer, 0xa5, *size))->FileSize =
        claimed.contains(file.name) ? claimed.at(file.name) : file.volume.files[file.name].size();
    return EFI_SUCCESS;
  };
  Read = [](Self* self, UINTN* size, void* buffer) {
    if (EFI_STATUS failure = firmware().enter("Read")) return failure;
    auto& file = as<open_file>(self);
    // The count is the least of three: with 3000 bytes, 2500 of them read, and room for 1000, the
    // caller gets 500, or fewer if `longest_read` is lower. At the end it gets zero bytes and a
    // success.
    const bytes& contents = file.volume.files[file.name];
    *size = std::min({*size, contents.size() - file.position, file.volume.longest_read});
    std::ranges::copy(slice(contents, file.position, *size), static_cast<uint8_t*>(buffer));
    file.position += *size;
    return EFI_SUCCESS;
  };
}

EFI_STATUS change_attributes(EFI_MEMORY_ATTRIBUTE_PROTOCOL* self, const std::string& how,
                             uint64_t base, uint64_t length, uint64_t attributes) {
  // The change is recorded even if `enter` then makes it fail. The `attributes` field stays as it
  // was, so later queries still give the first value.
  as<scripted_memory_attributes>(self).changes.push_back(how + " " + hex(base) + " " + hex(length) +
                                                         " " + hex(attributes));
  return firmware().enter("ChangeMemoryAttributes");
}

}  // namespace

scripted_volume::scripted_volume() : EFI_SIMPLE_FILE_SYSTEM_PROTOCOL{} {
  attach(this, "964e5b22-6459-11d2-8e39-00a0c969723b");
  // Makes a new root directory on each call, which the caller has to close like any other file.
  OpenVolume = [](EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* self, EFI_FILE_PROTOCOL** root) {
    if (EFI_STATUS failure = firmware().enter("OpenVolume")) return failure;
    *root = new open_file(as<scripted_volume>(self), u"");
    return EFI_SUCCESS;
  };
}

scripted_path_converter::scripted_path_converter() : EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL{} {
  static scripted_path_converter* self;  // the one function of this protocol is not told
  // The pointer is shared by all converters, so the newest one answers.
  self = this;
  attach(this, "05c99a21-c70f-4ad2-8a5f-35df3343f51e");
  // Gives the volume `disk` a path, so that LocateDevicePath can lead from a converted text to it.
  firmware().device_paths[&disk] = disk_node;

  ConvertTextToDevicePath = [](const char16_t* text) -> EFI_DEVICE_PATH_PROTOCOL* {
    // The function returns a pointer and no status, so an ordered failure of any kind shows as
    // null.
    if (firmware().enter("ConvertTextToDevicePath") != EFI_SUCCESS) return nullptr;
    std::u16string_view name = text;
    const bool on_disk = name.starts_with(u"disk:");
    if (on_disk) name.remove_prefix(5);
    // Two bytes a unit, with the terminating zero: "disk:a\b" leaves three units, so the name
    // takes 8 bytes and its node 4 + 8 = 12.
    const bytes path_name = bytes_at(name.data(), 2 * (name.size() + 1));
    const bytes node = bytes{4, 4} + number(4 + path_name.size(), 2) + path_name;
    // For "disk:a\b" this makes 5 + 12 + 4 = 21 bytes. Without the prefix the disk node is left
    // out, and the path starts with the file node.
    const bytes path = (on_disk ? disk_node : bytes()) + self->file_node.value_or(node) + end_node;
    return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(pool_copy(path));
  };
}

scripted_initrd_provider::scripted_initrd_provider(bytes disk)
    : EFI_LOAD_FILE2_PROTOCOL{}, contents(std::move(disk)), announced_size(contents.size()) {
  attach(this, "4006c0c1-fcb3-403e-996d-4a6c8724e06d");
  // The length of 20 covers the node's four header bytes and the 16 of the GUID.
  firmware().device_paths[this] = bytes{4, 3, 20, 0} + guid(initrd_guid);

  LoadFile = [](Self* self, const EFI_DEVICE_PATH_PROTOCOL* path, bool policy, UINTN* size,
                void* buffer) {
    // LocateDevicePath moves the path past the provider's own node, so just the end node may be
    // left here.
    require(bytes_at(path, 4) == end_node && !policy, "LoadFile with the wrong path or policy");
    if (EFI_STATUS failure = firmware().enter("LoadFile")) return failure;
    const auto& provider = as<scripted_initrd_provider>(self);
    // A caller with too little room learns the size and comes back. If a test sets
    // `announced_size` above the true one, the second call succeeds with fewer bytes than the
    // caller made room for.
    if (*size < provider.announced_size) {
      *size = provider.announced_size;
      return EFI_BUFFER_TOO_SMALL;
    }
    *size = provider.contents.size();
    std::ranges::copy(provider.contents, static_cast<uint8_t*>(buffer));
    return EFI_SUCCESS;
  };
}

scripted_tpm::scripted_tpm() : EFI_TCG2_PROTOCOL{} {
  attach(this, "607f766c-7455-42be-930b-e4d76db2720f");
  GetEventLog = [](Self* self, uint32_t format, uint64_t* start, uint64_t* last, bool* truncated) {
    if (EFI_STATUS failure = firmware().enter("GetEventLog")) return failure;
    // The caller gets the address of `log` itself and no copy, so the log must not be resized
    // while the stub may read it. Without a `last_entry` the last address is zero.
    const auto& tpm = as<scripted_tpm>(self);
    if (format != tpm.log_format) return EFI_INVALID_PARAMETER;
    *start = address_of(tpm.log.data());
    *last = tpm.last_entry ? *start + *tpm.last_entry : 0;
    *truncated = false;
    return EFI_SUCCESS;
  };
  HashLogExtendEvent = [](Self* self, uint64_t flags, uint64_t data, uint64_t size,
                          EFI_TCG2_EVENT* event) {
    require(flags == 0, "a measurement that is not whole");
    // The event's size comes from the pool's account, so the event must be the start of a held
    // pool block. The measurement is recorded even if `enter` then reports a failure.
    as<scripted_tpm>(self).measurements.push_back(
        {bytes_at(pointer_to(data), size), bytes_at(event, firmware().pool.at(event).size)});
    return firmware().enter("HashLogExtendEvent");
  };
}

scripted_generator::scripted_generator() : EFI_RNG_PROTOCOL{} {
  attach(this, "3152bca5-eade-433d-862e-c01cdc291f44");
  GetRNG = [](EFI_RNG_PROTOCOL*, const EFI_GUID* algorithm, UINTN size, uint8_t* value) {
    require(algorithm == nullptr ||
                bytes_at(algorithm, 16) == guid("e43176d7-b6e8-4827-b784-7ffdc4b68561"),
            "an unknown algorithm");
    if (EFI_STATUS failure = firmware().enter("GetRNG")) return failure;
    memset(value, algorithm != nullptr ? 0x11 : 0x22, size);
    return EFI_SUCCESS;
  };
}

scripted_display::mode_info display_mode(uint32_t width, uint32_t height, uint32_t format,
                                         EFI_PIXEL_BITMASK masks) {
  // The width comes twice, the second time as the length of a scan line, so lines have no padding.
  return {0, width, height, static_cast<EFI_GRAPHICS_PIXEL_FORMAT>(format), masks, width};
}

// `state` points into `modes`, so `modes` has to be initialised first and must not be resized
// later. `current` must be a valid index.
scripted_display::scripted_display(std::vector<mode_info> all_modes, uint32_t current)
    : EFI_GRAPHICS_OUTPUT_PROTOCOL{},
      modes(std::move(all_modes)),
      state{modes.size(), current, &modes[current], sizeof(mode_info), 0xc0000000} {
  attach(this, "9042a9de-23dc-4a38-96fb-7aded080516a");
  Mode = &state;
  // The description is a pool copy that the caller has to free; one that is forgotten shows up in
  // `loose_blocks`.
  QueryMode = [](Self* self, uint32_t mode, UINTN* size, mode_info** info) {
    if (EFI_STATUS failure = firmware().enter("QueryMode")) return failure;
    *size = sizeof **info;
    *info = static_cast<mode_info*>(
        pool_copy(bytes_at(&as<scripted_display>(self).modes.at(mode), *size)));
    return EFI_SUCCESS;
  };
  SetMode = [](Self* self, uint32_t mode) {
    if (EFI_STATUS failure = firmware().enter("SetMode")) return failure;
    self->Mode->Mode = mode;
    // The number and the description change together, and neither changes after an ordered
    // failure.
    self->Mode->Info = &as<scripted_display>(self).modes.at(mode);
    return EFI_SUCCESS;
  };
}

scripted_pci_device::scripted_pci_device(uint32_t bus_number, uint16_t class_code,
                                         uint16_t first_command)
    : EFI_PCI_IO_PROTOCOL{}, bus(bus_number), device_class(class_code), command(first_command) {
  attach(this, "4cf5b200-68b8-4ca5-9eec-b23e3f50029a");
  // The other three numbers are 7 on each device, so a caller that takes one of them for the bus
  // gets a wrong answer.
  GetLocation = [](Self* self, UINTN* segment, UINTN* bus, UINTN* device, UINTN* function) {
    *segment = *device = *function = 7;
    *bus = as<scripted_pci_device>(self).bus;
    return firmware().enter("GetLocation");
  };
  Pci.Read = [](Self* self, EFI_PCI_IO_PROTOCOL_WIDTH width, uint32_t offset, UINTN count,
                void* value) {
    // Lets through single 16-bit reads of the two words that the device models, and aborts on
    // anything else.
    require(width == 1 && count == 1 && (offset == 0x04 || offset == 0x0a), "an odd PCI read");
    const auto& device = as<scripted_pci_device>(self);
    *static_cast<uint16_t*>(value) = offset == 0x04 ? device.command : device.device_class;
    return firmware().enter("Pci.Read");
  };
  Pci.Write = [](Self* self, EFI_PCI_IO_PROTOCOL_WIDTH width, uint32_t offset, UINTN count,
                 void* value) {
    require(width == 1 && count == 1 && offset == 0x04, "an odd PCI write");
    if (EFI_STATUS failure = firmware().enter("Pci.Write")) return failure;
    // The new word is kept, so later reads return it and the test can see which bits the stub has
    // changed.
    as<scripted_pci_device>(self).command = *static_cast<uint16_t*>(value);
    return EFI_SUCCESS;
  };
}

scripted_memory_attributes::scripted_memory_attributes(uint64_t first_attributes)
    : EFI_MEMORY_ATTRIBUTE_PROTOCOL{}, attributes(first_attributes) {
  attach(this, "f4560cf6-40ec-4b4a-a192-bf1d57d0b189");
  // The range is ignored: one value answers for all of memory.
  GetMemoryAttributes = [](Self* self, uint64_t, uint64_t, uint64_t* result) {
    *result = as<scripted_memory_attributes>(self).attributes;
    return firmware().enter("GetMemoryAttributes");
  };
  SetMemoryAttributes = [](Self* self, uint64_t base, uint64_t length, uint64_t bits) {
    return change_attributes(self, "set", base, length, bits);
  };
  ClearMemoryAttributes = [](Self* self, uint64_t base, uint64_t length, uint64_t bits) {
    return change_attributes(self, "clear", base, length, bits);
  };
}

// Members are built in the order of their declaration. `firmware` comes first there, because the
// devices attach themselves to it.
full_machine::full_machine()
    : display({display_mode(640, 480, 1), display_mode(800, 600, 1),
               display_mode(640, 480, 2, {0xf800, 0x7e0, 0x1f, 0})}),
      firmware_tree(build_tree({{"", "model", text_value("firmware")}})) {
  // This table points at a member and not at a pool block, so FreePool would reject it. The seed
  // below is a pool copy, which the stub can free.
  firmware.set_table(EFI_DTB_TABLE_GUID, firmware_tree.data());
  firmware.set_table(random_seed_table_guid, pool_copy(words({8, 1, 2})));
  firmware.set_variable(u"RandomSeed", seed_guid, {bytes(16, 0x33)});
  home.files[u"tree.dtb"] = build_tree({{"", "model", text_value("file")}});
  home.files[u"one"] = bytes(3000, 1);
  converter.disk.files[u"a\\b"] = bytes(3000, 2);
}
