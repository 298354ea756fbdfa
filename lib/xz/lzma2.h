// LZMA2: a series of chunks, each stored or packed with LZMA, and the resets between them.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "lib/xz/input.h"
#include "lib/xz/lzma_sdk.h"
#include "lib/xz/xz.h"

/// LZMA2's limit on lc + lp, the bits that choose among the literal coders.
inline constexpr unsigned lzma2_max_literal_bits = 4;

inline constexpr size_t lzma_base_probabilities = 1846;
inline constexpr size_t lzma_literal_probabilities = 768;

struct lzma2_state {
  CLzmaDec lzma;
  std::array<CLzmaProb,
             lzma_base_probabilities + (lzma_literal_probabilities << lzma2_max_literal_bits)>
      probabilities;
};

/// Decodes chunks up to the end marker, then shortens `output` to what they held.
/// `state` is scratch space. Success is XZ_OK.
xz_ret decode_lzma2(lzma2_state& state, uint32_t dictionary_size, xz_input& input,
                    std::span<uint8_t>& output);
