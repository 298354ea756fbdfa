// The memory in which the kernel is unpacked and runs.
#pragma once

#include "uefi/firmware/types.h"

struct kernel_placement {
  uint32_t kernel_exec_address;
  uint32_t image_size;  // 0: the kernel owns no pages but the reserved window
  uint32_t reserve_addr;
  uint32_t reserve_size;
};

/// Reserves the kernel's window in the first memory that holds it. The place depends on the
/// firmware's memory map alone. A failure holds nothing and leaves `placement` untouched.
EFI_STATUS place_kernel_image(kernel_placement& placement);
