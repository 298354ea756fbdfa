#pragma once

/// Stops the devices behind PCI bridges from writing to memory until the kernel is ready for them.
/// Failures only print.
void disable_pci_bus_mastering();
