// XZ's ARM filter. The encoder turns the target of every BL instruction into a position, so that
// calls of one function look alike and compress better.
#pragma once

#include <cstdint>
#include <span>

#include "lib/xz/crc32.h"

/// Makes the targets relative again and returns the CRC-32 of the result: one pass serves both.
/// `data` begins on a word boundary.
uint32_t undo_branch_filter_and_crc32(std::span<uint8_t> data, const crc32_word_tables& tables);
