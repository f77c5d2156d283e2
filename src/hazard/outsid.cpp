#include <cmath>

#include "cellgeom.h"
#include "intrinsics.h"
#include "stop.h"

namespace hazbox {

namespace {

[[noreturn]] void outsid_dump(float xs, float ys, std::int32_t k, float r, float angle,
                              std::int32_t nc, const Quadc& q, ReportFile& rep) {
  rep.write("(' ***** error in subroutine outsid. source no.',I3,' debug values follow.....')", k);
  rep.write("(10X,2I5)", std::int32_t{0}, nc);
  rep.write("(10X,4F14.6)", xs, ys, q.xa(1), q.ya(1), q.xa(2), q.ya(2), q.xa(3), q.ya(3), q.xa(4),
            q.ya(4), r, angle, q.xc(1), q.yc(1), q.xc(2), q.yc(2), q.xc(3), q.yc(3), q.xc(4),
            q.yc(4));
  stop(9999);
}

}  // namespace

bool outsid_angle(std::int32_t k, float r, float& angle, const Edges& edges, const Edged& ed,
                  const Ring& ring, Quadc& q, std::int32_t& nc) {
  nc = 0;
  angle = 0.0f;
  float sg = 1.0f;
  Vec<float, 4> twice{"twice"};
  const bool stored = circle_crossings(k, r, edges, ed, q, nc, twice);
  // The edge of the nearest point, cut twice, holds the arc inside; other edges cut twice
  // take their arcs off.
  for (std::int32_t e = 1; e <= 4; ++e) {
    if (twice(e) < 0.0f) continue;
    if (e == ring.inear) {
      angle = angle + 2.0f * twice(e);
      sg = -1.0f;
    } else {
      angle = angle - 2.0f * twice(e);
    }
  }
  if (!stored) return false;
  if (nc == 0) return sg < 0.0f;
  if (nc == 1) return false;
  if (nc == 3 && !reduce_three(q, nc)) return false;
  if (nc == 4) return four_point_angle(r, q, ring, angle);
  // Seen from outside a convex quadrilateral the arc inside is the shorter one.
  const float c = std::sqrt((q.xc(1) - q.xc(2)) * (q.xc(1) - q.xc(2)) +
                            (q.yc(1) - q.yc(2)) * (q.yc(1) - q.yc(2)));
  angle = angle + 2.0f * sg * asin_clamped(c / (2.0f * r));
  return true;
}

void OUTSID(float xs, float ys, std::int32_t k, float r, float& angle, const Edges& edges,
            const Edged& ed, const Ring& ring, Quadc& q, ReportFile& rep) {
  std::int32_t nc = 0;
  if (!outsid_angle(k, r, angle, edges, ed, ring, q, nc)) {
    outsid_dump(xs, ys, k, r, angle, nc, q, rep);
  }
}

}  // namespace hazbox
