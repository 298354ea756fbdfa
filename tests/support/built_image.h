// The image as it ships, around a kernel of the test's choice.
#pragma once

#include <map>

#include "tests/support/bytes.h"

inline const std::string wrap_kernel = PROJECT_ROOT "/scripts/wrap-kernel";

/// Link addresses by name; for C++, the name without its parameters.
std::map<std::string, uint32_t> symbols_of(const std::filesystem::path& elf);

struct built_image {
  explicit built_image(bytes kernel, uint32_t kernel_bss_size = 0);

  uint32_t operator[](const std::string& symbol) const;

  bytes kernel;
  bytes file;
  std::map<std::string, uint32_t> symbols;
};

/// The example kernel, made up to `size` with code and zeros.
bytes example_kernel(size_t size);
