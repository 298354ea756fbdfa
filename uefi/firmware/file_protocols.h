// The loaded image, and the ways to reach files.
#pragma once

#include "uefi/firmware/types.h"

struct EFI_LOADED_IMAGE_PROTOCOL {
  uint32_t Revision;
  EFI_HANDLE ParentHandle;
  void* SystemTable;
  EFI_HANDLE DeviceHandle;
  EFI_DEVICE_PATH_PROTOCOL* FilePath;
  void* Reserved;
  uint32_t LoadOptionsSize;  // in bytes
  const char16_t* LoadOptions;
};
constexpr EFI_GUID EFI_LOADED_IMAGE_PROTOCOL_GUID = {
    0x5b1b31a1, 0x9562, 0x11d2, {0x8e, 0x3f, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};

/// With room for the longest name that the stub handles.
struct alignas(uint64_t) EFI_FILE_INFO {
  uint64_t Size;
  uint64_t FileSize;
  uint64_t PhysicalSize;
  uint8_t CreateTime[16];
  uint8_t LastAccessTime[16];
  uint8_t ModificationTime[16];
  uint64_t Attribute;
  char16_t FileName[256];
};
static_assert(sizeof(EFI_FILE_INFO) == 592);
constexpr EFI_GUID EFI_FILE_INFO_ID = {
    0x09576e92, 0x6d3f, 0x11d2, {0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};

inline constexpr uint64_t EFI_FILE_MODE_READ = 1;

struct EFI_FILE_PROTOCOL {
  using Self = EFI_FILE_PROTOCOL;
  uint64_t Revision;
  EFI_STATUS (*Open)(Self*, Self** file, const char16_t* name, uint64_t mode, uint64_t attributes);
  EFI_STATUS (*Close)(Self*);
  unused_function Delete;
  EFI_STATUS (*Read)(Self*, UINTN* size, void* buffer);
  unused_function Write, GetPosition, SetPosition;
  EFI_STATUS (*GetInfo)(Self*, const EFI_GUID* type, UINTN* size, void* buffer);
};

struct EFI_SIMPLE_FILE_SYSTEM_PROTOCOL {
  uint64_t Revision;
  EFI_STATUS (*OpenVolume)(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*, EFI_FILE_PROTOCOL** root);
};
constexpr EFI_GUID EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID = {
    0x964e5b22, 0x6459, 0x11d2, {0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};

struct EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL {
  unused_function ConvertTextToDeviceNode;
  EFI_DEVICE_PATH_PROTOCOL* (*ConvertTextToDevicePath)(const char16_t* text);  // in pool memory
};
constexpr EFI_GUID EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID = {
    0x05c99a21, 0xc70f, 0x4ad2, {0x8a, 0x5f, 0x35, 0xdf, 0x33, 0x43, 0xf5, 0x1e}};

struct EFI_LOAD_FILE2_PROTOCOL {
  using Self = EFI_LOAD_FILE2_PROTOCOL;
  EFI_STATUS (*LoadFile)(Self*, const EFI_DEVICE_PATH_PROTOCOL*, bool boot_policy, UINTN*, void*);
};
constexpr EFI_GUID EFI_LOAD_FILE2_PROTOCOL_GUID = {
    0x4006c0c1, 0xfcb3, 0x403e, {0x99, 0x6d, 0x4a, 0x6c, 0x87, 0x24, 0xe0, 0x6d}};
