// The random-number generator, PCI devices and memory attributes.
#pragma once

#include "uefi/firmware/types.h"

struct EFI_RNG_PROTOCOL {
  unused_function GetInfo;
  EFI_STATUS (*GetRNG)(EFI_RNG_PROTOCOL*, const EFI_GUID* algorithm, UINTN size, uint8_t* value);
};
constexpr EFI_GUID EFI_RNG_PROTOCOL_GUID = {
    0x3152bca5, 0xeade, 0x433d, {0x86, 0x2e, 0xc0, 0x1c, 0xdc, 0x29, 0x1f, 0x44}};
constexpr EFI_GUID EFI_RNG_ALGORITHM_RAW = {
    0xe43176d7, 0xb6e8, 0x4827, {0xb7, 0x84, 0x7f, 0xfd, 0xc4, 0xb6, 0x85, 0x61}};

enum EFI_PCI_IO_PROTOCOL_WIDTH : uint32_t { EfiPciIoWidthUint16 = 1 };

struct EFI_PCI_IO_PROTOCOL {
  using Self = EFI_PCI_IO_PROTOCOL;
  using Access = EFI_STATUS (*)(Self*, EFI_PCI_IO_PROTOCOL_WIDTH, uint32_t offset, UINTN, void*);
  unused_function PollMem, PollIo, Mem[2], Io[2];
  struct {
    Access Read;
    Access Write;
  } Pci;
  unused_function CopyMem, Map, Unmap, AllocateBuffer, FreeBuffer, Flush;
  EFI_STATUS (*GetLocation)(Self*, UINTN* segment, UINTN* bus, UINTN* device, UINTN* function);
};
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, GetLocation) == 56);
constexpr EFI_GUID EFI_PCI_IO_PROTOCOL_GUID = {
    0x4cf5b200, 0x68b8, 0x4ca5, {0x9e, 0xec, 0xb2, 0x3e, 0x3f, 0x50, 0x02, 0x9a}};

struct EFI_MEMORY_ATTRIBUTE_PROTOCOL {
  using Self = EFI_MEMORY_ATTRIBUTE_PROTOCOL;
  EFI_STATUS (*GetMemoryAttributes)(Self*, uint64_t base, uint64_t length, uint64_t* attributes);
  EFI_STATUS (*SetMemoryAttributes)(Self*, uint64_t base, uint64_t length, uint64_t attributes);
  EFI_STATUS (*ClearMemoryAttributes)(Self*, uint64_t base, uint64_t length, uint64_t attributes);
};
constexpr EFI_GUID EFI_MEMORY_ATTRIBUTE_PROTOCOL_GUID = {
    0xf4560cf6, 0x40ec, 0x4b4a, {0xa1, 0x92, 0xbf, 0x1d, 0x57, 0xd0, 0xb1, 0x89}};
