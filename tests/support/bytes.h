// Byte strings, and files of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

using bytes = std::vector<uint8_t>;

/// Joins byte strings, and any other lists.
template <typename T>
std::vector<T> operator+(std::vector<T> left, const std::vector<T>& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

bytes bytes_of(std::string_view text);
bytes bytes_at(const void* address, size_t size);
bytes slice(const bytes& whole, size_t offset, size_t size);

/// Little-endian numbers of `width` bytes.
bytes number(uint64_t value, size_t width);
bytes words(const std::vector<uint32_t>& values);
uint64_t number_at(const bytes& whole, size_t offset, size_t width);

/// The same for the same arguments, and not to be compressed.
bytes noise(size_t size, uint32_t seed = 1);

/// The start of U-Boot's binary.
bytes arm_code(size_t size);

/// A GUID's 16 bytes, from its usual spelling.
bytes guid(std::string_view text);

std::string hex(uint64_t value);

bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const bytes& contents);

inline constexpr char u_boot_binary[] = "/usr/lib/u-boot/qemu_arm/u-boot.bin";
