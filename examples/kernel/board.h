// Two of QEMU's boards: virt, and vexpress-a9 for the Cortex-A9 that virt does not offer.
#pragma once

/// Formats like the UEFI stub's messages and writes to the serial port.
void print(const char* format, ...);

[[noreturn]] void power_off();
