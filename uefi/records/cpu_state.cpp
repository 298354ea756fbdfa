#include "uefi/records/cpu_state.h"

#include "include/kernel_records.h"
#include "include/processor.h"
#include "lib/system_registers.h"
#include "uefi/console/printer.h"
#include "uefi/firmware/system_table.h"

namespace {

cpu_state_table* cpu_state;

/// The fields of the ID registers are signed: a higher number promises all that a lower one does,
/// but 8 to 15 stand for -8 to -1, and promise nothing.
bool has_long_descriptors() {
  constexpr uint32_t vmsa_with_lpae = 5;
  constexpr uint32_t sign_bit = 8;
  const uint32_t vmsa = read_id_mmfr0() & mmfr0_vmsa_mask;
  return vmsa >= vmsa_with_lpae && !(vmsa & sign_bit);
}

}  // namespace

EFI_STATUS install_cpu_state_table() {
  const uint32_t cpsr = read_cpsr();
  const uint32_t control = read_control_register(cpsr);
  log_printf(LOG_INFO "Entering in %s mode with MMU %sabled\n", is_hyp_mode(cpsr) ? "HYP" : "SVC",
             control & sctlr_mmu ? "en" : "dis");

  if (EFI_STATUS status = allocate_pool(EfiLoaderData, sizeof *cpu_state, cpu_state)) {
    log_printf(LOG_ERROR "allocate_pool() failed\n");
    return status;
  }
  cpu_state->entry_cpsr = cpsr;
  cpu_state->entry_sctlr = control;

  if (EFI_STATUS status = install_configuration_table(cpu_state_table_guid, cpu_state)) {
    log_printf(LOG_ERROR "install_configuration_table() failed\n");
    free_pool(cpu_state);
    return status;
  }
  if (!has_long_descriptors()) {
    log_printf(LOG_ERROR "This LPAE kernel is not supported by your CPU\n");
    withdraw_and_free_record(cpu_state_table_guid, cpu_state);
    return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}

void record_exit_cpu_state() {
  cpu_state->exit_cpsr = read_cpsr();
  cpu_state->exit_sctlr = read_control_register(cpu_state->exit_cpsr);
}
