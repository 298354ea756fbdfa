#pragma once

/// Copies the firmware's TPM event log into a record, since the kernel can no longer ask for it.
/// Without a TPM, or with a log whose sizes make no sense, it does nothing.
void install_tpm_event_log_table();
