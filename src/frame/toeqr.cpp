#include <cmath>

#include "frame.h"
#include "intrinsics.h"

namespace hazbox {

void TOEQR(const Roteqr& roteqr, float p, float t, float& x, float& y) {
  const float ct = std::cos(t);
  Vec3 u{"u"};
  u(1) = std::cos(p) * ct;
  u(2) = std::sin(p) * ct;
  u(3) = std::sin(t);
  Vec3 w{"w"};
  VECMPY(roteqr.rot, u, w);

  y = asin_clamped(w(3));
  const float c = std::cos(y);
  // At a new pole every longitude is the same point.
  if (c == 0.0f) {
    x = 0.0f;
    return;
  }
  const float a = w(1) / c;
  const float b = w(2) / c;
  // Near new longitude pi rounding can put a just below -1 as well as above 1.
  x = acos_clamped(a);
  if (b < 0.0f) x = -x;
}

}  // namespace hazbox
