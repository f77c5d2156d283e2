#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

#include "bins.h"
#include "cellgeom.h"
#include "indpt.h"
#include "intrinsics.h"
#include "stop.h"

namespace hazbox {

namespace {

void append(RadialTable& t, float r, float a) {
  t.ntab = t.ntab + 1;
  t.rtab(t.ntab) = r;
  t.atab(t.ntab) = a;
}

// Keeps the radii increasing; a radius already in the table is not sampled twice.
void insert(RadialTable& t, float re, float ae) {
  std::int32_t j = 1;
  while (j <= t.ntab && t.rtab(j) < re) ++j;
  if (j <= t.ntab && t.rtab(j) == re) return;
  for (std::int32_t m = t.ntab; m >= j; --m) {
    t.rtab(m + 1) = t.rtab(m);
    t.atab(m + 1) = t.atab(m);
  }
  t.rtab(j) = re;
  t.atab(j) = ae;
  t.ntab = t.ntab + 1;
}

// The entries ntab + 1 .. ntab + m: radius rs[i] and arc length as[i] * rs[i] (as holds the
// angles), written as append writes them, the index checked once (at the first entry past
// the table, where append would stop).
void append_arcs(RadialTable& t, const float* rs, const float* as, std::int32_t m) {
  if (m <= 0) return;
  if (t.ntab + m > kTab) static_cast<void>(t.rtab(kTab + 1));
  float* rt = &t.rtab(1) + t.ntab;
  float* at = &t.atab(1) + t.ntab;
  for (std::int32_t i = 0; i < m; ++i) {
    rt[i] = rs[i];
    at[i] = as[i] * rs[i];
  }
  t.ntab = t.ntab + m;
}

// The site against quadrilateral k, as RRISK found it.
// js is the first entry of its radial table at or above where the bands start (rc outside,
// 0 inside), the same for every level; each band ends at such an entry for the next, since
// it stops where its upper radius is at or below the entry (or at the last). fk is the
// quadrilateral's share of the source's area, qarea its area; row and col name the site in
// the integration warning.
struct Reach {
  std::int32_t k, in;
  float rc, rf;
  std::int32_t js;
  float fk, qarea;
  std::int32_t row, col;
};

Reach reach_of(const QuadSite& s, float fk, float qarea, std::int32_t row, std::int32_t col,
               const RadialPieces& p) {
  const float r0 = s.in == 0 ? s.rc : 0.0f;
  std::int32_t js = 2;
  while (js < p.ntab && p.r[static_cast<std::size_t>(js)] < r0) ++js;
  return Reach{s.k, s.in, s.rc, s.rf, js, fk, qarea, row, col};
}

// The box of level ll where the bands of quadrilateral k start (r0 = rc outside, 0 inside),
// or 0 when the whole share of the level stays below box level 1 (added to bin 1 here). hint
// carries the first box of a site outside from one level to the next, as a place to start
// the search.
[[gnu::always_inline]] inline std::int32_t first_box(const Reach& c, std::int32_t ll,
                                                     const AreaLevel& v, const Dtable& dt,
                                                     Ebox& ebox, std::int32_t& hint) {
  const float fk = c.fk;
  const std::int32_t jm = v.jm;
  if (jm <= 0) {
    ebox(1) = ebox(1) + fk * v.occ;
    return 0;
  }
  std::int32_t ibox0 = jm;
  if (c.in == 0) {
    if (v.rd[0] <= c.rc) {
      ebox(1) = ebox(1) + fk * v.occ;
      return 0;
    }
    if (v.falls && !std::isnan(c.rc)) {
      ibox0 = indpt_falling(v.rd, jm, c.rc, hint);
      hint = ibox0;
    } else {
      INDPT(ibox0, dt.rdist.col(ll), c.rc, jm);
    }
  }
  return ibox0;
}

// The integration warning when asum misses qarea by more than 10 per cent.
[[gnu::cold]] [[gnu::noinline]] void miss_warning(const Reach& c, std::int32_t ll, float miss,
                                                  const SourceHeader& header, ReportFile& rep) {
  const float err = miss / c.qarea;
  if (std::fabs(err) > 0.1f) {
    rep.write(
        "(' int err=',F6.3,' row ',I2,' col ',I2,' rc=',F7.2,' rf=',F7.2,' k=',I2,"
        "' ll=',I2,' in=',I1,1X,A4)",
        err, c.row, c.col, c.rc, c.rf, c.k, ll, c.in, header.aname);
  }
}

// After the last band of level ll: the integration check against the quadrilateral's area.
inline void check_sum(const Reach& c, std::int32_t ll, float asum, const SourceHeader& header,
                      ReportFile& rep) {
  // A miss within 5 per cent of qarea leaves err below 0.1 (down to the smallest subnormal
  // areas), without the division.
  const float qarea = c.qarea;
  const float miss = asum - qarea;
  if (!(std::fabs(miss) <= 0.05f * std::fabs(qarea))) miss_warning(c, ll, miss, header, rep);
}

// Level ll of quadrilateral k over the bins, band by band outward from r0.
void distribute(const Reach& c, std::int32_t ll, const AreaLevel& v, const Source& src,
                const RadialPieces& p, const SiteWork& w, std::int32_t& hint) {
  const float qarea = c.qarea;
  ReportFile& rep = w.rep;
  Ebox& ebox = w.ebox;
  const std::int32_t ibox0 = first_box(c, ll, v, src.dtable, ebox, hint);
  if (ibox0 == 0) return;
  const float dens = v.dens;
  const float r0 = c.in == 0 ? c.rc : 0.0f;
  // rd[i - 1] = rdist(i, ll) and eb[i] = ebox(i + 1) are read without the index check: the
  // stop at the top of the loop keeps i + 1 <= kBins, inside the 105 rows of rdist.
  const float* rd = v.rd;
  float* eb = &ebox(1);
  float asum = 0.0f;
  std::int32_t js = c.js;
  for (std::int32_t i = ibox0; i >= 1; --i) {
    if (i + 1 > kBins) beyond_last_box(rep);
    const float rout = rd[i - 1];
    const bool first = i == ibox0;
    if (first && c.rf <= rout) {
      eb[i] = eb[i] + qarea * dens;
      return;
    }
    const bool last = !first && c.rf <= rout;
    const float rlo = first ? r0 : rd[i];
    const float rhi = last ? c.rf : rout;
    std::int32_t j = js;
    const float piece = area_between(rlo, rhi, js, j, p, rep);
    asum = asum + piece;
    eb[i] = eb[i] + piece * dens;
    if (last) {
      check_sum(c, ll, asum, src.header, rep);
      return;
    }
    js = j;
  }
  // The rest of the quadrilateral lies beyond rdist(1,ll).
  const float rest = qarea - asum;
  if (rest >= 0.0f) ebox(1) = ebox(1) + rest * dens;
}

// distribute for a falling rdist column and rising pieces that reach rf: the same bands and
// sums, the end entry of each band counted (area_counted), the first and the last band out
// of the loop.
void distribute_counted(const Reach& c, std::int32_t ll, const AreaLevel& v, const Source& src,
                        const RadialPieces& p, const SiteWork& w, std::int32_t& hint) {
  const float qarea = c.qarea;
  ReportFile& rep = w.rep;
  Ebox& ebox = w.ebox;
  const std::int32_t ibox0 = first_box(c, ll, v, src.dtable, ebox, hint);
  if (ibox0 == 0) return;
  // The first band is in the box with the highest number.
  if (ibox0 + 1 > kBins) beyond_last_box(rep);
  const float dens = v.dens;
  const float* rd = v.rd;
  float* eb = &ebox(1);
  const float rf = c.rf;
  float rout = rd[ibox0 - 1];
  if (rf <= rout) {
    eb[ibox0] = eb[ibox0] + qarea * dens;
    return;
  }
  auto js = static_cast<std::size_t>(c.js);
  float piece = area_counted(c.in == 0 ? c.rc : 0.0f, rout, js, js, p);
  float asum = 0.0f + piece;
  eb[ibox0] = eb[ibox0] + piece * dens;
  std::int32_t i = ibox0 - 1;
  for (; i >= 1; --i) {
    const float rlo = rout;
    rout = rd[i - 1];
    if (rf <= rout) break;
    piece = area_counted(rlo, rout, js, js, p);
    asum = asum + piece;
    eb[i] = eb[i] + piece * dens;
  }
  if (i >= 1) {
    piece = area_counted(rd[i], rf, js, js, p);
    asum = asum + piece;
    eb[i] = eb[i] + piece * dens;
    check_sum(c, ll, asum, src.header, rep);
    return;
  }
  // The rest of the quadrilateral lies beyond rdist(1,ll).
  const float rest = qarea - asum;
  if (rest >= 0.0f) ebox(1) = ebox(1) + rest * dens;
}

// The corners of quadrilateral k into quadc: xa = (xq(1,k), xq(2,k), xq(1,k+1), xq(2,k+1)),
// four floats in a row of the column-major block, and xb the same corners in the order 2, 4,
// 1, 3 (ya and yb likewise). In SSE2 each block is one 16-byte copy, so that CSQDIS's
// 16-byte loads of xa, ya, xb and yb find them in one store each.
[[gnu::always_inline]] inline void corners(const Quads& quads, std::int32_t k, Quadc& q) {
#if HAZBOX_SSE2
  static_cast<void>(quads.xq(2, k + 1));
  static_cast<void>(quads.yq(2, k + 1));
  const __m128 x = _mm_loadu_ps(&quads.xq(1, k));
  const __m128 y = _mm_loadu_ps(&quads.yq(1, k));
  _mm_storeu_ps(&q.xa(1), x);
  _mm_storeu_ps(&q.ya(1), y);
  _mm_storeu_ps(&q.xb(1), _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 0, 3, 1)));
  _mm_storeu_ps(&q.yb(1), _mm_shuffle_ps(y, y, _MM_SHUFFLE(2, 0, 3, 1)));
#else
  q.xa(1) = quads.xq(1, k);
  q.xa(2) = quads.xq(2, k);
  q.xa(3) = quads.xq(1, k + 1);
  q.xa(4) = quads.xq(2, k + 1);
  q.ya(1) = quads.yq(1, k);
  q.ya(2) = quads.yq(2, k);
  q.ya(3) = quads.yq(1, k + 1);
  q.ya(4) = quads.yq(2, k + 1);
  q.xb(1) = q.xa(2);
  q.xb(2) = q.xa(4);
  q.xb(3) = q.xa(1);
  q.xb(4) = q.xa(3);
  q.yb(1) = q.ya(2);
  q.yb(2) = q.ya(4);
  q.yb(3) = q.ya(1);
  q.yb(4) = q.ya(3);
#endif
}

}  // namespace

