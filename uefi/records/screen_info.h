// The record that describes the frame buffer.
#pragma once

#include "include/kernel_records.h"
#include "uefi/firmware/console_protocols.h"

/// Installs a record that is all zero; null when that fails.
screen_info_table* allocate_screen_info_table();

/// Withdraws and frees the record, if there is one.
void free_screen_info_table(screen_info_table* record);

/// Describes the output's current mode in a record that is all zero.
void fill_screen_info_table(screen_info_table& record, const EFI_GRAPHICS_OUTPUT_PROTOCOL& output);

/// The span from the lowest set bit to the highest, gaps included; 0 and 0 for an empty mask.
void mask_position_and_size(uint32_t mask, uint8_t& shift, uint8_t& bits);
