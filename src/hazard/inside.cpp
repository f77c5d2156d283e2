#include <cmath>

#include "cellgeom.h"
#include "intrinsics.h"
#include "stop.h"

namespace hazbox {

namespace {

[[noreturn]] void inside_dump(const QuadSite& s, float r, std::int32_t nc, const AreaBlocks& b,
                              ReportFile& rep) {
  const Quadc& q = b.quadc;
  rep.write("(' ***** error in subroutine inside. source no.',I3,' debug values follow......')",
            s.k);
  rep.write("(10X,2I10)", b.ring.ifar, nc);
  rep.write("(10X,2F12.6)", s.xs, s.ys, q.xa(1), q.ya(1), q.xa(2), q.ya(2), q.xa(3), q.ya(3),
            q.xa(4), q.ya(4), r, b.angle, q.xc(1), q.yc(1), q.xc(2), q.yc(2), q.xc(3), q.yc(3),
            q.xc(4), q.yc(4));
  stop(0);
}

// Polar angle of the crossing point p around the site, 0..2 pi; false when the point lies
// farther than r + 0.001 from the site in x.
bool polar(float xs, float ys, float r, const Quadc& q, std::int32_t p, float& th) {
  const float dx = q.xc(p) - xs;
  const float dy = q.yc(p) - ys;
  if (dx - r >= 0.0f) {
    if (dx - r > 0.001f) return false;
    th = dy < 0.0f ? 2.0f * kPi : 0.0f;
  } else if (dx + r <= 0.0f) {
    if (dx + r < -0.001f) return false;
    th = kPi;
  } else {
    th = acos_clamped(dx / r);
    if (dy < 0.0f) th = 2.0f * kPi - th;
  }
  return true;
}

// Whether the arc from the smaller to the larger of th1, th2 lies inside quadrilateral k: its
// middle point is on the inner side of every edge line.
bool arc_between_inside(float xs, float ys, std::int32_t k, float r, float th1, float th2,
                        const Edges& edges) {
  const float mid = (th1 + th2) / 2.0f;
  const float x = xs + r * std::cos(mid), y = ys + r * std::sin(mid);
  for (std::int32_t e = 1; e <= 4; ++e) {
    if (edges.ea(e, k) * x + edges.eb(e, k) * y + edges.ec(e, k) < 0.0f) return false;
  }
  return true;
}

}  // namespace

bool inside_angle(const QuadSite& s, float r, const Edges& edges, AreaBlocks& b, std::int32_t& nc) {
  const float xs = s.xs, ys = s.ys;
  const std::int32_t k = s.k;
  const Edged& ed = b.edged;
  const Ring& ring = b.ring;
  Quadc& q = b.quadc;
  float& angle = b.angle;
  nc = 0;
  Vec<float, 4> twice{"twice"};
  if (!circle_crossings(k, r, edges, ed, q, nc, twice)) return false;
  // The arcs beyond edges that the circle cuts twice are outside.
  float cut = 0.0f;
  for (std::int32_t e = 1; e <= 4; ++e) {
    if (twice(e) >= 0.0f) cut = cut + 2.0f * twice(e);
  }
  if (nc == 0) {
    if (cut < 0.001f) return false;
    angle = 2.0f * kPi - cut;
    return true;
  }
  if (nc == 1) return false;
  if (nc == 3 && !reduce_three(q, nc)) return false;
  if (nc == 4) return four_point_angle(r, q, ring, angle);
  // Two points: the arc between them on the side of the farthest corner is inside, since
  // the straight line from the site to any corner is.
  float th1 = 0.0f, th2 = 0.0f;
  if (!polar(xs, ys, r, q, 1, th1) || !polar(xs, ys, r, q, 2, th2)) return false;
  const float d = th2 - th1;
  if (d == 0.0f) return false;
  if (ring.azfar == th1 || ring.azfar == th2) {
    // The farthest corner lies on an edge through the site (a site at a corner): its
    // direction cannot tell the arcs apart, the middle of one arc can.
    const float between = d > 0.0f ? d : -d;
    const bool inside = arc_between_inside(xs, ys, k, r, th1, th2, edges);
    angle = (inside ? between : 2.0f * kPi - between) - cut;
    return true;
  }
  if (d > 0.0f) {
    if (th1 < ring.azfar && ring.azfar < th2) {
      angle = d - cut;
    } else {
      angle = 2.0f * kPi - d - cut;
    }
  } else {
    if (th2 < ring.azfar && ring.azfar < th1) {
      angle = -d - cut;
    } else {
      angle = 2.0f * kPi + d - cut;
    }
  }
  return true;
}

void INSIDE(float xs, float ys, std::int32_t k, float r, float& angle, const Edges& edges,
            const Edged& ed, const Ring& ring, Quadc& q, ReportFile& rep) {
  const QuadSite s{xs, ys, k, 1};
  AreaBlocks b{q, angle, ed, ring};
  std::int32_t nc = 0;
  const bool resolved = inside_angle(s, r, edges, b, nc);
  q = b.quadc;
  angle = b.angle;
  if (!resolved) inside_dump(s, r, nc, b, rep);
}

}  // namespace hazbox
