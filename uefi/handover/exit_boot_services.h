// Leaving boot services with a memory map that is final.
#pragma once

#include <span>

#include "include/kernel_records.h"
#include "uefi/firmware/types.h"

struct exit_context {
  boot_memory_map* final_map;              // set by the callback
  std::span<uint8_t> runtime_virtual_map;  // empty with `novamap_flag`
  uint32_t runtime_descriptor_count;       // set by the callback
  void* boot_device_tree;
};

/// Runs just before each attempt to exit. It must call no firmware service.
using exit_callback = EFI_STATUS (*)(boot_memory_map& map, exit_context& context);

/// Assigns the runtime regions their addresses and points the device tree at the map.
EFI_STATUS patch_memory_map_properties(boot_memory_map& map, exit_context& context);

/// EFI_SUCCESS means that boot services are gone. From the first attempt on, the map stays
/// installed whatever happens.
EFI_STATUS exit_boot_services_with_retry(EFI_HANDLE image_handle, exit_context& context,
                                         exit_callback callback);