void area_levels(const Area& area, const Recur& recur, const Dtable& dt, AreaLevels& levels) {
  for (std::int32_t ll = 1; ll <= recur.nlev; ++ll) {
    AreaLevel& v = levels.at(static_cast<std::size_t>(ll - 1));
    v.occ = recur.occ(ll);
    v.dens = v.occ / area.area;
    v.jm = dt.jmax(ll);
    v.rd = &dt.rdist(1, ll);
    v.falls = v.jm >= 1 && v.jm <= dt.rdist.rows() && falling(dt.rdist.col(ll), v.jm);
  }
}

namespace {

// Piece j of the table (2 <= j <= ntab) into p, the differences and the sum of the band
// integration over all of it, as the plain loop takes them.
void one_piece(const RadialTable& t, std::int32_t j, RadialPieces& p) {
  const auto u = static_cast<std::size_t>(j);
  p.r[u] = t.rtab(j);
  p.rlow[u] = t.rtab(j - 1);
  p.rstep[u] = t.rtab(j) - t.rtab(j - 1);
  p.alow[u] = t.atab(j - 1);
  p.astep[u] = t.atab(j) - t.atab(j - 1);
  const float mid = (p.r[u] + p.rlow[u]) / 2.0f;
  const float w = p.r[u] - p.rlow[u];
  const float f = (mid - p.rlow[u]) / p.rstep[u];
  p.whole[u] = (p.alow[u] + p.astep[u] * f) * w;
  p.whole_flipped[u] = -p.whole[u];
  p.ups[u - 2] = p.r[u];
  if (j > 2 && !(p.r[u - 1] <= p.r[u])) p.rising = false;
}

#if HAZBOX_SSE2
// Pieces j..j+3 (j + 3 <= ntab; rt and at hold entries 1..ntab from 0) one a lane, each lane
// the operations of one_piece in their order (divps rounds as divss, and halving by a
// multiply gives the division's bits), so the same bits; rising is cleared unless each
// radius is at or above the one before (for the pieces after the second).
void four_pieces(const float* rt, const float* at, std::int32_t j, RadialPieces& p) {
  const auto u = static_cast<std::size_t>(j);
  const __m128 rhi = _mm_setr_ps(rt[j - 1], rt[j], rt[j + 1], rt[j + 2]);
  const __m128 rlo = _mm_setr_ps(rt[j - 2], rt[j - 1], rt[j], rt[j + 1]);
  const __m128 ahi = _mm_setr_ps(at[j - 1], at[j], at[j + 1], at[j + 2]);
  const __m128 alo = _mm_setr_ps(at[j - 2], at[j - 1], at[j], at[j + 1]);
  const __m128 rstep = _mm_sub_ps(rhi, rlo);
  const __m128 astep = _mm_sub_ps(ahi, alo);
  const __m128 mid = _mm_mul_ps(_mm_add_ps(rhi, rlo), _mm_set1_ps(0.5f));
  const __m128 w = _mm_sub_ps(rhi, rlo);
  const __m128 f = _mm_div_ps(_mm_sub_ps(mid, rlo), rstep);
  const __m128 whole = _mm_mul_ps(_mm_add_ps(alo, _mm_mul_ps(astep, f)), w);
  _mm_storeu_ps(&p.r[u], rhi);
  _mm_storeu_ps(&p.rlow[u], rlo);
  _mm_storeu_ps(&p.rstep[u], rstep);
  _mm_storeu_ps(&p.alow[u], alo);
  _mm_storeu_ps(&p.astep[u], astep);
  _mm_storeu_ps(&p.whole[u], whole);
  _mm_storeu_ps(&p.whole_flipped[u], _mm_xor_ps(whole, _mm_set1_ps(-0.0f)));
  _mm_storeu_ps(&p.ups[u - 2], rhi);
  // Lane 0 of piece 2 has no radius before it to be checked against.
  const int up = _mm_movemask_ps(_mm_cmple_ps(rlo, rhi)) | (j == 2 ? 1 : 0);
  if (up != 0xf) p.rising = false;
}
#endif

}  // namespace

