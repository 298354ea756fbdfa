// What must be known of a device tree before libfdt gets it. The library trusts a tree further than
// fdt_check_header checks it, and on some damaged ones it spins for ever or strays outside.
//
// The header must be readable, and so must as many bytes as it gives for the total size. Nothing
// here uses writable data.
#pragma once

#include <cstddef>

/// Whether all of these bytes lie within the tree's total size.
bool tree_holds(const void* tree, const void* start, size_t size);

/// Whether every search for a node or a property will end, with a result or an error, and read only
/// the tree. The length that comes with a property's value may still be negative.
bool is_walkable_tree(const void* tree);

/// Whether a tree that has passed fdt_check_header can also be copied and edited: it is walkable,
/// its nodes and properties are whole, and its list of memory reservations has an end.
bool is_sound_tree(const void* tree);
