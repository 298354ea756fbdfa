// Load addresses on either side of each boundary that the start code draws.
#pragma once

#include "tests/support/built_image.h"

struct placement {
  std::string name;
  uint32_t load_address;
  bool moves;
  bool defers_caches;
};

/// The addresses are multiples of `step`, as close to each boundary as that allows.
std::vector<placement> placements_around(const built_image& image, uint32_t kernel_address,
                                         uint32_t step);

struct relocation {
  uint32_t source;
  uint32_t destination;
};

/// Where an image goes if it has to move.
relocation relocation_of(const built_image& image, uint32_t load_address, uint32_t kernel_address);
