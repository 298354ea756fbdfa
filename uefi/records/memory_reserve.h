#pragma once

/// Publishes an empty `memory_reserve_table`. Failures only print.
void install_memory_reserve_table();
