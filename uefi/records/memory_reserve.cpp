#include "uefi/records/memory_reserve.h"

#include "include/kernel_records.h"
#include "uefi/console/printer.h"
#include "uefi/firmware/system_table.h"

void install_memory_reserve_table() {
  memory_reserve_table* record;
  if (allocate_pool(EfiLoaderData, sizeof *record, record) != EFI_SUCCESS) {
    log_printf(LOG_ERROR "Failed to allocate memreserve entry!\n");
    return;
  }
  *record = {};
  if (install_configuration_table(memory_reserve_table_guid, record) != EFI_SUCCESS) {
    log_printf(LOG_ERROR "Failed to install memreserve config table!\n");
  }
}
