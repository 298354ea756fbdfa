// How code finds its data. The build includes this ahead of every ARM source.
//
// The image runs at any address and has no relocations. With every name hidden, the compiler
// reaches all data relative to the program counter, which is right from the first instruction on.
#pragma once

#ifdef __arm__
#pragma GCC visibility push(hidden)
#endif

/// Marks a name whose address is read from the global offset table instead. Of our code, only the
/// decompression driver, which runs after the table's fix-up, may take such an address; the link
/// checks it.
#define THROUGH_GOT [[gnu::visibility("default")]]
