#pragma once

#include <cstdint>

/// Constants of this type are not `inline`: the compiler would reach those through the global
/// offset table, which the UEFI stub cannot use. So each source file that names one gets a copy;
/// where two would, let one call the other.
struct EFI_GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(EFI_GUID) == 16);
