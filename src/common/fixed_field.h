// Fw.d fields whose width and decimals are known when compiled: the report's table columns,
// written inline without the general writer's choices.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "format.h"

namespace hazbox {

namespace fixed_field_detail {

inline constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr std::uint64_t power_of_ten(std::int32_t d) {
  return d == 0 ? 1 : 10 * power_of_ten(d - 1);
}

}  // namespace fixed_field_detail

// Fw.d of x in the W columns from to, what place_f(to, x, W, D, form) writes. Taken here: x
// from +0 while x 10^D lies below 10^(W-1) - 1/2, so that its digits n = round(x 10^D) are
// fewer than W (n < 10^(W-1)): the field always has room for the leading zero or every whole
// digit, and never drops a zero or shows asterisks. x 10^D is then exact in a double and below
// 2^52, and rounding it by adding and taking away 2^52 (ties to even) gives printf's digits,
// as place_f's own path does. A sign, NaN, infinity or more digits go to place_f.
template <std::int32_t W, std::int32_t D>
inline void place_f(char* to, float x, std::string& form) {
  static_assert(D >= 1 && D <= 12 && W >= D + 2 && W >= 8 && W <= 16);
  using namespace fixed_field_detail;
  constexpr std::uint64_t ten = power_of_ten(D);
  constexpr double limit = static_cast<double>(power_of_ten(W - 1)) - 0.5;
  const double v = static_cast<double>(x) * static_cast<double>(ten);
  // Also false for NaN; -0 and negative x have their sign bit.
  if (std::signbit(x) || !(v < limit)) {
    place_f(to, x, W, D, form);
    return;
  }
  std::uint64_t n = static_cast<std::uint64_t>((v + 0x1p52) - 0x1p52);
  // Blanks over the field by two stores of 8 that may overlap; the digits go over them.
  std::memcpy(to, "        ", 8);
  std::memcpy(to + W - 8, "        ", 8);
  char* p = to + W;
  std::uint64_t f = n % ten;
  for (std::int32_t k = D; k >= 2; k -= 2) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * (f % 100), 2);
    f /= 100;
  }
  if (D % 2 == 1) *--p = static_cast<char>('0' + f);
  *--p = '.';
  std::uint64_t whole = n / ten;
  while (whole >= 100) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * (whole % 100), 2);
    whole /= 100;
  }
  if (whole >= 10) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * whole, 2);
  } else {
    *--p = static_cast<char>('0' + whole);
  }
}

}  // namespace hazbox
