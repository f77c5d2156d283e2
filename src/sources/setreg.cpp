#include <cmath>

#include "sources.h"

namespace hazbox {

// Edge k of quadrilateral i runs from corner a to corner b; the sign of a x + b y + c is made
// positive at corner r, which is off the edge (inside, for a convex quadrilateral).
void SETREG(std::int32_t i, const Quads& q, Edges& e) {
  // Corners 1, 2: points 1 and 2 of line i; corners 3, 4: those of line i+1.
  const float x[5] = {0.0f, q.xq(1, i), q.xq(2, i), q.xq(1, i + 1), q.xq(2, i + 1)};
  const float y[5] = {0.0f, q.yq(1, i), q.yq(2, i), q.yq(1, i + 1), q.yq(2, i + 1)};
  static constexpr int from[5] = {0, 1, 2, 3, 4};
  static constexpr int to[5] = {0, 2, 4, 1, 3};
  static constexpr int ref[5] = {0, 3, 3, 2, 2};
  for (std::int32_t k = 1; k <= 4; ++k) {
    const float xa = x[from[k]], ya = y[from[k]];
    const float xb = x[to[k]], yb = y[to[k]];
    float a, b, c;
    if (xb == xa) {
      a = 1.0f;
      b = 0.0f;
      c = -xa;
    } else {
      a = (ya - yb) / (xa - xb);
      b = -1.0f;
      c = -(a * xa - ya);
    }
    const float v = a * x[ref[k]] + b * y[ref[k]] + c;
    if (v <= 0.0f) {
      a = -a;
      b = -b;
      c = -c;
    }
    e.ea(k, i) = a;
    e.eb(k, i) = b;
    e.ec(k, i) = c;
    e.elsq(k, i) = (xb - xa) * (xb - xa) + (yb - ya) * (yb - ya);
    e.elen(k, i) = std::sqrt(e.elsq(k, i));
    e.enrm(k, i) = std::sqrt(a * a + b * b);
  }
}

}  // namespace hazbox
