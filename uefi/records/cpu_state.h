// The record of the processor's state.
#pragma once

#include "uefi/firmware/types.h"

/// Publishes the state at entry. Refuses a processor without the long-descriptor translation tables
/// (LPAE) that the kernel needs.
EFI_STATUS install_cpu_state_table();

/// Adds the state at hand-over to the installed record. It calls no firmware service.
void record_exit_cpu_state();
