#include "cellgeom.h"

namespace hazbox {

float arc_angle_beside(float xs, float ys, std::int32_t k, std::int32_t in, float r, float& angle,
                       const Edges& edges, const Edged& ed, const Ring& ring, Quadc& q,
                       ReportFile& rep, const CrossingsHeld& held) {
  const auto resolved = [&](float at) {
    std::int32_t nc = 0;
    return in == 1 ? inside_angle(xs, ys, k, at, angle, edges, ed, ring, q, nc)
                   : outsid_angle(k, at, angle, edges, ed, ring, q, nc);
  };
  if (resolved(r - 0.001f) || resolved(r + 0.001f)) return angle;
  for (std::int32_t p = 1; p <= 4; ++p) {
    q.xc(p) = held.xc[p - 1];
    q.yc(p) = held.yc[p - 1];
  }
  angle = held.angle;
  // Fails as the first call at r did: the dump, and the stop.
  if (in == 1) {
    INSIDE(xs, ys, k, r, angle, edges, ed, ring, q, rep);
  } else {
    OUTSID(xs, ys, k, r, angle, edges, ed, ring, q, rep);
  }
  return angle;
}

}  // namespace hazbox
