// libfdt comes prebuilt with a stack protector, and finds the guard value through a word of the
// global offset table. Both roads call libfdt before that table is fixed up.
#pragma once

/// Gives that one word its run address. Call it before libfdt; calling it again does no harm.
extern "C" void bind_libfdt_guard();
