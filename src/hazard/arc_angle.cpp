#include "cellgeom.h"

namespace hazbox {

float arc_angle_beside(const QuadSite& s, float r, const Edges& edges, AreaBlocks& b,
                       ReportFile& rep, const CrossingsHeld& held) {
  const auto resolved = [&](float at) {
    std::int32_t nc = 0;
    return s.in == 1 ? inside_angle(s, at, edges, b, nc) : outsid_angle(s.k, at, edges, b, nc);
  };
  // The || stops at the first success, so b.angle and the crossing points belong to the radius
  // that resolved.
  if (resolved(r - 0.001f) || resolved(r + 0.001f)) return b.angle;
  Quadc& q = b.quadc;
  for (std::int32_t p = 1; p <= 4; ++p) {
    q.xc(p) = held.xc[p - 1];
    q.yc(p) = held.yc[p - 1];
  }
  b.angle = held.angle;
  // Fails as the first call at r did: the dump, and the stop.
  if (s.in == 1) {
    INSIDE(s.xs, s.ys, s.k, r, b.angle, edges, b.edged, b.ring, q, rep);
  } else {
    OUTSID(s.xs, s.ys, s.k, r, b.angle, edges, b.edged, b.ring, q, rep);
  }
  return b.angle;
}

}  // namespace hazbox
