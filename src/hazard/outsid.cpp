#include <cmath>

#include "cellgeom.h"
#include "intrinsics.h"
#include "stop.h"

namespace hazbox {

namespace {

[[noreturn]] void outsid_dump(const QuadSite& s, float r, std::int32_t nc, const AreaBlocks& b,
                              ReportFile& rep) {
  const Quadc& q = b.quadc;
  rep.write("(' ***** error in subroutine outsid. source no.',I3,' debug values follow.....')",
            s.k);
  rep.write("(10X,2I5)", std::int32_t{0}, nc);
  rep.write("(10X,4F14.6)", s.xs, s.ys, q.xa(1), q.ya(1), q.xa(2), q.ya(2), q.xa(3), q.ya(3),
            q.xa(4), q.ya(4), r, b.angle, q.xc(1), q.yc(1), q.xc(2), q.yc(2), q.xc(3), q.yc(3),
            q.xc(4), q.yc(4));
  stop(9999);
}

}  // namespace

bool outsid_angle(std::int32_t k, float r, const Edges& edges, AreaBlocks& b, std::int32_t& nc) {
  const Edged& ed = b.edged;
  const Ring& ring = b.ring;
  Quadc& q = b.quadc;
  float& angle = b.angle;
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

#if HAZBOX_SSE2
namespace {

// What every radius reads of an edge, in the four lanes: its kind, corner and foot values,
// and the start and direction of the line its point is measured along (kind 1 from its end).
struct EdgeLanes {
  std::int32_t typ;
  __m128 da, db, h, pf, tf, elen, x0, dx, y0, dy;
};

// The edges of quadrilateral k against the site, once for all the radii of a call. The
// entries of each block are read without the index check for edges 0..3.
void edge_lanes(const Edges& edges, std::int32_t k, const Edged& ed, const Quadc& q,
                EdgeLanes* el) {
  const float* elen = &edges.elen(1, k);
  for (std::int32_t e = 0; e < 4; ++e) {
    const std::int32_t typ = (&ed.ityp(1))[e];
    const float xa = (&q.xa(1))[e], ya = (&q.ya(1))[e];
    const float xb = (&q.xb(1))[e], yb = (&q.yb(1))[e];
    const float x0 = typ == 1 ? xb : xa, x1 = typ == 1 ? xa : xb;
    const float y0 = typ == 1 ? yb : ya, y1 = typ == 1 ? ya : yb;
    el[e] = EdgeLanes{typ,
                      _mm_set1_ps((&ed.dsqa(1))[e]),
                      _mm_set1_ps((&ed.dsqb(1))[e]),
                      _mm_set1_ps((&ed.hsq(1))[e]),
                      _mm_set1_ps((&ed.pfoot(1))[e]),
                      _mm_set1_ps((&ed.tfoot(1))[e]),
                      _mm_set1_ps(elen[e]),
                      _mm_set1_ps(x0),
                      _mm_set1_ps(x1 - x0),
                      _mm_set1_ps(y0),
                      _mm_set1_ps(y1 - y0)};
  }
}

// The first two crossing points of each circle, one a lane, and their count, for up to
// kAtOnce circles.
struct CrossingLanes {
  alignas(16) float x1[kAtOnce], y1[kAtOnce], x2[kAtOnce], y2[kAtOnce];
  unsigned two = 0;                  // bit i: lane i has two points exactly
  unsigned none = 0;                 // bit i: lane i has no point
  unsigned twice[4] = {0, 0, 0, 0};  // bit i of twice[e]: the circle of lane i cuts edge e twice
};

// Where the circles of the squared radii r2 of lanes at..at + 3 meet the edges el, lane by
// lane as circle_crossings finds the points (each lane the same operations on the same
// values), edges in order.
void crossings4(__m128 r2, const EdgeLanes* el, std::int32_t at, CrossingLanes& c) {
  const __m128 zero = _mm_setzero_ps();
  __m128 x1 = zero, y1 = zero, x2 = zero, y2 = zero;
  __m128i count = _mm_setzero_si128();
  for (std::int32_t e = 0; e < 4; ++e) {
    const EdgeLanes& g = el[e];
    const std::int32_t typ = g.typ;
    if (typ < 1 || typ > 3) continue;
    const __m128 da = g.da, db = g.db, h = g.h, pf = g.pf;
    // crossing_along: the root of r2 - hsq where it is above 0, else of +0.
    const __m128 d = _mm_sub_ps(r2, h);
    const __m128 along = _mm_sqrt_ps(_mm_and_ps(_mm_cmpgt_ps(d, zero), d));
    __m128 found, num;
    if (typ == 1) {
      found = _mm_and_ps(_mm_cmpge_ps(da, r2), _mm_cmple_ps(db, r2));
      num = _mm_sub_ps(along, g.tf);
    } else if (typ == 2) {
      found = _mm_and_ps(_mm_cmple_ps(da, r2), _mm_cmpge_ps(db, r2));
      num = _mm_add_ps(along, pf);
    } else {
      const __m128 near = _mm_cmple_ps(h, r2);
      const __m128 rising = _mm_and_ps(_mm_cmplt_ps(da, r2), _mm_cmpge_ps(db, r2));
      const __m128 falling = _mm_and_ps(_mm_cmpge_ps(da, r2), _mm_cmplt_ps(db, r2));
      const __m128 both = _mm_and_ps(_mm_cmpge_ps(da, r2), _mm_cmpge_ps(db, r2));
      found = _mm_and_ps(near, _mm_or_ps(rising, falling));
      c.twice[e] |= static_cast<unsigned>(_mm_movemask_ps(_mm_and_ps(near, both))) << at;
      num = _mm_or_ps(_mm_and_ps(rising, _mm_add_ps(pf, along)),
                      _mm_andnot_ps(rising, _mm_sub_ps(pf, along)));
    }
    if (_mm_movemask_ps(found) == 0) continue;
    const __m128 f = _mm_div_ps(num, g.elen);
    const __m128 x = _mm_add_ps(g.x0, _mm_mul_ps(f, g.dx));
    const __m128 y = _mm_add_ps(g.y0, _mm_mul_ps(f, g.dy));
    // The point is the lane's first while its count is 0, its second while it is 1.
    const __m128i fi = _mm_castps_si128(found);
    const __m128 first =
        _mm_castsi128_ps(_mm_and_si128(fi, _mm_cmpeq_epi32(count, _mm_setzero_si128())));
    const __m128 second =
        _mm_castsi128_ps(_mm_and_si128(fi, _mm_cmpeq_epi32(count, _mm_set1_epi32(1))));
    x1 = _mm_or_ps(_mm_and_ps(first, x), _mm_andnot_ps(first, x1));
    y1 = _mm_or_ps(_mm_and_ps(first, y), _mm_andnot_ps(first, y1));
    x2 = _mm_or_ps(_mm_and_ps(second, x), _mm_andnot_ps(second, x2));
    y2 = _mm_or_ps(_mm_and_ps(second, y), _mm_andnot_ps(second, y2));
    count = _mm_sub_epi32(count, fi);
  }
  _mm_store_ps(c.x1 + at, x1);
  _mm_store_ps(c.y1 + at, y1);
  _mm_store_ps(c.x2 + at, x2);
  _mm_store_ps(c.y2 + at, y2);
  c.two |= static_cast<unsigned>(
               _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(count, _mm_set1_epi32(2)))))
           << at;
  c.none |= static_cast<unsigned>(
                _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(count, _mm_setzero_si128()))))
            << at;
}

}  // namespace

