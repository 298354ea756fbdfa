/*
 * Wraps a kernel into an image by running the wrap-kernel script in a scratch folder, and keeps
 * the image's bytes together with the symbols of the ELF file made beside it.
 */
#include "tests/support/built_image.h"

#include <sstream>

#include "tests/support/process.h"

built_image::built_image(bytes flat_kernel, uint32_t kernel_bss_size)
    : kernel(std::move(flat_kernel)) {
  const scratch_folder folder;
  write_file(folder / "kernel", kernel);
  run({wrap_kernel, "kernel", std::to_string(kernel_bss_size), "image", "elf"}, folder.path);
  file = read_file(folder / "image");
  symbols = symbols_of(folder / "elf");
}

std::map<std::string, uint32_t> symbols_of(const std::filesystem::path& elf) {
  std::istringstream lines(run({"arm-none-eabi-nm", "-nC", "--defined-only", elf}, ARM_BUILD));
  std::map<std::string, uint32_t> symbols;
  uint32_t address;
  char type;
  for (std::string name; lines >> std::hex >> address >> type >> std::ws && getline(lines, name);) {
    // nm sorts by address and emplace() keeps the first entry, so of several overloads the lowest
    // address stays.
    symbols.emplace(name.substr(0, name.find('(')), address);
  }
  return symbols;
}

uint32_t built_image::operator[](const std::string& symbol) const {
  if (!symbols.contains(symbol)) throw std::runtime_error("the image has no " + symbol);
  return symbols.at(symbol);
}

bytes example_kernel(size_t size) {
  const bytes start = read_file(ARM_BUILD "/example_kernel.bin") + arm_code(20000);
  const bytes end = noise(100);
  // `size` must be at least that of start and end together, as the unsigned subtraction would wrap
  // below it.
  return start + bytes(size - start.size() - end.size()) + end;
}
