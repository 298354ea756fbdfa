// Reads everything that the boot image hands to a kernel, the way a real kernel would find it.

#include <libfdt.h>

#include <cstring>
#include <span>

#include "boot/libfdt_guard.h"
#include "examples/kernel/board.h"
#include "include/boot_registers.h"
#include "include/kernel_records.h"
#include "include/processor.h"
#include "lib/address.h"
#include "lib/byte_order.h"
#include "lib/system_registers.h"
#include "lib/tree_check.h"
#include "lib/words.h"
#include "uefi/firmware/system_table.h"

namespace {

constexpr struct {
  EFI_GUID guid;
  char name[16];
} known_records[] = {
    {boot_memory_map_table_guid, "memory-map"},
    {cpu_state_table_guid, "cpu-state"},
    {memory_reserve_table_guid, "memory-reserve"},
    {QUARN_EFI_INITRD_MEDIA_GUID, "initrd"},
    {screen_info_table_guid, "screen"},
    {tpm_event_log_table_guid, "tpm-log"},
    {random_seed_table_guid, "random-seed"},
};

const char* on_or_off(uint32_t bit) { return bit != 0 ? "on" : "off"; }

void report_processor() {
  const uint32_t cpsr = read_cpsr();
  const uint32_t control = read_control_register(cpsr);
  const char* other_mode = (cpsr & psr_mode_mask) == psr_mode_supervisor ? "SVC" : "unexpected";
  print("kernel: %s mode, IRQ %s, FIQ %s\n", is_hyp_mode(cpsr) ? "HYP" : other_mode,
        on_or_off(~cpsr & psr_mask_irq), on_or_off(~cpsr & psr_mask_fiq));
  print("kernel: MMU %s, data cache %s, instruction cache %s\n", on_or_off(control & sctlr_mmu),
        on_or_off(control & sctlr_data_cache), on_or_off(control & sctlr_instruction_cache));
}

/// The low 32 bits of a number in "/chosen"; 0 when it is missing.
uint32_t chosen_number(const void* tree, const char* name) {
  int length;
  const void* value = fdt_getprop(tree, fdt_path_offset(tree, "/chosen"), name, &length);
  return value != nullptr ? read_be32(static_cast<const char*>(value) + length - sizeof(fdt32_t))
                          : 0;
}

/// SetVirtualAddressMap has made the system table's pointers virtual, and our MMU is off. The
/// memory map tells where they lead.
uint32_t physical_address(const void* tree, uint32_t address) {
  const uint32_t map = chosen_number(tree, map_start_property);
  const uint32_t size = chosen_number(tree, map_size_property);
  const uint32_t stride = chosen_number(tree, descriptor_size_property);
  for (uint32_t offset = 0; offset < size; offset += stride) {
    const auto& region = *pointer_to<EFI_MEMORY_DESCRIPTOR>(map + offset);
    if (region.Attribute & EFI_MEMORY_RUNTIME && address >= region.VirtualStart &&
        address - region.VirtualStart < region.NumberOfPages * EFI_PAGE_SIZE) {
      return low_word(address - region.VirtualStart + region.PhysicalStart);
    }
  }
  return address;
}

void report_records(const void* tree, const EFI_SYSTEM_TABLE& firmware) {
  const std::span tables(pointer_to<EFI_CONFIGURATION_TABLE>(
                             physical_address(tree, address_of(firmware.ConfigurationTable))),
                         firmware.NumberOfTableEntries);
  print("kernel: records");
  for (const auto& record : known_records) {
    for (const EFI_CONFIGURATION_TABLE& table : tables) {
      if (memcmp(&table.VendorGuid, &record.guid, sizeof record.guid) == 0) {
        print(" %s", record.name);
      }
    }
  }
  print("\n");
}

void report_device_tree(const void* tree) {
  // A boot loader's tree arrives as it is.
  if (!is_sound_tree(tree)) {
    print("kernel: the device tree is damaged\n");
    return;
  }
  const void* arguments = fdt_getprop(tree, fdt_path_offset(tree, "/chosen"), "bootargs", nullptr);
  print("kernel: bootargs \"%s\"\n", arguments != nullptr ? arguments : "");
  if (const uint32_t firmware = chosen_number(tree, system_table_property)) {
    report_records(tree, *pointer_to<EFI_SYSTEM_TABLE>(firmware));
  }
}

}  // namespace

extern "C" [[noreturn]] void report_and_power_off(const boot_registers& registers,
                                                  uint32_t address) {
  print("kernel: running at %#p\n", address);
  print("kernel: r0 %#p, r1 %#p, r2 %#p\n", registers.zero, registers.machine_type,
        registers.boot_parameters);
  report_processor();

  bind_libfdt_guard();
  const void* tree = pointer_to(registers.boot_parameters);
  if (tree != nullptr && registers.boot_parameters % 8 == 0 && fdt_check_header(tree) == 0) {
    report_device_tree(tree);
  }
  print("kernel: powering off\n");
  power_off();
}