void outsid_angles(const QuadSite& s, const float* r, std::int32_t n, float* out,
                   const Edges& edges, AreaBlocks& b, ReportFile& rep) {
  const Edged& ed = b.edged;
  const Ring& ring = b.ring;
  Quadc& q = b.quadc;
  EdgeLanes el[4];
  edge_lanes(edges, s.k, ed, q, el);
  const std::int32_t nv = (n + 3) / 4;
  alignas(16) float rl[kAtOnce], half[kAtOnce], arc[kAtOnce] = {}, ang[kAtOnce];
  for (std::int32_t i = 0; i < n; ++i) rl[i] = r[i];
  for (std::int32_t i = n; i < 4 * nv; ++i) rl[i] = r[n - 1];
  CrossingLanes c;
  const __m128 one = _mm_set1_ps(1.0f);
  for (std::int32_t v = 0; v < nv; ++v) {
    const __m128 rv = _mm_load_ps(rl + 4 * v);
    crossings4(_mm_mul_ps(rv, rv), el, 4 * v, c);
    // The chord between the two points over the diameter, the sine of its half-angle, held
    // to -1..1 as asin_clamped holds it (min and max pass a NaN in their second operand on).
    const __m128 dx = _mm_sub_ps(_mm_load_ps(c.x1 + 4 * v), _mm_load_ps(c.x2 + 4 * v));
    const __m128 dy = _mm_sub_ps(_mm_load_ps(c.y1 + 4 * v), _mm_load_ps(c.y2 + 4 * v));
    const __m128 chord = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)));
    const __m128 sine = _mm_div_ps(chord, _mm_mul_ps(_mm_set1_ps(2.0f), rv));
    _mm_store_ps(half + 4 * v, _mm_max_ps(_mm_set1_ps(-1.0f), _mm_min_ps(one, sine)));
  }
  const unsigned lanes = (2u << (n - 1)) - 1;
  const unsigned two = c.two & lanes, none = c.none;
  const unsigned* twice = c.twice;
  const unsigned cut = twice[0] | twice[1] | twice[2] | twice[3];
  const float *x1 = c.x1, *y1 = c.y1, *x2 = c.x2, *y2 = c.y2;
  for (unsigned m = two; m != 0; m &= m - 1) {
    const auto i = static_cast<std::int32_t>(__builtin_ctz(m));
    arc[i] = std::asin(half[i]);
  }
  // A circle with two points and no edge cut twice: outsid_angle's angle is 0 + (2 sg) arc
  // with sg = 1, four lanes at a time.
  const __m128 zero = _mm_setzero_ps();
  const __m128 two_sg = _mm_set1_ps(2.0f);
  for (std::int32_t v = 0; v < nv; ++v) {
    _mm_store_ps(ang + 4 * v, _mm_add_ps(zero, _mm_mul_ps(two_sg, _mm_load_ps(arc + 4 * v))));
  }
  const unsigned plain = two & ~cut;
  // The points and the angle the calls one by one would have left after the last such circle
  // below lane i, put in before any other lane is worked out.
  unsigned seen = 0;
  const auto leave_plain_below = [&](std::int32_t i) {
    const unsigned below = plain & ((1u << i) - 1) & ~seen;
    if (below == 0) return;
    const std::int32_t j = 31 - __builtin_clz(below);
    q.xc(1) = x1[j];
    q.yc(1) = y1[j];
    q.xc(2) = x2[j];
    q.yc(2) = y2[j];
    b.angle = ang[j];
  };
  for (unsigned m = lanes & ~plain; m != 0; m &= m - 1) {
    const auto i = static_cast<std::int32_t>(__builtin_ctz(m));
    leave_plain_below(i);
    seen = (2u << i) - 1;
    const bool two_i = two >> i & 1;
    if (two_i || none >> i & 1) {
      // outsid_angle's sum over the edges cut twice, then its arc between the two points; a
      // circle without points is resolved when the nearest edge is one of them.
      float a = 0.0f;
      float sg = 1.0f;
      for (std::int32_t e = 1; cut >> i & 1 && e <= 4; ++e) {
        if (!(twice[e - 1] >> i & 1)) continue;
        const float half_cut = acos_clamped(std::fabs(ed.hperp(e)) / r[i]);
        if (half_cut < 0.0f) continue;
        if (e == ring.inear) {
          a = a + 2.0f * half_cut;
          sg = -1.0f;
        } else {
          a = a - 2.0f * half_cut;
        }
      }
      if (two_i) {
        q.xc(1) = x1[i];
        q.yc(1) = y1[i];
        q.xc(2) = x2[i];
        q.yc(2) = y2[i];
        a = a + 2.0f * sg * arc[i];
      }
      if (two_i || sg < 0.0f) {
        b.angle = a;
        ang[i] = a;
        continue;
      }
    }
    ang[i] = arc_angle(s, r[i], edges, b, rep);
  }
  leave_plain_below(n);
  for (std::int32_t i = 0; i < n; ++i) out[i] = ang[i];
}
#endif

void OUTSID(float xs, float ys, std::int32_t k, float r, float& angle, const Edges& edges,
            const Edged& ed, const Ring& ring, Quadc& q, ReportFile& rep) {
  const QuadSite s{xs, ys, k, 0};
  AreaBlocks b{q, angle, ed, ring};
  std::int32_t nc = 0;
  const bool resolved = outsid_angle(k, r, edges, b, nc);
  q = b.quadc;
  angle = b.angle;
  if (!resolved) outsid_dump(s, r, nc, b, rep);
}

}  // namespace hazbox
