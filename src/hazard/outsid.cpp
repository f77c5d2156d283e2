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

// The first two crossing points of each of four circles, one a lane, and their count.
struct Crossings4 {
  __m128 x1, y1, x2, y2;
  int two;       // bit i: lane i has two points exactly
  int none;      // bit i: lane i has no point
  int twice[4];  // bit i of twice[e]: the circle of lane i cuts edge e twice
};

// Where the circles of the squared radii r2 meet the edges of quadrilateral k, lane by lane
// as circle_crossings finds the points (each lane the same operations on the same values),
// edges in order. The entries of each block are read without the index check for edges 0..3.
Crossings4 crossings4(__m128 r2, const Edges& edges, std::int32_t k, const Edged& ed,
                      const Quadc& q) {
  const float* dsqa = &ed.dsqa(1);
  const float* dsqb = &ed.dsqb(1);
  const float* hsq = &ed.hsq(1);
  const float* pfoot = &ed.pfoot(1);
  const float* tfoot = &ed.tfoot(1);
  const std::int32_t* ityp = &ed.ityp(1);
  const float* elen = &edges.elen(1, k);
  const float* xa = &q.xa(1);
  const float* ya = &q.ya(1);
  const float* xb = &q.xb(1);
  const float* yb = &q.yb(1);
  const __m128 zero = _mm_setzero_ps();
  Crossings4 c{zero, zero, zero, zero, 0, 0, {0, 0, 0, 0}};
  __m128i count = _mm_setzero_si128();
  for (std::int32_t e = 0; e < 4; ++e) {
    const std::int32_t typ = ityp[e];
    if (typ < 1 || typ > 3) continue;
    const __m128 da = _mm_set1_ps(dsqa[e]);
    const __m128 db = _mm_set1_ps(dsqb[e]);
    const __m128 h = _mm_set1_ps(hsq[e]);
    const __m128 pf = _mm_set1_ps(pfoot[e]);
    // crossing_along: the root of r2 - hsq where it is above 0, else of +0.
    const __m128 d = _mm_sub_ps(r2, h);
    const __m128 along = _mm_sqrt_ps(_mm_and_ps(_mm_cmpgt_ps(d, zero), d));
    __m128 found, num;
    if (typ == 1) {
      found = _mm_and_ps(_mm_cmpge_ps(da, r2), _mm_cmple_ps(db, r2));
      num = _mm_sub_ps(along, _mm_set1_ps(tfoot[e]));
    } else if (typ == 2) {
      found = _mm_and_ps(_mm_cmple_ps(da, r2), _mm_cmpge_ps(db, r2));
      num = _mm_add_ps(along, pf);
    } else {
      const __m128 near = _mm_cmple_ps(h, r2);
      const __m128 rising = _mm_and_ps(_mm_cmplt_ps(da, r2), _mm_cmpge_ps(db, r2));
      const __m128 falling = _mm_and_ps(_mm_cmpge_ps(da, r2), _mm_cmplt_ps(db, r2));
      const __m128 both = _mm_and_ps(_mm_cmpge_ps(da, r2), _mm_cmpge_ps(db, r2));
      found = _mm_and_ps(near, _mm_or_ps(rising, falling));
      c.twice[e] = _mm_movemask_ps(_mm_and_ps(near, both));
      num = _mm_or_ps(_mm_and_ps(rising, _mm_add_ps(pf, along)),
                      _mm_andnot_ps(rising, _mm_sub_ps(pf, along)));
    }
    if (_mm_movemask_ps(found) == 0) continue;
    const __m128 f = _mm_div_ps(num, _mm_set1_ps(elen[e]));
    // Edges of kind 1 are measured from their end.
    const float x0 = typ == 1 ? xb[e] : xa[e], x1 = typ == 1 ? xa[e] : xb[e];
    const float y0 = typ == 1 ? yb[e] : ya[e], y1 = typ == 1 ? ya[e] : yb[e];
    const __m128 x = _mm_add_ps(_mm_set1_ps(x0), _mm_mul_ps(f, _mm_set1_ps(x1 - x0)));
    const __m128 y = _mm_add_ps(_mm_set1_ps(y0), _mm_mul_ps(f, _mm_set1_ps(y1 - y0)));
    // The point is the lane's first while its count is 0, its second while it is 1.
    const __m128i fi = _mm_castps_si128(found);
    const __m128 first =
        _mm_castsi128_ps(_mm_and_si128(fi, _mm_cmpeq_epi32(count, _mm_setzero_si128())));
    const __m128 second =
        _mm_castsi128_ps(_mm_and_si128(fi, _mm_cmpeq_epi32(count, _mm_set1_epi32(1))));
    c.x1 = _mm_or_ps(_mm_and_ps(first, x), _mm_andnot_ps(first, c.x1));
    c.y1 = _mm_or_ps(_mm_and_ps(first, y), _mm_andnot_ps(first, c.y1));
    c.x2 = _mm_or_ps(_mm_and_ps(second, x), _mm_andnot_ps(second, c.x2));
    c.y2 = _mm_or_ps(_mm_and_ps(second, y), _mm_andnot_ps(second, c.y2));
    count = _mm_sub_epi32(count, fi);
  }
  c.two = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(count, _mm_set1_epi32(2))));
  c.none = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(count, _mm_setzero_si128())));
  return c;
}

}  // namespace

