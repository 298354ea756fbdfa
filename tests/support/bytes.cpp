/*
 * Makes, cuts and converts the byte strings that the tests work on, and moves them to and from
 * files. Numbers are copied straight from memory, so the little-endian results rely on a
 * little-endian host.
 */
#include "tests/support/bytes.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

bytes bytes_at(const void* address, size_t size) {
  const auto* first = static_cast<const uint8_t*>(address);
  return {first, first + size};
}

bytes slice(const bytes& whole, size_t offset, size_t size) {
  // The offset is checked first so that the subtraction cannot wrap. Comparing offset + size
  // instead would let a huge size overflow and pass.
  if (offset > whole.size() || size > whole.size() - offset) throw std::out_of_range("slice");
  return bytes_at(whole.data() + offset, size);
}

bytes number(uint64_t value, size_t width) { return bytes_at(&value, width); }

bytes words(const std::vector<uint32_t>& values) {
  return bytes_at(values.data(), values.size() * sizeof(uint32_t));
}

uint64_t number_at(const bytes& whole, size_t offset, size_t width) {
  // Starts at the most significant byte, the last one: 34 12 gives 0x12, then 0x1234.
  uint64_t value = 0;
  while (width-- != 0) value = value << 8 | whole.at(offset + width);
  return value;
}

bytes noise(size_t size, uint32_t seed) {
  bytes result(size);
  std::ranges::generate(result, std::mt19937(seed));
  return result;
}

bytes arm_code(size_t size) { return slice(read_file(u_boot_binary), 0, size); }

bytes guid(std::string_view text) {
  const auto field = [&](size_t offset, size_t width) {
    return number(std::stoul(std::string(text.substr(offset, 2 * width)), nullptr, 16), width);
  };
  // The first three fields are stored little-endian and the rest in the order of the text, with
  // the offsets stepping over the hyphens: 00112233-4455-6677-8899-... becomes 33 22 11 00 55 44
  // 77 66 88 99 and so on.
  bytes result = field(0, 4) + field(9, 2) + field(14, 2);
  for (const size_t offset : {19, 21, 24, 26, 28, 30, 32, 34}) result = result + field(offset, 1);
  return result;
}

std::string hex(uint64_t value) {
  std::ostringstream text;
  text << std::hex << value;
  return text.str();
}

bytes read_file(const std::filesystem::path& path) {
  bytes contents(file_size(path));
  std::ifstream(path, std::ios::binary)
      .read(reinterpret_cast<char*>(contents.data()), std::ssize(contents));
  return contents;
}

void write_file(const std::filesystem::path& path, const bytes& contents) {
  create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(contents.data()), std::ssize(contents));
}
