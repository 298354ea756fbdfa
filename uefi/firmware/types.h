// UEFI's basic types on a 32-bit processor, under the names that the UEFI standard gives them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "include/guid.h"

static_assert(sizeof(void*) == sizeof(uint32_t));

using UINTN = uint32_t;
using EFI_HANDLE = void*;
using EFI_EVENT = void*;
using EFI_PHYSICAL_ADDRESS = uint64_t;

/// Stands in a table for a function that the stub never calls.
using unused_function = void*;

using EFI_STATUS = UINTN;
inline constexpr EFI_STATUS EFI_SUCCESS = 0;
inline constexpr EFI_STATUS EFI_LOAD_ERROR = 0x80000001;
inline constexpr EFI_STATUS EFI_INVALID_PARAMETER = 0x80000002;
inline constexpr EFI_STATUS EFI_UNSUPPORTED = 0x80000003;
inline constexpr EFI_STATUS EFI_BUFFER_TOO_SMALL = 0x80000005;
inline constexpr EFI_STATUS EFI_NOT_READY = 0x80000006;
inline constexpr EFI_STATUS EFI_OUT_OF_RESOURCES = 0x80000009;
inline constexpr EFI_STATUS EFI_NOT_FOUND = 0x8000000e;
inline constexpr EFI_STATUS EFI_TIMEOUT = 0x80000012;

inline constexpr uint32_t EFI_PAGE_SIZE = 0x1000;

enum EFI_MEMORY_TYPE : uint32_t {
  EfiLoaderData = 2,
  EfiConventionalMemory = 7,
  EfiACPIReclaimMemory = 9,
};

inline constexpr uint64_t EFI_MEMORY_XP = 0x4000;
inline constexpr uint64_t EFI_MEMORY_RO = 0x20000;
inline constexpr uint64_t EFI_MEMORY_HOT_PLUGGABLE = 0x100000;
inline constexpr uint64_t EFI_MEMORY_RUNTIME = uint64_t{1} << 63;

struct EFI_MEMORY_DESCRIPTOR {
  EFI_MEMORY_TYPE Type;
  uint32_t padding;
  EFI_PHYSICAL_ADDRESS PhysicalStart;
  uint64_t VirtualStart;
  uint64_t NumberOfPages;
  uint64_t Attribute;
};
static_assert(sizeof(EFI_MEMORY_DESCRIPTOR) == 40);

/// The head of a device-path node. Nodes may lie at any alignment.
struct EFI_DEVICE_PATH_PROTOCOL {
  uint8_t Type;
  uint8_t SubType;
  uint8_t Length[2];  // of the whole node, little-endian
};

inline constexpr uint8_t MEDIA_DEVICE_PATH = 0x04;
inline constexpr uint8_t MEDIA_VENDOR_DP = 0x03;
inline constexpr uint8_t MEDIA_FILEPATH_DP = 0x04;
inline constexpr uint8_t END_DEVICE_PATH_TYPE = 0x7f;
inline constexpr uint8_t END_ENTIRE_DEVICE_PATH_SUBTYPE = 0xff;
