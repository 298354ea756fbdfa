// The ways into the decompressor and out of it.
#pragma once

#include <cstdint>

/// r0 to r2, as a boot loader gives them to the image and as the image gives them to the kernel.
struct boot_registers {
  uint32_t zero;             // ignored on the way in
  uint32_t machine_type;     // all ones under UEFI
  uint32_t boot_parameters;  // physical address, usually of a device tree
};

/// Where the UEFI stub joins the decompressor. Boot services must be gone, an active translation
/// must map every address to itself, and the kernel's memory must lie apart from the image.
extern "C" [[noreturn]] void uefi_handoff_entry(uint32_t kernel_exec_address,
                                                const void* boot_device_tree, uint32_t tree_size);
