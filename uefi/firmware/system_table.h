// The stub's one way to the firmware, and typed forms of the calls that it makes most.
#pragma once

#include "uefi/firmware/console_protocols.h"
#include "uefi/firmware/services.h"
#include "uefi/firmware/types.h"

struct EFI_CONFIGURATION_TABLE {
  EFI_GUID VendorGuid;
  void* VendorTable;
};

struct EFI_SYSTEM_TABLE {
  EFI_TABLE_HEADER Hdr;
  const char16_t* FirmwareVendor;
  uint32_t FirmwareRevision;
  EFI_HANDLE ConsoleInHandle;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* ConIn;
  EFI_HANDLE ConsoleOutHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* ConOut;
  EFI_HANDLE StandardErrorHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* StdErr;
  EFI_RUNTIME_SERVICES* RuntimeServices;
  EFI_BOOT_SERVICES* BootServices;
  UINTN NumberOfTableEntries;
  EFI_CONFIGURATION_TABLE* ConfigurationTable;
};
static_assert(sizeof(EFI_SYSTEM_TABLE) == 72);
inline constexpr uint64_t EFI_SYSTEM_TABLE_SIGNATURE = 0x5453595320494249;  // "IBI SYST"

/// Set by the entry point, before anything else runs.
extern EFI_SYSTEM_TABLE* system_table;

const EFI_BOOT_SERVICES& boot_services();
const EFI_RUNTIME_SERVICES& runtime_services();

/// The first table under `guid`, or null.
void* find_configuration_table(const EFI_GUID& guid);

EFI_STATUS install_configuration_table(const EFI_GUID& guid, void* record);

/// Installs a pool block as a table, or frees it if the firmware refuses.
EFI_STATUS install_or_free_record(const EFI_GUID& guid, void* record);

/// Gives an installed record up. The table goes first, so that it never points at freed memory.
void withdraw_and_free_record(const EFI_GUID& guid, void* record);

void free_pool(void* buffer);

/// LocateHandle, for the handles that have a protocol. `size` counts bytes.
EFI_STATUS locate_handles(const EFI_GUID& protocol, UINTN& size, EFI_HANDLE* handles);

namespace untyped {
EFI_STATUS allocate_pool(EFI_MEMORY_TYPE type, UINTN size, void** buffer);
EFI_STATUS locate_protocol(const EFI_GUID& protocol, void** interface);
EFI_STATUS handle_protocol(EFI_HANDLE handle, const EFI_GUID& protocol, void** interface);
}  // namespace untyped

// The firmware hands pointers out as void*. These put the type back.

template <typename T>
EFI_STATUS allocate_pool(EFI_MEMORY_TYPE type, UINTN size, T*& buffer) {
  return untyped::allocate_pool(type, size, reinterpret_cast<void**>(&buffer));
}

template <typename T>
EFI_STATUS locate_protocol(const EFI_GUID& protocol, T*& interface) {
  return untyped::locate_protocol(protocol, reinterpret_cast<void**>(&interface));
}

template <typename T>
EFI_STATUS handle_protocol(EFI_HANDLE handle, const EFI_GUID& protocol, T*& interface) {
  return untyped::handle_protocol(handle, protocol, reinterpret_cast<void**>(&interface));
}
