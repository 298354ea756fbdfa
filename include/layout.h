// The numbers that C++, assembly and the linker script must agree on.
#pragma once

// clang-format off
#if defined(LINKER_SCRIPT)
#define SHARED_CONSTANT(name, value) name = value
#elif defined(__ASSEMBLER__)
#define SHARED_CONSTANT(name, value) .equ name, value
#else
#include <cstdint>
#define SHARED_CONSTANT(name, value) inline constexpr uint32_t name = value
#endif
// clang-format on

// The kernel runs this far above the base of its RAM, with the boot page directory just below it.
SHARED_CONSTANT(kernel_text_offset, 0x8000);
SHARED_CONSTANT(boot_page_directory_size, 0x4000);
SHARED_CONSTANT(kernel_base_alignment, 0x200000);

// Under UEFI the kernel owns a window of memory that begins a little above its base.
// The room is what that leaves for the kernel and its zero-filled data.
SHARED_CONSTANT(kernel_window_offset, 0x3000);
SHARED_CONSTANT(kernel_window_size, 0x2000000);
SHARED_CONSTANT(kernel_window_room, kernel_window_offset + kernel_window_size - kernel_text_offset);

SHARED_CONSTANT(decompressor_stack_size, 0x1000);
SHARED_CONSTANT(decompressor_heap_size, 0x10000);

// An image that is in the kernel's way moves to the boundary at or below kernel end + margin.
SHARED_CONSTANT(relocation_margin, 0x900);
SHARED_CONSTANT(relocation_alignment, 0x100);

// HVBAR holds no lower bits.
SHARED_CONSTANT(hyp_vector_alignment, 32);

SHARED_CONSTANT(pe_section_alignment, 0x1000);
SHARED_CONSTANT(pe_file_alignment, 0x200);
