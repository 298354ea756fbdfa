// Compiles the LZMA SDK's decoder where it is installed, unchanged.

#include "lib/xz/lzma_sdk.h"

// Nearly all of a boot is spent in this one function, so it alone is compiled for speed. Of the
// settings tried with `make bench`, these execute the fewest instructions, fewer than -O2 or -O3.
#ifndef __clang__
__attribute__((noinline, optimize("O1", "no-if-conversion2"))) static int LzmaDec_DecodeReal(
    CLzmaDec* decoder, SizeT limit, const Byte* input_limit);
#endif

#include <LzmaDec.c>
