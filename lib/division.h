// The 32-bit divisions of the ARM run-time ABI. The compiler calls them for / and %, since not
// every core has a divide instruction.
#pragma once

#include <cstdint>

extern "C" {

uint32_t __aeabi_uidiv(uint32_t dividend, uint32_t divisor);
int32_t __aeabi_idiv(int32_t dividend, int32_t divisor);

/// These give the quotient in the low word and the remainder in the high word: in r0 and r1.
uint64_t __aeabi_uidivmod(uint32_t dividend, uint32_t divisor);
uint64_t __aeabi_idivmod(int32_t dividend, int32_t divisor);

/// What a division by zero ends in. The program supplies it.
[[noreturn]] void __aeabi_idiv0();
}
