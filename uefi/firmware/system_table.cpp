#include "uefi/firmware/system_table.h"

#include <cstring>
#include <span>

EFI_SYSTEM_TABLE* system_table;

const EFI_BOOT_SERVICES& boot_services() { return *system_table->BootServices; }

const EFI_RUNTIME_SERVICES& runtime_services() { return *system_table->RuntimeServices; }

void* find_configuration_table(const EFI_GUID& guid) {
  for (const EFI_CONFIGURATION_TABLE& entry :
       std::span(system_table->ConfigurationTable, system_table->NumberOfTableEntries)) {
    if (memcmp(&entry.VendorGuid, &guid, sizeof guid) == 0) return entry.VendorTable;
  }
  return nullptr;
}

EFI_STATUS install_configuration_table(const EFI_GUID& guid, void* record) {
  return boot_services().InstallConfigurationTable(&guid, record);
}

EFI_STATUS install_or_free_record(const EFI_GUID& guid, void* record) {
  const EFI_STATUS status = install_configuration_table(guid, record);
  if (status != EFI_SUCCESS) free_pool(record);
  return status;
}

void withdraw_and_free_record(const EFI_GUID& guid, void* record) {
  install_configuration_table(guid, nullptr);
  free_pool(record);
}

void free_pool(void* buffer) { boot_services().FreePool(buffer); }

EFI_STATUS locate_handles(const EFI_GUID& protocol, UINTN& size, EFI_HANDLE* handles) {
  return boot_services().LocateHandle(ByProtocol, &protocol, nullptr, &size, handles);
}

EFI_STATUS untyped::allocate_pool(EFI_MEMORY_TYPE type, UINTN size, void** buffer) {
  return boot_services().AllocatePool(type, size, buffer);
}

EFI_STATUS untyped::locate_protocol(const EFI_GUID& protocol, void** interface) {
  return boot_services().LocateProtocol(&protocol, nullptr, interface);
}

EFI_STATUS untyped::handle_protocol(EFI_HANDLE handle, const EFI_GUID& protocol, void** interface) {
  return boot_services().HandleProtocol(handle, &protocol, interface);
}