void radial_pieces(const RadialTable& t, RadialPieces& p) {
  const std::int32_t n = t.ntab;
  p.ntab = n;
  p.r[1] = t.rtab(1);
  p.rising = true;
#if HAZBOX_SSE2
  // Four pieces at a time, the last four ending at entry ntab (pieces worked out twice get the
  // same values again); entries 1..ntab read after one check of the last.
  if (n >= 5) {
    static_cast<void>(t.rtab(n));
    const float* rt = &t.rtab(1);
    const float* at = &t.atab(1);
    for (std::int32_t j = 2; j < n - 3; j += 4) four_pieces(rt, at, j, p);
    four_pieces(rt, at, n - 3, p);
  } else {
    for (std::int32_t j = 2; j <= n; ++j) one_piece(t, j, p);
  }
#else
  for (std::int32_t j = 2; j <= n; ++j) one_piece(t, j, p);
#endif
  if (n >= 2 && std::isnan(p.r[2])) p.rising = false;
  for (std::size_t g = 0; g < 8; ++g) {
    p.ups[static_cast<std::size_t>(n - 1) + g] = std::numeric_limits<float>::infinity();
  }
}

void arc_area_error(ReportFile& rep) { rep.write("(' err in arc area computation')"); }

void radial_table(const QuadSite& s, const Edges& edges, AreaBlocks& b, ReportFile& rep,
                  RadialTable& t) {
  const std::int32_t in = s.in;
  const float rc = s.rc, rf = s.rf;
  const Edged& ed = b.edged;
  // The arc angles at radii rs[0..n-1], n <= 16, into as, taken in that order.
  const auto arcs = [&](const float* rs, std::int32_t n, float* as) {
#if HAZBOX_SSE2
    if (in == 0) {
      for (std::int32_t i = 0; i < n; i += kAtOnce) {
        outsid_angles(s, rs + i, n - i < kAtOnce ? n - i : kAtOnce, as + i, edges, b, rep);
      }
      return;
    }
#endif
    for (std::int32_t i = 0; i < n; ++i) {
      as[i] = arc_angle(s, rs[i], edges, b, rep);
    }
  };
  t.ntab = 0;
  if (in == 0) {
    append(t, rc, 0.0f);
  } else {
    append(t, 0.0f, 0.0f);
    // Circles smaller than rc lie wholly inside.
    if (rc != 0.0f) append(t, rc, 2.0f * kPi * rc);
  }
  // a(r) has kinks at the corner distances and at the feet of the perpendiculars; sample
  // just inside them (at most two an edge, their angles taken in the order they are found,
  // after the rings', then put in the table in that order).
  float ks[8];
  std::int32_t nk = 0;
  for (std::int32_t e = 1; e <= 4; ++e) {
    if (1.0f + rc * rc < ed.dsqa(e) && ed.dsqa(e) < rf * rf - 1.0f) {
      const float re = std::sqrt(ed.dsqa(e)) - 0.001f;
      if (re > rc) ks[nk++] = re;
    }
    if (ed.ityp(e) != 3) continue;
    float re = std::fabs(ed.hperp(e));
    if (in == 1) {
      if (rc + 0.5f < re && re < rf - 0.5f) ks[nk++] = re - 0.001f;
    } else {
      // Not where a corner sample already sits.
      bool clear = true;
      for (std::int32_t m = 1; m <= 4; ++m) {
        if (!(std::fabs(ed.dsqa(m) - ed.hsq(e)) > 2.0f)) clear = false;
      }
      if (clear && rc + 1.0f < re && re < rf - 1.0f) ks[nk++] = re - 0.001f;
    }
  }
  // The rings eight at a time, the last of them with the kinks: their angles do not depend on
  // one another, nor on the table.
  float rs[16], as[16];
  float r = s.r1;
  const std::int32_t nr = s.nr;
  std::int32_t n = 1;
  for (;;) {
    const std::int32_t left = nr - n + 1 > 0 ? nr - n + 1 : 0;
    const std::int32_t m = left < 8 ? left : 8;
    for (std::int32_t i = 0; i < m; ++i) {
      rs[i] = r;
      r = r + b.ring.dr;
    }
    n = n + m;
    if (left > 8) {
      arcs(rs, m, as);
      append_arcs(t, rs, as, m);
      continue;
    }
    for (std::int32_t i = 0; i < nk; ++i) rs[m + i] = ks[i];
    arcs(rs, m + nk, as);
    append_arcs(t, rs, as, m);
    append(t, rf, 0.0f);
    for (std::int32_t i = m; i < m + nk; ++i) insert(t, rs[i], as[i] * rs[i]);
    return;
  }
}

