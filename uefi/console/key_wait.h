#pragma once

#include "uefi/firmware/console_protocols.h"

/// EFI_TIMEOUT when no key came in time; EFI_UNSUPPORTED when there is no console input.
EFI_STATUS wait_for_key_with_timeout(uint32_t microseconds, EFI_INPUT_KEY& key);
