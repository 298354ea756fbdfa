// What the UEFI stub leaves for the kernel. Each record is one pool allocation, installed as a
// configuration table under its GUID. The kernel relies on these layouts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "include/guid.h"

// The properties of the device tree's "/chosen" node that lead to the records and the memory map.
constexpr char system_table_property[] = "quarn,uefi-system-table";
constexpr char map_start_property[] = "quarn,uefi-mmap-start";
constexpr char map_size_property[] = "quarn,uefi-mmap-size";
constexpr char descriptor_size_property[] = "quarn,uefi-mmap-desc-size";
constexpr char descriptor_version_property[] = "quarn,uefi-mmap-desc-ver";

/// The bytes that follow a record's fixed fields.
template <typename Record>
uint8_t* bytes_behind(Record& record) {
  return reinterpret_cast<uint8_t*>(&record + 1);
}

/// The firmware's memory map. Its descriptors follow, `descriptor_size` bytes apart.
struct boot_memory_map {
  uint32_t memory_map_size;
  uint32_t descriptor_size;
  uint32_t descriptor_version;
  uint32_t memory_map_key;
  uint32_t capacity;  // bytes of room for descriptors
  uint32_t padding;   // never written
};
static_assert(sizeof(boot_memory_map) == 24);
constexpr EFI_GUID boot_memory_map_table_guid = {
    0x800f683f, 0xd08b, 0x423a, {0xa2, 0x93, 0x96, 0x5c, 0x3c, 0x6f, 0xe2, 0xb4}};

/// All zero: a place for the kernel to keep its own memory reservations.
struct memory_reserve_table {
  uint32_t first;
  uint32_t second;
  uint64_t third;
};
static_assert(sizeof(memory_reserve_table) == 16);
constexpr EFI_GUID memory_reserve_table_guid = {
    0x888eb0c6, 0x8ede, 0x4ff5, {0xa8, 0xf0, 0x9a, 0xee, 0x5c, 0xb9, 0x77, 0xc2}};

/// The processor as the firmware started the stub and as the stub left it. In HYP mode the control
/// register is HSCTLR.
struct cpu_state_table {
  uint32_t entry_cpsr;
  uint32_t entry_sctlr;
  uint32_t exit_cpsr;
  uint32_t exit_sctlr;
};
static_assert(sizeof(cpu_state_table) == 16);
constexpr EFI_GUID cpu_state_table_guid = {
    0xef79e4aa, 0x3c3d, 0x4989, {0xb9, 0x02, 0x07, 0xa9, 0x43, 0xe5, 0x50, 0xd2}};

/// Where the initial RAM disk lies. Its GUID also names the device path that offers the disk.
struct initrd_table {
  uint32_t base;
  uint32_t size;
};
static_assert(sizeof(initrd_table) == 8);
constexpr EFI_GUID QUARN_EFI_INITRD_MEDIA_GUID = {
    0x5568e427, 0x68fc, 0x4f3d, {0xac, 0x74, 0xca, 0x55, 0x52, 0x31, 0xcc, 0x68}};

/// The firmware's TPM event log follows, and then three zero bytes.
struct [[gnu::packed]] tpm_event_log_table {
  uint32_t size;
  uint32_t final_events_size;  // the bytes of the final-events table that this log already holds
  uint8_t version;             // 1: TCG 1.2, 2: crypto-agile
};
static_assert(sizeof(tpm_event_log_table) == 9);
constexpr EFI_GUID tpm_event_log_table_guid = {
    0xb7799cb0, 0xeca2, 0x4943, {0x96, 0x67, 0x1f, 0xae, 0x07, 0xb7, 0x47, 0xfa}};

/// The seed follows.
struct random_seed_table {
  uint32_t size;
};
constexpr EFI_GUID random_seed_table_guid = {
    0x1ce1e5bc, 0x7ceb, 0x42f2, {0x81, 0xe5, 0x8a, 0xad, 0xf1, 0x80, 0xf5, 0x7b}};

/// The frame buffer. A value that is wider than its field keeps its low bits.
struct [[gnu::packed, gnu::aligned(4)]] screen_info_table {
  uint8_t reserved_00[15];
  uint8_t frame_buffer_type;
  uint8_t reserved_10[2];
  uint16_t width;
  uint16_t height;
  uint16_t bits_per_pixel;
  uint32_t frame_buffer_base_low;
  uint32_t frame_buffer_size;
  uint8_t reserved_20[4];
  uint16_t line_length;  // in bytes
  uint8_t red_bits;
  uint8_t red_shift;
  uint8_t green_bits;
  uint8_t green_shift;
  uint8_t blue_bits;
  uint8_t blue_shift;
  uint8_t reserved_bits;
  uint8_t reserved_shift;
  uint8_t reserved_2e[4];
  uint16_t page_count;
  uint8_t reserved_34[2];
  uint32_t capability_flags;
  uint32_t frame_buffer_base_high;
  uint8_t reserved_3e[2];
};
static_assert(sizeof(screen_info_table) == 64);
static_assert(offsetof(screen_info_table, capability_flags) == 0x36);
inline constexpr uint8_t frame_buffer_type_uefi = 0x70;
inline constexpr uint32_t screen_capability_always = 1 << 0;
inline constexpr uint32_t screen_capability_high_base = 1 << 1;
constexpr EFI_GUID screen_info_table_guid = {
    0xe03fc20a, 0x85dc, 0x406e, {0xb9, 0x0e, 0x4a, 0xb5, 0x02, 0x37, 0x1d, 0x95}};
