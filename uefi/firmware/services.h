// The boot and runtime services. Each table ends with the last function that the stub calls.
#pragma once

#include "uefi/firmware/types.h"

struct EFI_TABLE_HEADER {
  uint64_t Signature;
  uint32_t Revision;
  uint32_t HeaderSize;
  uint32_t CRC32;
  uint32_t Reserved;
};

enum EFI_ALLOCATE_TYPE : uint32_t { AllocateMaxAddress = 1, AllocateAddress = 2 };
enum EFI_TIMER_DELAY : uint32_t { TimerRelative = 2 };
enum EFI_LOCATE_SEARCH_TYPE : uint32_t { ByProtocol = 2 };
inline constexpr uint32_t EVT_TIMER = 0x80000000;

struct EFI_BOOT_SERVICES {
  EFI_TABLE_HEADER Hdr;
  unused_function RaiseTPL, RestoreTPL;
  EFI_STATUS (*AllocatePages)(EFI_ALLOCATE_TYPE, EFI_MEMORY_TYPE, UINTN pages, uint64_t* address);
  EFI_STATUS (*FreePages)(EFI_PHYSICAL_ADDRESS, UINTN pages);
  EFI_STATUS (*GetMemoryMap)(UINTN* size, void* map, UINTN* key, UINTN* stride, uint32_t* version);
  EFI_STATUS (*AllocatePool)(EFI_MEMORY_TYPE, UINTN size, void** buffer);
  EFI_STATUS (*FreePool)(void* buffer);
  EFI_STATUS (*CreateEvent)(uint32_t type, UINTN tpl, void* notify, void* context, EFI_EVENT*);
  EFI_STATUS (*SetTimer)(EFI_EVENT, EFI_TIMER_DELAY, uint64_t trigger_time);
  EFI_STATUS (*WaitForEvent)(UINTN count, EFI_EVENT* events, UINTN* index);
  unused_function SignalEvent;
  EFI_STATUS (*CloseEvent)(EFI_EVENT);
  unused_function CheckEvent;
  unused_function InstallProtocolInterface, ReinstallProtocolInterface, UninstallProtocolInterface;
  EFI_STATUS (*HandleProtocol)(EFI_HANDLE, const EFI_GUID*, void** interface);
  unused_function Reserved, RegisterProtocolNotify;
  EFI_STATUS (*LocateHandle)(EFI_LOCATE_SEARCH_TYPE, const EFI_GUID*, void*, UINTN*, EFI_HANDLE*);
  EFI_STATUS (*LocateDevicePath)(const EFI_GUID*, const EFI_DEVICE_PATH_PROTOCOL**, EFI_HANDLE*);
  EFI_STATUS (*InstallConfigurationTable)(const EFI_GUID*, void* table);
  unused_function LoadImage, StartImage, Exit, UnloadImage;
  EFI_STATUS (*ExitBootServices)(EFI_HANDLE image, UINTN map_key);
  unused_function GetNextMonotonicCount;
  EFI_STATUS (*Stall)(UINTN microseconds);
  unused_function SetWatchdogTimer, ConnectController;
  EFI_STATUS (*DisconnectController)(EFI_HANDLE controller, EFI_HANDLE driver, EFI_HANDLE child);
  unused_function OpenProtocol, CloseProtocol, OpenProtocolInformation;
  unused_function ProtocolsPerHandle, LocateHandleBuffer;
  EFI_STATUS (*LocateProtocol)(const EFI_GUID*, void* registration, void** interface);
};
static_assert(offsetof(EFI_BOOT_SERVICES, LocateProtocol) == 172);

inline constexpr uint32_t EFI_VARIABLE_NON_VOLATILE = 1 << 0;
constexpr EFI_GUID EFI_GLOBAL_VARIABLE = {
    0x8be4df61, 0x93ca, 0x11d2, {0xaa, 0x0d, 0x00, 0xe0, 0x98, 0x03, 0x2b, 0x8c}};

struct EFI_RUNTIME_SERVICES {
  EFI_TABLE_HEADER Hdr;
  unused_function GetTime, SetTime, GetWakeupTime, SetWakeupTime;
  EFI_STATUS (*SetVirtualAddressMap)(UINTN size, UINTN stride, uint32_t version, void* map);
  unused_function ConvertPointer;
  EFI_STATUS (*GetVariable)(const char16_t*, const EFI_GUID*, uint32_t* attributes, UINTN*, void*);
  unused_function GetNextVariableName;
  EFI_STATUS (*SetVariable)(const char16_t*, const EFI_GUID*, uint32_t attributes, UINTN, void*);
};
static_assert(offsetof(EFI_RUNTIME_SERVICES, SetVariable) == 56);

/// Which runtime services still work after the exit from boot services.
struct EFI_RT_PROPERTIES_TABLE {
  uint16_t Version;
  uint16_t Length;
  uint32_t RuntimeServicesSupported;
};
inline constexpr uint32_t EFI_RT_SUPPORTED_SET_VIRTUAL_ADDRESS_MAP = 0x0080;
constexpr EFI_GUID EFI_RT_PROPERTIES_TABLE_GUID = {
    0xeb66918a, 0x7eef, 0x402a, {0x84, 0x2e, 0x93, 0x1d, 0x21, 0xc3, 0x8a, 0xe9}};

constexpr EFI_GUID EFI_DTB_TABLE_GUID = {
    0xb1b621d5, 0xf19c, 0x41a5, {0x83, 0x0b, 0xd9, 0x15, 0x2c, 0x69, 0xaa, 0xe0}};
