#include "uefi/services/memory_attributes.h"

#include "uefi/console/printer.h"
#include "uefi/firmware/platform_protocols.h"
#include "uefi/firmware/system_table.h"

void apply_image_memory_attributes(uint32_t base, uint32_t size, uint32_t code_size) {
  EFI_MEMORY_ATTRIBUTE_PROTOCOL* memory;
  if (locate_protocol(EFI_MEMORY_ATTRIBUTE_PROTOCOL_GUID, memory) != EFI_SUCCESS) return;

  uint64_t attributes;
  if (EFI_STATUS status = memory->GetMemoryAttributes(memory, base, size, &attributes)) {
    log_printf(LOG_WARNING "Failed to retrieve memory attributes for image region: 0x%lx\n",
               status);
    return;
  }

  // Read-only comes first, so that protected code never becomes writable and executable at once.
  if (memory->SetMemoryAttributes(memory, base, code_size, EFI_MEMORY_RO) != EFI_SUCCESS) {
    log_printf(LOG_WARNING "Failed to remap code region read-only\n");
  } else if (attributes & EFI_MEMORY_XP) {
    if (memory->ClearMemoryAttributes(memory, base, code_size, EFI_MEMORY_XP) != EFI_SUCCESS) {
      log_printf(LOG_WARNING "Failed to remap code region executable\n");
    }
  } else if (memory->SetMemoryAttributes(memory, base + code_size, size - code_size,
                                         EFI_MEMORY_XP) != EFI_SUCCESS) {
    log_printf(LOG_WARNING "Failed to remap data region non-executable\n");
  }
}
