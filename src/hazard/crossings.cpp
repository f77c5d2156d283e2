#include <cmath>

#include "cellgeom.h"
#include "intrinsics.h"

namespace hazbox {

namespace {

// Distance along the edge line from the foot to the points at distance r from the site. At a
// corner exactly on the circle r2 - hsq can round below 0; take the foot itself then.
float along(float r2, float hsq) {
  const float d = r2 - hsq;
  return std::sqrt(d > 0.0f ? d : 0.0f);
}

}  // namespace

bool circle_crossings(std::int32_t k, float r, const Edges& edges, const Edged& ed, Quadc& q,
                      std::int32_t& nc, Vec<float, 4>& twice) {
  // The four entries of each block, read without the index check for edges 0..3 (the check
  // stays on nc, which a broken edge block could push past 4).
  const float* dsqa = &ed.dsqa(1);
  const float* dsqb = &ed.dsqb(1);
  const float* hsq = &ed.hsq(1);
  const float* hperp = &ed.hperp(1);
  const float* pfoot = &ed.pfoot(1);
  const float* tfoot = &ed.tfoot(1);
  const std::int32_t* ityp = &ed.ityp(1);
  const float* elen = &edges.elen(1, k);
  const float* xa = &q.xa(1);
  const float* ya = &q.ya(1);
  const float* xb = &q.xb(1);
  const float* yb = &q.yb(1);
  float* tw = &twice(1);
  const float r2 = r * r;
  for (std::int32_t e = 0; e < 4; ++e) {
    tw[e] = -1.0f;
    bool found = false;
    bool from_end = false;
    float f = 0.0f;
    if (ityp[e] == 1) {
      if (dsqa[e] >= r2 && dsqb[e] <= r2) {
        f = (along(r2, hsq[e]) - tfoot[e]) / elen[e];
        found = true;
        from_end = true;
      }
    } else if (ityp[e] == 2) {
      if (dsqa[e] <= r2 && dsqb[e] >= r2) {
        f = (along(r2, hsq[e]) + pfoot[e]) / elen[e];
        found = true;
      }
    } else if (ityp[e] == 3 && hsq[e] <= r2) {
      if (dsqa[e] < r2 && dsqb[e] >= r2) {
        f = (pfoot[e] + along(r2, hsq[e])) / elen[e];
        found = true;
      } else if (dsqa[e] >= r2 && dsqb[e] < r2) {
        f = (pfoot[e] - along(r2, hsq[e])) / elen[e];
        found = true;
      } else if (dsqa[e] >= r2 && dsqb[e] >= r2) {
        tw[e] = acos_clamped(std::fabs(hperp[e]) / r);
      }
    }
    if (!found) continue;
    // Each edge gives at most one point, so only a broken edge block gets here.
    if (nc == 4) {
      nc = 5;
      return false;
    }
    nc = nc + 1;
    if (from_end) {
      q.xc(nc) = xb[e] + f * (xa[e] - xb[e]);
      q.yc(nc) = yb[e] + f * (ya[e] - yb[e]);
    } else {
      q.xc(nc) = xa[e] + f * (xb[e] - xa[e]);
      q.yc(nc) = ya[e] + f * (yb[e] - ya[e]);
    }
  }
  return true;
}

bool reduce_three(Quadc& q, std::int32_t& nc) {
  // A point met by both edges at a corner.
  for (std::int32_t p = 1; p <= 3; ++p) {
    const std::int32_t pn = p == 3 ? 1 : p + 1;
    if (std::fabs(q.xc(p) - q.xc(pn)) < 0.01f && std::fabs(q.yc(p) - q.yc(pn)) <= 0.01f) {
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
  angle = 2.0f * asin_clamped(c1 / (2.0f * r)) + 2.0f * asin_clamped(c2 / (2.0f * r));
  return true;
}

}  // namespace hazbox