void outsid_angles4(const QuadSite& s, const float* r, std::int32_t n, float* out,
                    const Edges& edges, AreaBlocks& b, ReportFile& rep) {
  const std::int32_t k = s.k;
  const Edged& ed = b.edged;
  const Ring& ring = b.ring;
  Quadc& q = b.quadc;
  float rl[4];
  for (std::int32_t i = 0; i < 4; ++i) rl[i] = r[i < n ? i : n - 1];
  const __m128 rv = _mm_loadu_ps(rl);
  const Crossings4 c = crossings4(_mm_mul_ps(rv, rv), edges, k, ed, q);
  // The chord between the two points over the diameter, the sine of its half-angle.
  const __m128 dx = _mm_sub_ps(c.x1, c.x2);
  const __m128 dy = _mm_sub_ps(c.y1, c.y2);
  const __m128 chord = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)));
  float half[4], x1[4], y1[4], x2[4], y2[4];
  _mm_storeu_ps(half, _mm_div_ps(chord, _mm_mul_ps(_mm_set1_ps(2.0f), rv)));
  _mm_storeu_ps(x1, c.x1);
  _mm_storeu_ps(y1, c.y1);
  _mm_storeu_ps(x2, c.x2);
  _mm_storeu_ps(y2, c.y2);
  float arc[4] = {};
  for (std::int32_t i = 0; i < n; ++i) {
    if (c.two >> i & 1) arc[i] = asin_clamped(half[i]);
  }
  const int cut_twice = c.twice[0] | c.twice[1] | c.twice[2] | c.twice[3];
  for (std::int32_t i = 0; i < n; ++i) {
    const bool two = c.two >> i & 1;
    if (two || c.none >> i & 1) {
      // outsid_angle's sum over the edges cut twice, then its arc between the two points; a
      // circle without points is resolved when the nearest edge is one of them.
      float a = 0.0f;
      float sg = 1.0f;
      for (std::int32_t e = 1; cut_twice >> i & 1 && e <= 4; ++e) {
        if (!(c.twice[e - 1] >> i & 1)) continue;
        const float half_cut = acos_clamped(std::fabs(ed.hperp(e)) / r[i]);
        if (half_cut < 0.0f) continue;
        if (e == ring.inear) {
          a = a + 2.0f * half_cut;
          sg = -1.0f;
        } else {
          a = a - 2.0f * half_cut;
        }
      }
      if (two) {
        q.xc(1) = x1[i];
        q.yc(1) = y1[i];
        q.xc(2) = x2[i];
        q.yc(2) = y2[i];
        a = a + 2.0f * sg * arc[i];
      }
      if (two || sg < 0.0f) {
        b.angle = a;
        out[i] = a;
        continue;
      }
    }
    out[i] = arc_angle(s, r[i], edges, b, rep);
  }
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
