/*
 * Finds, for each edge of a quadrilateral, the site's signed distance from the edge's line and
 * where the foot of that perpendicular falls, measured from corner a.
 */
#include <cmath>

#include "cellgeom.h"

namespace hazbox {

void CSQDIS(float xs, float ys, const Quadc& q, std::int32_t k, const Edges& edges, Edged& ed) {
  for (std::int32_t e = 1; e <= 4; ++e) {
    ed.hperp(e) = (edges.ea(e, k) * xs + edges.eb(e, k) * ys + edges.ec(e, k)) / edges.enrm(e, k);
    ed.dsqa(e) = (xs - q.xa(e)) * (xs - q.xa(e)) + (ys - q.ya(e)) * (ys - q.ya(e));
    ed.dsqb(e) = (xs - q.xb(e)) * (xs - q.xb(e)) + (ys - q.yb(e)) * (ys - q.yb(e));
    ed.hsq(e) = ed.hperp(e) * ed.hperp(e);
    // Squared distances along the line from the foot to the two corners; rounding can make
    // them slightly negative.
    float a2 = ed.dsqa(e) - ed.hsq(e);
    float b2 = ed.dsqb(e) - ed.hsq(e);
    if (a2 < 0.0f) a2 = 0.0f;
    if (b2 < 0.0f) b2 = 0.0f;
    // True only for a foot outside the edge: with length 10, a foot at 4 gives 16 + 36 = 52, one
    // at 13 gives 169 + 9 = 178, over 100.
    if (a2 + b2 > edges.elsq(e, k)) {
      if (b2 <= a2) {
        ed.ityp(e) = 1;
        ed.tfoot(e) = std::sqrt(b2);
        ed.pfoot(e) = edges.elen(e, k) + ed.tfoot(e);
      } else {
        ed.ityp(e) = 2;
        ed.pfoot(e) = -std::sqrt(a2);
      }
    } else {
      ed.ityp(e) = 3;
      ed.pfoot(e) = std::sqrt(a2);
      ed.tfoot(e) = 0.0f;
    }
  }
}

}  // namespace hazbox
