// The virtual addresses at which the kernel will call the firmware's runtime services.
#pragma once

#include <span>

#include "include/kernel_records.h"
#include "uefi/firmware/types.h"

/// Takes pool memory for as many descriptors as the whole memory map has now. Once the final map is
/// known, it is too late to allocate.
EFI_STATUS allocate_runtime_virtual_map(std::span<uint8_t>& runtime_virtual_map,
                                        UINTN& descriptor_size, uint32_t& descriptor_version);

/// Gives each runtime region of `map` its VirtualStart and copies it to `runtime_virtual_map`;
/// EFI_BUFFER_TOO_SMALL when they do not all fit. With `novamap_flag`, each keeps its physical
/// address and none is copied. It calls no firmware service.
EFI_STATUS assign_runtime_virtual_addresses(boot_memory_map& map,
                                            std::span<uint8_t> runtime_virtual_map,
                                            uint32_t& count);

/// Tells the kernel that the firmware did not accept the addresses.
void revoke_runtime_virtual_addresses(boot_memory_map& map);
