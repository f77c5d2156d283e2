/*
 * Sorts out a circle's crossings with a quadrilateral when there are three or four. Three are cut
 * to two, kept in slots 1 and 2 with nc set to match; four are paired into two chords whose angles
 * at the circle's centre are added.
 */
#include <cmath>

#include "cellgeom.h"
#include "intrinsics.h"

namespace hazbox {

bool reduce_three(Quadc& q, std::int32_t& nc) {
  // A point met by both edges at a corner.
  for (std::int32_t p = 1; p <= 3; ++p) {
    const std::int32_t pn = p == 3 ? 1 : p + 1;
    if (std::fabs(q.xc(p) - q.xc(pn)) < 0.01f && std::fabs(q.yc(p) - q.yc(pn)) <= 0.01f) {
      // Only the pair 1 and 2 needs a move; for the others the repeat is in slot 3, which nc = 2
      // drops.
      if (p == 1) {
        q.xc(2) = q.xc(3);
        q.yc(2) = q.yc(3);
      }
      nc = 2;
      return true;
    }
  }
  // A corner met by one edge only, the circle passing into the quadrilateral there.
  for (std::int32_t m = 1; m <= 4; ++m) {
    for (std::int32_t p = 1; p <= 3; ++p) {
      if (std::fabs(q.xc(p) - q.xa(m)) <= 0.001f && std::fabs(q.yc(p) - q.ya(m)) <= 0.001f) {
        if (p != 3) {
          q.xc(p) = q.xc(3);
          q.yc(p) = q.yc(3);
        }
        nc = 2;
        return true;
      }
    }
  }
  return false;
}

bool four_point_angle(float r, const Quadc& q, const Ring& ring, float& angle) {
  float s1 = 1.0e7f, s2 = 1.0e7f;
  std::int32_t i1 = 0, i2 = 0;
  const float xf = q.xa(ring.ifar), yf = q.ya(ring.ifar);
  for (std::int32_t p = 1; p <= 4; ++p) {
    const float d = (q.xc(p) - xf) * (q.xc(p) - xf) + (q.yc(p) - yf) * (q.yc(p) - yf);
    // Keeps the two points nearest the far corner. Squared distances above 1.0e7 or NaN are never
    // picked, which can leave an index 0 and angle unset.
    if (d <= s1) {
      s2 = s1;
      i2 = i1;
      s1 = d;
      i1 = p;
    } else if (d <= s2) {
      s2 = d;
      i2 = p;
    }
  }
  if (i1 == 0 || i2 == 0) return false;
  std::int32_t j1 = 0, j2 = 0;
  for (std::int32_t p = 1; p <= 4; ++p) {
    if (p == i1 || p == i2) continue;
    if (j1 == 0) {
      j1 = p;
    } else {
      j2 = p;
    }
  }
  const float c1 = std::sqrt((q.xc(i1) - q.xc(i2)) * (q.xc(i1) - q.xc(i2)) +
                             (q.yc(i1) - q.yc(i2)) * (q.yc(i1) - q.yc(i2)));
  const float c2 = std::sqrt((q.xc(j1) - q.xc(j2)) * (q.xc(j1) - q.xc(j2)) +
                             (q.yc(j1) - q.yc(j2)) * (q.yc(j1) - q.yc(j2)));
  // A chord c subtends 2 asin(c / 2r): c = 6 and r = 5 give about 1.287 radians.
  angle = 2.0f * asin_clamped(c1 / (2.0f * r)) + 2.0f * asin_clamped(c2 / (2.0f * r));
  return true;
}

}  // namespace hazbox
