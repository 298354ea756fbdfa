#pragma once

#include <cstdint>

/// Makes the first `code_size` bytes of a region read-only and executable, and the rest not
/// executable, where the firmware can. Failures only print.
void apply_image_memory_attributes(uint32_t base, uint32_t size, uint32_t code_size);