void AREA(float xs, float ys, std::int32_t row, std::int32_t col, const Source& src,
          const SiteWork& w) {
  const Quads& quads = src.quads;
  const Area& area = src.area;
  const Edges& edges = src.edges;
  const Recur& recur = src.recur;
  const Dtable& dtable = src.dtable;
  const AreaLevels& levels = w.levels;
  ReportFile& rep = w.rep;
  AreaBlocks& blocks = w.area;
  Ebox& ebox = w.ebox;
  Quadc& q = blocks.quadc;
  RadialTable tab;
  RadialPieces pieces;
  for (std::int32_t k = 1; k <= area.nquad; ++k) {
    if (area.across(k)) continue;
    corners(quads, k, q);
    const float fk = quads.qarea(k) / area.area;
    QuadSite s{xs, ys, k, 0};
    RRISK(xs, ys, s.in, k, s.r1, s.rc, s.rf, s.nr, q, edges, blocks.edged, blocks.ring);
    if (s.in == 0 && dtable.dmax <= s.rc) {
      // Beyond the reach of every level: all of it stays below box level 1.
      for (std::int32_t ll = 1; ll <= recur.nlev; ++ll) {
        ebox(1) = ebox(1) + fk * levels[static_cast<std::size_t>(ll - 1)].occ;
      }
      continue;
    }
    radial_table(s, edges, blocks, rep, tab);
    radial_pieces(tab, pieces);
    const Reach reach = reach_of(s, fk, quads.qarea(k), row, col, pieces);
    // A band ends at or below rf: on rising pieces that reach rf its end entry is a count.
    const bool counted = pieces.rising && s.rf <= pieces.r[static_cast<std::size_t>(pieces.ntab)];
    std::int32_t hint = 0;
    for (std::int32_t ll = 1; ll <= recur.nlev; ++ll) {
      const AreaLevel& v = levels[static_cast<std::size_t>(ll - 1)];
      if (counted && v.falls) {
        distribute_counted(reach, ll, v, src, pieces, w, hint);
      } else {
        distribute(reach, ll, v, src, pieces, w, hint);
      }
    }
  }
}

}  // namespace hazbox
