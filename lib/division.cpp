#include "lib/division.h"

#include <bit>

#include "lib/words.h"

namespace {

uint64_t register_pair(uint32_t quotient, uint32_t remainder) {
  return quotient | uint64_t{remainder} << 32;
}

uint32_t negate_if(bool negative, uint32_t value) { return negative ? -value : value; }

}  // namespace

uint64_t __aeabi_uidivmod(uint32_t dividend, uint32_t divisor) {
  if (divisor == 0) __aeabi_idiv0();
  uint32_t quotient = 0;
  for (int bit = std::countl_zero(divisor) - std::countl_zero(dividend); bit >= 0; --bit) {
    if (dividend >= divisor << bit) {
      dividend -= divisor << bit;
      quotient |= 1U << bit;
    }
  }
  return register_pair(quotient, dividend);
}

uint64_t __aeabi_idivmod(int32_t dividend, int32_t divisor) {
  const uint64_t magnitudes =
      __aeabi_uidivmod(negate_if(dividend < 0, dividend), negate_if(divisor < 0, divisor));
  return register_pair(negate_if((dividend < 0) != (divisor < 0), low_word(magnitudes)),
                       negate_if(dividend < 0, high_word(magnitudes)));
}

uint32_t __aeabi_uidiv(uint32_t dividend, uint32_t divisor) {
  return low_word(__aeabi_uidivmod(dividend, divisor));
}

int32_t __aeabi_idiv(int32_t dividend, int32_t divisor) {
  return static_cast<int32_t>(low_word(__aeabi_idivmod(dividend, divisor)));
}
