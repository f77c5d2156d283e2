// Area-source cell geometry: one site against one quadrilateral in the new-equator plane (km),
// and the contribution of an area source to the bins of one site.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fixed.h"
#include "hazard.h"
#include "intrinsics.h"
#include "report_file.h"
#include "simd.h"
#include "sources.h"

namespace hazbox {

// Feet, perpendicular distances and corner distances of the site (xs, ys) against the four
// edges of quadrilateral k, whose corners are in quadc.xa/ya/xb/yb; fills edged.
void CSQDIS(float xs, float ys, const Quadc& quadc, std::int32_t k, const Edges& edges,
            Edged& edged);

// CSQDIS, returning bit e - 1 set for each edge e whose line has the site on its outer side
// (a x + b y + c below 0, the value hperp is that over the norm).
unsigned csqdis_sides(float xs, float ys, const Quadc& quadc, std::int32_t k, const Edges& edges,
                      Edged& edged);

// Nearest distance rc and farthest-corner distance rf of quadrilateral k from the site, the
// first ring r1 = rc + dr/2 and nr = 7 rings dr apart; in = 1 when the site is inside or on
// the boundary. Calls CSQDIS; fills ring (azfar only for a site inside).
void RRISK(float xs, float ys, std::int32_t& in, std::int32_t k, float& r1, float& rc, float& rf,
           std::int32_t& nr, const Quadc& quadc, const Edges& edges, Edged& edged, Ring& ring);

// The site (xs, ys) against quadrilateral k: in = 1 inside or on the boundary; the nearest
// and farthest distances rc and rf, the first ring r1 and the count of rings nr, as RRISK
// found them.
struct QuadSite {
  float xs = 0.0f, ys = 0.0f;
  std::int32_t k = 0, in = 0;
  float r1 = 0.0f, rc = 0.0f, rf = 0.0f;
  std::int32_t nr = 0;
};

// angle = radians of the circle of radius r around a site inside quadrilateral k that lie
// inside it; reads the edged and ring of the last RRISK, leaves the crossing points in quadc.
// A configuration the rules cannot resolve writes the debug dump and stops with 0000.
void INSIDE(float xs, float ys, std::int32_t k, float r, float& angle, const Edges& edges,
            const Edged& edged, const Ring& ring, Quadc& quadc, ReportFile& rep);

// The same for a site outside quadrilateral k; an unresolved configuration stops with 9999.
void OUTSID(float xs, float ys, std::int32_t k, float r, float& angle, const Edges& edges,
            const Edged& edged, const Ring& ring, Quadc& quadc, ReportFile& rep);

// INSIDE and OUTSID without the dump, on the edged and ring of b, leaving the crossing points
// in b.quadc and the angle in b.angle: false where the rules cannot resolve the circle, nc
// then the count of crossing points at the failure.
bool inside_angle(const QuadSite& s, float r, const Edges& edges, AreaBlocks& b, std::int32_t& nc);
bool outsid_angle(std::int32_t k, float r, const Edges& edges, AreaBlocks& b, std::int32_t& nc);

// The crossing points and the angle before the first call at a radius.
struct CrossingsHeld {
  float xc[4], yc[4], angle;
};

// arc_angle when the call at r failed: the radii beside it, else the dump and the stop.
float arc_angle_beside(const QuadSite& s, float r, const Edges& edges, AreaBlocks& b,
                       ReportFile& rep, const CrossingsHeld& held);

// The angle of a radial-table sample at r: INSIDE (s.in = 1) or OUTSID (s.in = 0), left in
// b.angle too. Where rounding
// leaves the circle at r unresolved (a second corner within rounding of the sampled radius),
// the angle at r - 0.001, else at r + 0.001, stands for it. When all three fail, the crossing
// points and the angle are put back as they were and the call at r writes the dump and stops.
inline float arc_angle(const QuadSite& s, float r, const Edges& edges, AreaBlocks& b,
                       ReportFile& rep) {
  const Quadc& q = b.quadc;
  const CrossingsHeld held{
      {q.xc(1), q.xc(2), q.xc(3), q.xc(4)}, {q.yc(1), q.yc(2), q.yc(3), q.yc(4)}, b.angle};
  std::int32_t nc = 0;
  const bool resolved =
      s.in == 1 ? inside_angle(s, r, edges, b, nc) : outsid_angle(s.k, r, edges, b, nc);
  if (resolved) [[likely]]
    return b.angle;
  return arc_angle_beside(s, r, edges, b, rep, held);
}

#if HAZBOX_SSE2
// The most radii outsid_angles takes at once.
inline constexpr std::int32_t kAtOnce = 16;

// arc_angle at the radii r[0..n-1] (1 <= n <= kAtOnce) of a site outside quadrilateral k, in
// that order, into out[0..n-1]; b.quadc and b.angle are left by each radius as the calls one
// by one leave them. The edges' values are broadcast once for all the radii; the crossings
// are found four radii at a time, one radius a lane (each lane the scalar operations in their
// order, so the same bits: sqrtps and divps round as sqrtss and divss), and the chords' roots
// and divisions too. A radius with two points and no edge cut twice takes 0 + 2 * arcsine in
// SSE2; one with two points, or none and the nearest edge cut twice, takes outsid_angle's
// sums in their order; any other goes to arc_angle itself, in its turn (the points and the
// angle of the radii before it put in first).
void outsid_angles(const QuadSite& s, const float* r, std::int32_t n, float* out,
                   const Edges& edges, AreaBlocks& b, ReportFile& rep);
#endif

// The contribution of the area source src to the bins of the site (xs, ys), w.ebox: each
// level's yearly rate per square km times the area of each quadrilateral between two
// distances of rdist goes to the bin between the two box levels. row and col name the site in
// the integration warning (a line site is row 1, column n). w.levels are area_levels of the
// source; w.area carries the crossing points and the angle from one call to the next.
void AREA(float xs, float ys, std::int32_t row, std::int32_t col, const Source& src,
          const SiteWork& w);

// What each level of the source brings to every site (the same for all of them), once per
// source before its site loop.
void area_levels(const Area& area, const Recur& recur, const Dtable& dtable, AreaLevels& levels);

// ---- Shared by INSIDE and OUTSID ----

// Distance along the edge line from the foot to the points at distance r from the site. At a
// corner exactly on the circle r2 - hsq can round below 0; take the foot itself then.
inline float crossing_along(float r2, float hsq) {
  const float d = r2 - hsq;
  return std::sqrt(d > 0.0f ? d : 0.0f);
}

// Where the circle of radius r meets the edges of quadrilateral k, edges 1..4 in order: each
// crossing point goes to (quadc.xc, quadc.yc)(nc) after nc = nc + 1; for an edge that the
// circle cuts twice, twice(e) is the half-angle acos(|hperp|/r) of the arc beyond its line,
// otherwise twice(e) is -1. Returns false, with nc = 5, when a fifth point turns up (it is
// not stored). Inline, for INSIDE and OUTSID.
[[gnu::always_inline]] inline bool circle_crossings(std::int32_t k, float r, const Edges& edges,
                                                    const Edged& ed, Quadc& q, std::int32_t& nc,
                                                    Vec<float, 4>& twice) {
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
        f = (crossing_along(r2, hsq[e]) - tfoot[e]) / elen[e];
        found = true;
        from_end = true;
      }
    } else if (ityp[e] == 2) {
      if (dsqa[e] <= r2 && dsqb[e] >= r2) {
        f = (crossing_along(r2, hsq[e]) + pfoot[e]) / elen[e];
        found = true;
      }
    } else if (ityp[e] == 3 && hsq[e] <= r2) {
      if (dsqa[e] < r2 && dsqb[e] >= r2) {
        f = (pfoot[e] + crossing_along(r2, hsq[e])) / elen[e];
        found = true;
      } else if (dsqa[e] >= r2 && dsqb[e] < r2) {
        f = (pfoot[e] - crossing_along(r2, hsq[e])) / elen[e];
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

// Three crossing points down to two: a point found by two edges, else a point at a corner,
// is removed. Returns false when neither applies (nc stays 3).
bool reduce_three(Quadc& quadc, std::int32_t& nc);

// Four crossing points: the circle passes through the quadrilateral twice; angle = the two
// shorter arcs, pairing the two points nearest the farthest corner. Returns false when the
// ranking finds no two points (corner and points more than 3162 km apart).
bool four_point_angle(float r, const Quadc& quadc, const Ring& ring, float& angle);

// ---- The radial table of one site and quadrilateral ----

inline constexpr std::int32_t kTab = 50;

// Radius, km, and the arc length inside the quadrilateral at that radius, km; ntab in use.
struct RadialTable {
  Vec<float, kTab> rtab{"rtab"};
  Vec<float, kTab> atab{"atab"};
  std::int32_t ntab = 0;
};

// The radial table of the site against quadrilateral s.k after RRISK (s and the edged and
// ring of b): arc lengths at rc (or 0 and rc inside), at the nr rings, at rf, and just inside
// the corner distances and the feet of the perpendiculars. b.angle keeps the last arc angle
// for a debug dump.
void radial_table(const QuadSite& s, const Edges& edges, AreaBlocks& b, ReportFile& rep,
                  RadialTable& tab);

// The table as the band integration reads it, entries 1..ntab: the radius of entry j and,
// for j >= 2, the start radius, radius step, start arc length and arc length step of the
// piece from entry j - 1 to j (the same differences the integration would take each time).
struct RadialPieces {
  std::array<float, kTab + 1> r{}, rlow{}, rstep{}, alow{}, astep{};
  // The band integration's sum over all of piece j (and room for eight read past ntab).
  std::array<float, kTab + 9> whole{};
  // whole with the sign bit flipped (the bit alone, NaN too).
  std::array<float, kTab + 9> whole_flipped{};
  // r(2..ntab) from ups[0] on, then eight times +inf.
  std::array<float, kTab + 7> ups{};
  bool rising = false;  // r(2..ntab) hold no NaN and never decrease
  std::int32_t ntab = 0;
};

// The pieces of a radial table of at least two entries.
void radial_pieces(const RadialTable& tab, RadialPieces& pieces);

// Writes " err in arc area computation".
void arc_area_error(ReportFile& rep);

// The area of the sub-piece of piece m from ra to the smaller of rhi and its end; a band's
// sum goes on from there while the band reaches past its end.
[[gnu::always_inline]] inline float sub_piece(const RadialPieces& p, std::size_t u, float ra,
                                              float rhi) {
  const float rj = p.r[u];
  const float rb = rhi < rj ? rhi : rj;
  const float mid = (rb + ra) / 2.0f;
  const float w = rb - ra;
  const float f = (mid - p.rlow[u]) / p.rstep[u];
  const float amid = p.alow[u] + p.astep[u] * f;
  return amid * w;
}

// Area, square km, between the radii rlo < rhi of the piecewise-linear arc length of the
// table, from entry js (2 <= js, and rlo <= rtab(js) unless js = ntab); j returns the entry
// where it stopped, which is again such an entry for a band from rhi. A band that runs past
// the last entry writes " err in arc area computation" and is closed there. The arrays of p
// are read without the index check: the entry stays in js..ntab, with ntab <= kTab. Inline,
// for the band walk of every level.
inline float area_between(float rlo, float rhi, std::int32_t js, std::int32_t& j,
                          const RadialPieces& p, ReportFile& rep) {
  const std::int32_t n = p.ntab;
  std::int32_t m = js;
  float piece = sub_piece(p, static_cast<std::size_t>(m), rlo, rhi);
  if (!(rhi <= p.r[static_cast<std::size_t>(m)])) {
    // Each piece the band covers whole, from its start (the end of the one before) to its
    // end, is the same sum every time: it was taken once.
    for (;;) {
      if (m == n) {
        // a(r) is 0 beyond the last entry (rf): the band ends there.
        arc_area_error(rep);
        j = m;
        return piece;
      }
      m = m + 1;
      if (rhi <= p.r[static_cast<std::size_t>(m)]) break;
      piece = piece + p.whole[static_cast<std::size_t>(m)];
    }
    const auto um = static_cast<std::size_t>(m);
    piece = piece + sub_piece(p, um, p.rlow[um], rhi);
  }
  j = m;
  return piece;
}

// area_between on rising pieces for a band that ends at or below the last entry (rhi not
// NaN): the same sums of the same terms. The entry where it stops is counted rather than
// walked to, and a band within eight pieces adds its terms without a branch, a term it does
// not cover as -0, which leaves the sum as it is. The steps from entry js to the end entry and
// from there to the last part are kept short (the bands of a level wait on them): the masks
// mark the entries at or above rhi, so that the end entry is their first bit as it stands,
// and the last part takes rhi for its upper radius without the comparison.
[[gnu::always_inline]] inline float area_counted(float rlo, float rhi, std::size_t js,
                                                 std::size_t& j, const RadialPieces& p) {
  float piece = sub_piece(p, js, rlo, rhi);
#if HAZBOX_SSE2
  const std::size_t us = js;
  // Lane k of lo and hi: whether entry js + k and js + 4 + k lie at or above rhi (not
  // below it); on rising pieces the entries that do come last, the first of them at je.
  const __m128 h = _mm_set1_ps(rhi);
  const __m128 lo = _mm_cmpnlt_ps(_mm_loadu_ps(&p.ups[us - 2]), h);
  const __m128 hi = _mm_cmpnlt_ps(_mm_loadu_ps(&p.ups[us + 2]), h);
  const int mask = _mm_movemask_ps(lo) | _mm_movemask_ps(hi) << 4;
  if (mask != 0) [[likely]] {
    // A lane that is not wanted becomes -0, a wanted one the value: the sign flipped back on
    // the flipped value, or on +0.
    const __m128 minus_zero = _mm_set1_ps(-0.0f);
    const auto pick = [minus_zero](__m128 unwanted, __m128 flipped) {
      return _mm_xor_ps(_mm_andnot_ps(unwanted, flipped), minus_zero);
    };
    // Piece js + k is covered whole when entry js + k lies below (k >= 1); piece js itself
    // is the part taken above, and lane 0 of w0 is not read.
    // Each term is moved down to lane 0 by turning its vector one lane at a time.
    const auto down = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 3, 2, 1)); };
    __m128 w0 = down(pick(lo, _mm_loadu_ps(&p.whole_flipped[us])));
    __m128 w1 = pick(hi, _mm_loadu_ps(&p.whole_flipped[us + 4]));
    piece = piece + _mm_cvtss_f32(w0);
    w0 = down(w0);
    piece = piece + _mm_cvtss_f32(w0);
    w0 = down(w0);
    piece = piece + _mm_cvtss_f32(w0);
    piece = piece + _mm_cvtss_f32(w1);
    w1 = down(w1);
    piece = piece + _mm_cvtss_f32(w1);
    w1 = down(w1);
    piece = piece + _mm_cvtss_f32(w1);
    const std::size_t ue = us + static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(mask)));
    // The part of piece je up to rhi when the band goes past entry js, worked out in lane 0
    // with the operations of sub_piece; -0 when it does not (put in by the or, which keeps
    // the bits of last as they are where it is wanted). Where it is wanted rhi <= r(je), so
    // rhi is the smaller: the same value (a zero of the other sign only where the start,
    // below rhi, is no zero, which gives the same sum and difference).
    const __m128 ra = _mm_load_ss(&p.rlow[ue]);
    const __m128 rb = h;
    const __m128 mid = _mm_mul_ss(_mm_add_ss(rb, ra), _mm_set_ss(0.5f));
    const __m128 w = _mm_sub_ss(rb, ra);
    const __m128 f = _mm_div_ss(_mm_sub_ss(mid, ra), _mm_load_ss(&p.rstep[ue]));
    const __m128 amid =
        _mm_add_ss(_mm_load_ss(&p.alow[ue]), _mm_mul_ss(_mm_load_ss(&p.astep[ue]), f));
    const __m128 last = _mm_mul_ss(amid, w);
    const __m128 unwanted = _mm_and_ps(lo, minus_zero);
    piece = piece + _mm_cvtss_f32(_mm_or_ps(_mm_andnot_ps(lo, last), unwanted));
    j = ue;
    return piece;
  }
#endif
  std::size_t je = js;
  while (p.r[je] < rhi) ++je;
  for (std::size_t m = js + 1; m < je; ++m) piece = piece + p.whole[m];
  if (je > js) piece = piece + sub_piece(p, je, p.rlow[je], rhi);
  j = je;
  return piece;
}

}  // namespace hazbox
