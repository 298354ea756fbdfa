// Where RAM begins, on the boot-loader road. This runs before the image's data is set up: it has a
// stack, and may use no writable data and no global offset table.
#pragma once

#include <cstdint>

/// Returns `guess` unless the device tree at `boot_parameters` rules it out; then the lowest usable
/// address, aligned up for the kernel. Anything but a usable tree leaves the guess standing.
extern "C" uint32_t choose_ram_base(uint32_t guess, uint32_t boot_parameters);
