#include <cmath>

#include "frame.h"
#include "intrinsics.h"

namespace hazbox {

void CONDEC(float& v) {
  // Truncation toward zero keeps the sign on both parts: -12.30 is -12 and -0.30. A real
  // beyond the integers has no fraction and stays as it is.
  if (!(std::fabs(v) < 2147483648.0f)) return;
  const std::int32_t n = to_int(v, "degrees");
  const float fn = static_cast<float>(n);
  v = fn + (v - fn) / 0.6f;
}

void COND(float& a, float& b, float& c, float& d) {
  CONDEC(a);
  CONDEC(b);
  CONDEC(c);
  CONDEC(d);
}

}  // namespace hazbox
