// The Fortran intrinsics the program relies on, with their exact single-precision meaning.
#pragma once

#include <cmath>
#include <cstdint>

namespace hazbox {

inline constexpr float kPi = 3.1415927f;
inline constexpr float kEarthRadius = 6378.0f;  // km

// Throws RunError: "arithmetic error: what = x does not fit an integer".
[[noreturn]] void int_fault(float x, const char* what);

// INT: truncation toward zero. Throws RunError when x is NaN or does not fit 32 bits,
// naming `what`. Inline: the spreading calls it for every bin.
inline std::int32_t to_int(float x, const char* what) {
  // 2^31 is exactly representable; every float below it truncates into range.
  if (!(x > -2147483904.0f && x < 2147483648.0f)) int_fault(x, what);
  return static_cast<std::int32_t>(x);
}

// Arc cosine and arc sine of an argument that rounding may have pushed just past +-1.
inline float acos_clamped(float a) { return std::acos(a > 1.0f ? 1.0f : (a < -1.0f ? -1.0f : a)); }
inline float asin_clamped(float a) { return std::asin(a > 1.0f ? 1.0f : (a < -1.0f ? -1.0f : a)); }

}  // namespace hazbox
