// The Fortran intrinsics the program relies on, with their exact single-precision meaning.
#pragma once

#include <cmath>
#include <cstdint>

namespace hazbox {

inline constexpr float kPi = 3.1415927f;
inline constexpr float kEarthRadius = 6378.0f;  // km

// INT: truncation toward zero. Throws RunError when x is NaN or does not fit 32 bits,
// naming `what`.
std::int32_t to_int(float x, const char* what);

// Arc cosine and arc sine of an argument that rounding may have pushed just past +-1.
inline float acos_clamped(float a) { return std::acos(a > 1.0f ? 1.0f : (a < -1.0f ? -1.0f : a)); }
inline float asin_clamped(float a) { return std::asin(a > 1.0f ? 1.0f : (a < -1.0f ? -1.0f : a)); }

}  // namespace hazbox
