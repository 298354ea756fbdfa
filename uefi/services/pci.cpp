#include "uefi/services/pci.h"

#include <span>

#include "uefi/console/printer.h"
#include "uefi/firmware/platform_protocols.h"
#include "uefi/firmware/system_table.h"

namespace {

constexpr uint32_t command_register = 0x04;
constexpr uint16_t bus_master_enable = 1 << 2;

constexpr uint32_t class_register = 0x0a;
constexpr uint16_t class_vga_display = 0x0300;
constexpr uint16_t class_pci_bridge = 0x0604;

EFI_PCI_IO_PROTOCOL* device_of(EFI_HANDLE handle) {
  EFI_PCI_IO_PROTOCOL* pci;
  return handle_protocol(handle, EFI_PCI_IO_PROTOCOL_GUID, pci) == EFI_SUCCESS ? pci : nullptr;
}

bool read_register(EFI_PCI_IO_PROTOCOL& pci, uint32_t offset, uint16_t& value) {
  return pci.Pci.Read(&pci, EfiPciIoWidthUint16, offset, 1, &value) == EFI_SUCCESS;
}

bool is_behind_bridge(EFI_PCI_IO_PROTOCOL& pci) {
  UINTN segment;
  UINTN bus;
  UINTN device;
  UINTN function;
  return pci.GetLocation(&pci, &segment, &bus, &device, &function) == EFI_SUCCESS && bus != 0;
}

/// A display keeps its driver, since the kernel may go on using its frame buffer.
void disconnect_drivers(EFI_HANDLE handle) {
  EFI_PCI_IO_PROTOCOL* pci = device_of(handle);
  uint16_t device_class;
  if (pci != nullptr && is_behind_bridge(*pci) &&
      read_register(*pci, class_register, device_class) && device_class != class_vga_display) {
    boot_services().DisconnectController(handle, nullptr, nullptr);
  }
}

void close_bridge(EFI_HANDLE handle) {
  EFI_PCI_IO_PROTOCOL* pci = device_of(handle);
  uint16_t device_class;
  uint16_t command;
  if (pci == nullptr || !read_register(*pci, class_register, device_class) ||
      device_class != class_pci_bridge || !read_register(*pci, command_register, command) ||
      !(command & bus_master_enable)) {
    return;
  }
  command &= ~bus_master_enable;
  if (pci->Pci.Write(pci, EfiPciIoWidthUint16, command_register, 1, &command) != EFI_SUCCESS) {
    log_printf(LOG_ERROR "Failed to disable PCI busmastering\n");
  }
}

void report_failed_search() { log_printf(LOG_ERROR "Failed to locate PCI I/O handles'\n"); }

}  // namespace

void disable_pci_bus_mastering() {
  UINTN size = 0;
  const EFI_STATUS probe = locate_handles(EFI_PCI_IO_PROTOCOL_GUID, size, nullptr);
  if (probe != EFI_BUFFER_TOO_SMALL) {
    if (probe != EFI_SUCCESS && probe != EFI_NOT_FOUND) report_failed_search();
    return;
  }

  EFI_HANDLE* pci_handle;
  if (allocate_pool(EfiLoaderData, size, pci_handle) != EFI_SUCCESS) {
    log_printf(LOG_ERROR "Failed to allocate memory for 'pci_handle'\n");
    return;
  }
  if (locate_handles(EFI_PCI_IO_PROTOCOL_GUID, size, pci_handle) == EFI_SUCCESS) {
    // A driver may need its bridge in order to shut down, so all drivers go before any bridge.
    const std::span handles(pci_handle, size / sizeof(EFI_HANDLE));
    for (EFI_HANDLE handle : handles) disconnect_drivers(handle);
    for (EFI_HANDLE handle : handles) close_bridge(handle);
  } else {
    report_failed_search();
  }
  free_pool(pci_handle);
}
