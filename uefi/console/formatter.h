// The stub's printf: d i u o x X p c s, with flags, width, precision and h hh l ll.
//
// %lc and %ls take UTF-16 and write UTF-8, never a part of a character. Any other conversion ends
// the output. At most size - 1 bytes and a NUL are stored; the result is the length without that
// limit.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace bounded {

int vsnprintf(char* buffer, uint32_t size, const char* format, va_list arguments);
int snprintf(char* buffer, uint32_t size, const char* format, ...);

}  // namespace bounded
