// Measuring the stub's inputs into the TPM.
#pragma once

#include "uefi/firmware/tcg2.h"

EFI_STATUS locate_tpm(EFI_TCG2_PROTOCOL*& tpm);

enum tagged_event_index { initrd_event, load_options_event };

/// Has the firmware hash the bytes, extend a PCR and log the event. Without a TPM the result is
/// EFI_UNSUPPORTED, in silence; any other failure prints a warning.
EFI_STATUS measure_tagged_event(uint32_t data_address, uint32_t data_size,
                                tagged_event_index event_index);
