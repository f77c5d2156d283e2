#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <iomanip>
#include <limits>
#include <ostream>

#include "faultgeom.h"
#include "indpt.h"
#include "intrinsics.h"
#include "simd.h"
#include "stop.h"

namespace hazbox {

namespace {

// A negative bin increment is shown on the screen as a bare number; the run goes on.
void warn_negative(const FaultView& f, float amount, std::int32_t code) {
  if (amount < 0.0f) f.screen << std::setw(12) << code << '\n';
}

// SPREAD for ruptures at one distance d. Beyond the attenuation table the level reaches no
// box level, so the rate goes to bin 1 as the distance-interval rule would put it.
void spread_at(const FaultView& f, std::int32_t nstart, std::int32_t l, float srate, float d,
               Ebox& ebox, SpreadSteps* record = nullptr) {
  if (d > f.model.atten.dist(f.model.atten.mdis)) {
    ebox(1) = ebox(1) + srate;
    if (record != nullptr) *record = SpreadSteps{1, 1, {srate}, {1.0f}, true};
    return;
  }
  SPREAD(ebox, nstart, l, srate, d, f.model.atten, f.model.boxlev, f.mbins, f.rep, record);
}

// The bin that the positions of a rupture length add to, held in a register while they go on
// adding to it: the same additions in the same order as adding each to the bin. It is put
// back (flush) before anything else adds to the bins.
struct HeldBin {
  Ebox& ebox;
  ReportFile& rep;
  std::int32_t m = 0;  // 0: none held
  float e = 0.0f;

  void add(std::int32_t bin, float amount) {
    if (bin != m) {
      flush();
      if (bin > kBins) beyond_last_box(rep);
      m = bin;
      e = ebox(bin);
    }
    e = e + amount;
  }
  void flush() {
    if (m != 0) ebox(m) = e;
    m = 0;
  }
};

// Where rupture_distance stops the run, if it does: its code, and the value it shows.
struct Fault {
  std::int32_t code = 0;  // 0: no stop; 7777 the start beyond the fault, 8888 the end
  float dst = 0.0f;
  std::int32_t i = 0;
};

// Squared distance from the site to the piece from dst to dend km of segment i: the piece
// passes the foot, or is nearest at one of its ends.
[[gnu::always_inline]] inline float piece_d2(const Fproj& fp, std::int32_t i, float dst,
                                             float dend) {
  const float a = fp.along(i);
  float d2 = fp.perpsq(i);
  if (dend < a) {
    d2 = fp.perpsq(i) + (a - dend) * (a - dend);
  } else if (dst > a) {
    d2 = fp.perpsq(i) + (a - dst) * (a - dst);
  }
  return d2;
}

// Closest distance, km, from the site to the rupture of rlen km that starts dst km from the
// fault's first point; a rupture that runs off the fault sets why.code (and d is not set).
void try_rupture_distance(const FaultView& f, float dst, float rlen, float& d, Fault& why) {
  const Faults& fa = f.faults;
  const Fproj& fp = f.fproj;
  const std::int32_t k = f.k;
  const std::int32_t nseg = f.fdist.nseg;
  std::int32_t i = 1;
  while (i <= nseg && fa.slen(i, k) <= dst) {
    dst = dst - fa.slen(i, k);
    i = i + 1;
  }
  if (i > nseg) {
    why = Fault{7777, dst, 0};
    return;
  }
  float dend = dst + rlen;
  float d2m = 100000000.0f;
  for (;;) {
    float rest = 0.0f;
    if (fa.slen(i, k) < dend) {
      rest = dend - fa.slen(i, k);
      dend = fa.slen(i, k);
    }
    const float d2 = piece_d2(fp, i, dst, dend);
    if (d2 < d2m) d2m = d2;
    if (std::fabs(rest) < 0.001f) break;
    i = i + 1;
    if (i > nseg) {
      why = Fault{8888, 0.0f, i};
      return;
    }
    dst = 0.0f;
    dend = rest;
  }
  d = std::sqrt(d2m);
}

float rupture_distance(const FaultView& f, float dst, float rlen) {
  float d = 0.0f;
  Fault why;
  try_rupture_distance(f, dst, rlen, d, why);
  if (why.code == 7777) {
    f.rep.write("(' apparent error fault dist--dst=',E12.5,'  j=',I4)", why.dst, f.k);
    stop(7777);
  }
  if (why.code == 8888) {
    f.rep.write("(' i too large i=',I2)", why.i);
    stop(8888);
  }
  return d;
}

// The distances of all npos rupture positions at once, before any of them is spread: they do
// not depend on each other, so the processor can work on several at a time. False (and the
// positions are done one by one, with their stops in place) when a rupture runs off the fault
// or there are more positions than kPositions.
constexpr std::int32_t kPositions = 128;
static_assert(kPositions % 4 == 0, "the square roots are taken four at a time");

bool all_distances(const FaultView& f, std::int32_t npos, float dpos, float rlen, float* d) {
  if (npos > kPositions) return false;
  Fault why;
  for (std::int32_t p = 1; p <= npos; ++p) {
    try_rupture_distance(f, static_cast<float>(p - 1) * dpos, rlen, d[p - 1], why);
    if (why.code != 0) return false;
  }
  return true;
}

// What the tabulated positions of a site and fault need of its segments: each one's
// projection (pp: perpsq, al: along) with a segment 0 that is infinitely far, and the nearest
// of every run of whole segments a..b (span[segment_run(a, b)], a <= b; span[0] for no run), worked
// out once for all the positions that cover such a run. A run of NaNs alone is +infinity.
struct Spans {
  float pa[50];  // perpsq and along of segment i at pa[2 i] and pa[2 i + 1]: a pair loads at once
  float span[kSegmentRuns];

  float pp(std::int32_t i) const { return pa[2 * i]; }
  float al(std::int32_t i) const { return pa[2 * i + 1]; }

  void fill(const FaultView& f) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const std::int32_t nseg = f.fdist.nseg;
    float whole[25];
    pa[0] = kInf;
    pa[1] = 0.0f;
    for (std::int32_t i = 1; i <= nseg; ++i) {
      pa[2 * i] = f.fproj.perpsq(i);
      pa[2 * i + 1] = f.fproj.along(i);
      whole[i] = piece_d2(f.fproj, i, 0.0f, f.faults.slen(i, f.k));
    }
    span[0] = kInf;
    for (std::int32_t a = 1; a <= nseg; ++a) {
      float m = kInf;
      for (std::int32_t b = a; b <= nseg; ++b) {
        if (whole[b] < m) m = whole[b];
        span[segment_run(a, b)] = m;
      }
    }
  }
};

// piece_d2 for the segment with perpsq pp and along a, without a branch: the square of the
// gap to the piece is added where there is one, and where there is none perpsq is the sum
// (pp + 0 is pp: pp is never -0).
[[gnu::always_inline]] inline float piece_d2_even(float pp, float a, float dst, float dend) {
#if HAZBOX_SSE2
  const __m128 va = _mm_set_ss(a), vs = _mm_set_ss(dst), ve = _mm_set_ss(dend);
  const __m128 g1 = _mm_sub_ss(va, ve), g2 = _mm_sub_ss(va, vs);
  const __m128 before = _mm_cmplt_ss(ve, va);                        // dend < a
  const __m128 after = _mm_andnot_ps(before, _mm_cmplt_ss(va, vs));  // else dst > a
  const __m128 gap2 =
      _mm_or_ps(_mm_and_ps(before, _mm_mul_ss(g1, g1)), _mm_and_ps(after, _mm_mul_ss(g2, g2)));
  return _mm_cvtss_f32(_mm_add_ss(_mm_set_ss(pp), gap2));
#else
  if (dend < a) return pp + (a - dend) * (a - dend);
  if (dst > a) return pp + (a - dst) * (a - dst);
  return pp;
#endif
}

// The nearer of x and y; y when either is a NaN, as minss gives it, so a NaN x is passed by.
[[gnu::always_inline]] inline float nearer(float x, float y) {
#if HAZBOX_SSE2
  return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(x), _mm_set_ss(y)));
#else
  return x < y ? x : y;
#endif
}

// The square roots of d[0..n-1] in place (sqrtps is sqrtss lane by lane); d has room up to n
// rounded up to 4.
void roots(float* d, std::int32_t n) {
#if HAZBOX_SSE2
  for (std::int32_t p = n; p % 4 != 0; ++p) d[p] = 0.0f;
  for (std::int32_t p = 0; p < n; p += 4) _mm_storeu_ps(d + p, _mm_sqrt_ps(_mm_loadu_ps(d + p)));
#else
  for (std::int32_t p = 0; p < n; ++p) d[p] = std::sqrt(d[p]);
#endif
}

// The distances of npos tabulated positions: the nearest of each one's pieces, the whole
// segments between its first and last piece taken from s. The pieces are the walk's, so
// each is the same number as there; the nearest of them is the same in any order (no piece
// is -0, NaNs are passed by), and segment 0 (no last piece) is never the nearest. d has room
// for npos rounded up to 4 (p below is a multiple of 4).
void tabulated_distances(const RupturePosition* pos, std::int32_t npos, const Spans& s, float* d) {
  std::int32_t p = 0;
#if HAZBOX_SSE2
  // Four positions at a time: lane k takes position p + k through the operations of the loop
  // below in the same order, each packed operation (minps, cmpltps, sqrtps, ...) being its
  // scalar one lane by lane, so every distance is the same number.
  const auto lanes = [pos, &p](auto value) {
    return _mm_setr_ps(value(pos[p]), value(pos[p + 1]), value(pos[p + 2]), value(pos[p + 3]));
  };
  const auto piece_d2_four = [](__m128 pp, __m128 a, __m128 dst, __m128 dend) {
    const __m128 g1 = _mm_sub_ps(a, dend), g2 = _mm_sub_ps(a, dst);
    const __m128 before = _mm_cmplt_ps(dend, a);
    const __m128 after = _mm_andnot_ps(before, _mm_cmplt_ps(a, dst));
    const __m128 gap2 =
        _mm_or_ps(_mm_and_ps(before, _mm_mul_ps(g1, g1)), _mm_and_ps(after, _mm_mul_ps(g2, g2)));
    return _mm_add_ps(pp, gap2);
  };
  // The positions' numbers a position a row, turned into a lane each (the fourth row, the
  // segment numbers, is not used); a segment's perpsq and along as one pair, two pairs a load.
  static_assert(sizeof(RupturePosition) == 16 && offsetof(RupturePosition, dst) == 0 &&
                    offsetof(RupturePosition, end0) == 4 && offsetof(RupturePosition, dend) == 8,
                "a position is a row of four");
  const auto row = [pos, &p](std::int32_t k) {
    return _mm_loadu_ps(reinterpret_cast<const float*>(pos + p + k));
  };
  const auto pairs = [&s](std::int32_t a, std::int32_t b) {
    const __m128 lo = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(s.pa + 2 * a)));
    return _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(s.pa + 2 * b));
  };
  for (; p + 4 <= npos; p += 4) {
    const __m128 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    const __m128 t0 = _mm_unpacklo_ps(r0, r1), t1 = _mm_unpacklo_ps(r2, r3);
    const __m128 dst = _mm_movelh_ps(t0, t1), end0 = _mm_movehl_ps(t1, t0);
    const __m128 dend = _mm_movelh_ps(_mm_unpackhi_ps(r0, r1), _mm_unpackhi_ps(r2, r3));
    const __m128 i01 = pairs(pos[p].i0, pos[p + 1].i0), i23 = pairs(pos[p + 2].i0, pos[p + 3].i0);
    const __m128 first =
        piece_d2_four(_mm_shuffle_ps(i01, i23, _MM_SHUFFLE(2, 0, 2, 0)),
                      _mm_shuffle_ps(i01, i23, _MM_SHUFFLE(3, 1, 3, 1)), dst, end0);
    __m128 d2m = _mm_min_ps(first, _mm_set1_ps(100000000.0f));
    d2m = _mm_min_ps(lanes([&s](const RupturePosition& r) { return s.span[r.run]; }), d2m);
    const __m128 l01 = pairs(pos[p].last, pos[p + 1].last);
    const __m128 l23 = pairs(pos[p + 2].last, pos[p + 3].last);
    const __m128 last =
        piece_d2_four(_mm_shuffle_ps(l01, l23, _MM_SHUFFLE(2, 0, 2, 0)),
                      _mm_shuffle_ps(l01, l23, _MM_SHUFFLE(3, 1, 3, 1)), _mm_setzero_ps(), dend);
    _mm_storeu_ps(d + p, _mm_sqrt_ps(_mm_min_ps(last, d2m)));
  }
#endif
  for (std::int32_t q = p; q < npos; ++q) {
    const RupturePosition& r = pos[q];
    float d2m = nearer(piece_d2_even(s.pp(r.i0), s.al(r.i0), r.dst, r.end0), 100000000.0f);
    d2m = nearer(s.span[r.run], d2m);
    d2m = nearer(piece_d2_even(s.pp(r.last), s.al(r.last), 0.0f, r.dend), d2m);
    d[q] = d2m;
  }
  roots(d + p, npos - p);
}

// The distances of a site's tabulated positions at one spacing, worked out for a stretch of
// sets at a time before their walks: the sets of a spacing lie one after the other (see
// place_positions), so a stretch of them is one run of positions for tabulated_distances,
// which works out each position on its own (the same number as with its set alone).
class StretchDistances {
 public:
  // Positions up to entry end (the end of the spacing's last set) are read.
  StretchDistances(const RupturePosition* positions, const Spans& spans, std::int32_t end)
      : pos_(positions), spans_(spans), end_(end) {}

  // The distances of the npos positions from entry at, with 3 numbers readable after them.
  const float* of(std::int32_t at, std::int32_t npos) {
    if (at < from_ || at + npos > to_) {
      from_ = at;
      to_ = end_ - at < kRoom ? end_ : at + kRoom;
      tabulated_distances(pos_ + at, to_ - from_, spans_, d_);
      for (std::int32_t p = to_ - from_; p < to_ - from_ + 3; ++p) d_[p] = 0.0f;
    }
    return d_ + (at - from_);
  }

 private:
  static constexpr std::int32_t kRoom = 512;
  static_assert(kRoom >= kPositions && kRoom % 4 == 0, "a set fits in a stretch");
  const RupturePosition* pos_;
  const Spans& spans_;
  std::int32_t end_;
  std::int32_t from_ = 0, to_ = 0;
  alignas(16) float d_[kRoom + 4];
};

// The spacing of rupture positions by the closest distance, and its place in brk.placed.
constexpr float kSpacing[3] = {5.0f, 10.0f, 20.0f};

std::int32_t spacing_index(float dclose) {
  if (dclose > 100.0f) return 2;
  return dclose < 15.0f ? 0 : 1;
}

// The walk of try_rupture_distance without the site: where the rupture starting dst km
// from fault k's first point begins and ends. False when it runs off the fault.
// passed (1 or more): segments 1 .. passed - 1 lie before dst, as the position before found
// for its start at or before dst; it returns this position's start segment.
bool place(const Faults& fa, std::int32_t k, float dst, float rlen, RupturePosition& pos,
           std::int32_t& passed) {
  const std::int32_t nseg = fa.npt(k) - 1;
  // slen(1..nseg, k) without the index checks: i is at most nseg wherever it is read.
  const float* slen = fa.slen.column(k, nseg < 0 ? 0 : nseg).data();
  std::int32_t i = 1;
  // Each step below is monotone in dst (x - s rounds no lower for a larger x), so the
  // segments that the position before passed over are passed again: their lengths are only
  // taken off, in the same order, without asking.
  for (; i < passed; ++i) dst = dst - slen[i - 1];
  while (i <= nseg && slen[i - 1] <= dst) {
    dst = dst - slen[i - 1];
    i = i + 1;
  }
  if (i > nseg) return false;
  const std::int32_t i0 = i;
  passed = i0;
  float dend = dst + rlen;
  for (;;) {
    float rest = 0.0f;
    if (slen[i - 1] < dend) {
      rest = dend - slen[i - 1];
      dend = slen[i - 1];
    }
    if (i == i0) pos.end0 = dend;
    if (std::fabs(rest) < 0.001f) break;
    i = i + 1;
    if (i > nseg) return false;
    dend = rest;
  }
  pos.dst = dst;
  pos.dend = dend;
  pos.i0 = static_cast<std::uint8_t>(i0);
  pos.last = static_cast<std::uint8_t>(i > i0 ? i : 0);
  pos.run = i > i0 + 1 ? segment_run(i0 + 1, i - 1) : 0;
  return true;
}

// The intervals between the positions of a tabulated set, p = 1..npos - 1 from position
// p - 1 to p: ddr = d[p] - d[p - 1], slope = rpos / ddr (the interval's rate per km) and
// whole = ddr * slope (its amount when it stays within one box level), worked out before the
// walk, four at a time in SSE2 (subps, divps and mulps are subss, divss and mulss lane by
// lane). They are the numbers the walk would work out: when an interval begins, its dprev is
// the distance of the position before (an interval ends at drup, or is one at no distance,
// where dprev equals drup but for the sign of a zero, and then a later ddr differs at most in
// the sign of a zero, which takes the same branch and is used no further). An interval at no
// distance gets an infinite or NaN slope that is never used.
struct Intervals {
  alignas(16) float ddr[kPositions + 4];
  alignas(16) float slope[kPositions + 4];
  alignas(16) float whole[kPositions + 4];

  // d has npos + 3 numbers readable (those from npos on are not used).
  void fill(const float* d, std::int32_t npos, float rpos) {
#if HAZBOX_SSE2
    const __m128 r = _mm_set1_ps(rpos);
    for (std::int32_t p = 1; p < npos; p += 4) {
      const __m128 dd = _mm_sub_ps(_mm_loadu_ps(d + p), _mm_loadu_ps(d + p - 1));
      const __m128 sl = _mm_div_ps(r, dd);
      _mm_storeu_ps(ddr + p, dd);
      _mm_storeu_ps(slope + p, sl);
      _mm_storeu_ps(whole + p, _mm_mul_ps(dd, sl));
    }
#else
    for (std::int32_t p = 1; p < npos; ++p) {
      ddr[p] = d[p] - d[p - 1];
      slope[p] = rpos / ddr[p];
      whole[p] = ddr[p] * slope[p];
    }
#endif
  }
};

// The spread of a position at no distance from the one before (spread_at from box level ib
// of level l at distance d), kept for the next such position: positions alongside the site
// share a distance, within a set and from one break's set of a level to the next. The same
// level, box level and distance spread the same shares of a rate to the same bins (each
// increment is share * srate, or srate itself: SpreadSteps), so another rate takes those
// products and adds them to the same bins in the same order, as spread_at would.
struct SpreadShares {
  std::int32_t l = 0, ib = -1;
  std::uint32_t d = 0, srate = 0;  // the bits of the distance and rate
  SpreadSteps steps;

  void spread(const FaultView& f, std::int32_t level, std::int32_t box, float rate, float dist,
              Ebox& ebox) {
    const auto d_bits = std::bit_cast<std::uint32_t>(dist);
    const auto rate_bits = std::bit_cast<std::uint32_t>(rate);
    if (level != l || box != ib || d_bits != d) {
      ib = -1;  // no spread kept should this one stop
      spread_at(f, box + 1, level, rate, dist, ebox, &steps);
      l = level;
      ib = box;
      d = d_bits;
      srate = rate_bits;
      return;
    }
    if (rate_bits != srate) {
      for (std::int32_t c = 0; c < steps.count; ++c) {
        steps.inc[c] = steps.whole ? rate : steps.share[c] * rate;
      }
      srate = rate_bits;
    }
    add_steps(ebox, steps);
  }
};

// The box-level walk of one set of positions: from each position to the next, the
// interval's rate goes to the bins of the box levels it passes, evenly over its distances,
// with the warnings for negative amounts in their places.
struct IntervalWalk {
  const FaultView& f;
  std::int32_t l;
  float rpos;
  Col<float> rdist;
  const float* rd;  // rdist(1..) of level l without the checks, for the walk moving away
  HeldBin held;
  std::int32_t ib = 0;
  float dprev = 0.0f;
  SpreadShares& shares;  // the last spread, of this set or one before (kept out of registers)

  IntervalWalk(const FaultView& view, std::int32_t level, float rate, Ebox& ebox,
               SpreadShares& last)
      : f(view),
        l(level),
        rpos(rate),
        rdist(view.dtable.rdist.col(level)),
        rd(view.dtable.rdist.column(level, rdist.size()).data()),
        held{ebox, view.rep},
        shares(last) {}

  [[gnu::always_inline]] void start(float drup, std::int32_t& first_ib) {
    ib = box_of(f, l, drup, first_ib);
    first_ib = ib;
    dprev = drup;
  }

  // To the position at drup: ddr = drup - dprev, slope = rpos / ddr, whole = ddr * slope.
  [[gnu::always_inline]] void to(float drup, float ddr, float slope, float whole, Ebox& ebox) {
    if (ddr == 0.0f) {
      held.flush();
      shares.spread(f, l, ib, rpos, drup, ebox);
      return;
    }
    if (ddr < 0.0f) {
      ib = ib + 1;
      if (drup >= rdist(ib)) {
        // Within one box level: (drup - dprev) * slope is whole.
        held.add(ib, whole);
        warn_negative(f, whole, 2740);
        ib = ib - 1;
        dprev = drup;
        return;
      }
      approach(drup, slope);
      return;
    }
    // Moving away ib only falls, from a box count or a read of rdist(ib + 1) checked in
    // approach, so rd[ib - 1] = rdist(ib) lies in the column without the check.
    if (ib == 0 || drup <= rd[ib - 1]) {
      held.add(ib + 1, whole);
      warn_negative(f, whole, 2780);
      dprev = drup;
      return;
    }
    move_away(drup, slope);
  }

  // Nearer than dprev across box level ib or more: a piece a box level.
  [[gnu::always_inline]] void approach(float drup, float slope) {
    for (;;) {
      if (drup >= rdist(ib)) {
        const float amount = (drup - dprev) * slope;
        held.add(ib, amount);
        warn_negative(f, amount, 2740);
        ib = ib - 1;
        dprev = drup;
        return;
      }
      const float amount = (rdist(ib) - dprev) * slope;
      held.add(ib, amount);
      warn_negative(f, amount, 2750);
      dprev = rdist(ib);
      ib = ib + 1;
    }
  }

  // Farther than dprev across box level ib or more.
  [[gnu::always_inline]] void move_away(float drup, float slope) {
    for (;;) {
      if (ib == 0 || drup <= rd[ib - 1]) {
        const float amount = (drup - dprev) * slope;
        held.add(ib + 1, amount);
        warn_negative(f, amount, 2780);
        dprev = drup;
        return;
      }
      const float amount = (rd[ib - 1] - dprev) * slope;
      held.add(ib + 1, amount);
      warn_negative(f, amount, 2790);
      dprev = rd[ib - 1];
      ib = ib - 1;
    }
  }
};

}  // namespace

namespace {

// The number of sampled positions of a rupture of rlen km on a fault of flen km at spacing
// s as fault_general counts them, or 0 for a set it would not sample (or stop at): those
// are left to it.
std::int32_t set_size(float flen, float rlen, std::int32_t s) {
  const float free = flen - rlen;
  const float q = free / kSpacing[s] + 1.5f;
  if (!(q > -2147483904.0f && q < 2147483648.0f)) return 0;
  std::int32_t npos = static_cast<std::int32_t>(q);
  if (npos <= 1) {
    if (free <= 1.0f) return 0;
    npos = 2;
  }
  return npos > kPositions ? 0 : npos;
}

}  // namespace

std::int32_t count_positions(const Faults& faults, std::int32_t k, std::int32_t nlev,
                             const FaultBreaks& brk) {
  std::int32_t count = 0;
  for (std::int32_t l = 1; l <= nlev; ++l) {
    for (std::int32_t n = 1; n <= brk.nbrkf(l); ++n) {
      for (std::int32_t s = 0; s < 3; ++s) count += set_size(faults.flen(k), brk.rlf(n, l), s);
    }
  }
  return count;
}

void place_positions(const Faults& faults, std::int32_t k, std::int32_t nlev, FaultBreaks& brk,
                     RupturePosition* positions, std::int32_t used, std::int32_t end) {
  brk.placed.fill(-1);
  const float flen = faults.flen(k);
  // A site reads the sets of one spacing, level by level and break by break: they lie one
  // after the other in that order, so that its reads run forward through memory.
  for (std::int32_t s = 0; s < 3; ++s) {
    for (std::int32_t l = 1; l <= nlev; ++l) {
      for (std::int32_t n = 1; n <= brk.nbrkf(l); ++n) {
        const float rlen = brk.rlf(n, l);
        const std::int32_t npos = set_size(flen, rlen, s);
        if (npos == 0 || npos > end - used) continue;
        const float dpos = (flen - rlen) / static_cast<float>(npos - 1);
        // The starts (p - 1) dpos rise with p (dpos > 0: set_size leaves room of 0.5 km or
        // more to move).
        bool placed = true;
        std::int32_t passed = 1;
        for (std::int32_t p = 1; p <= npos && placed; ++p) {
          placed = place(faults, k, static_cast<float>(p - 1) * dpos, rlen, positions[used + p - 1],
                         passed);
        }
        if (!placed) continue;
        brk.placed(break_spacing(n, s), l) = used;
        brk.npos(break_spacing(n, s), l) = npos;
        brk.rpos(break_spacing(n, s), l) =
            brk.rw(n, l) * flen / (static_cast<float>(npos - 1) * faults.tlen);
        used = used + npos;
      }
    }
  }
}

void fault_general(const FaultView& f, Ebox& ebox) {
  const FaultBreaks& brk = f.brk;
  const float flen = f.faults.flen(f.k);
  const float tlen = f.faults.tlen;
  const std::int32_t sp = spacing_index(f.dclose);
  const float spac = kSpacing[sp];
  Spans spans;
  std::int32_t end = 0;  // the end of the last tabulated set at this spacing
  if (f.positions != nullptr) {
    spans.fill(f);
    for (std::int32_t l = 1; l <= f.recur.nlev; ++l) {
      for (std::int32_t n = 1; n <= brk.nbrkf(l); ++n) {
        const std::int32_t at = brk.placed(break_spacing(n, sp), l);
        if (at >= 0) end = std::max(end, at + brk.npos(break_spacing(n, sp), l));
      }
    }
  }
  StretchDistances stretch(f.positions, spans, end);
  SpreadShares shares;
  for (std::int32_t l = 1; l <= f.recur.nlev; ++l) {
    const Col<float> rdist = f.dtable.rdist.col(l);
    const std::int32_t jmax = f.dtable.jmax(l);
    std::int32_t first_ib = 0;  // the first position's box level for the break before
    for (std::int32_t n = 1; n <= brk.nbrkf(l); ++n) {
      const float rlen = brk.rlf(n, l);
      const float rw = brk.rw(n, l);
      // A tabulated set has its count and rate with it (set_size counted it as here).
      const std::int32_t at = f.positions != nullptr ? brk.placed(break_spacing(n, sp), l) : -1;
      std::int32_t npos = 0;
      float rpos = 0.0f, dpos = 0.0f;
      if (at >= 0) {
        npos = brk.npos(break_spacing(n, sp), l);
        rpos = brk.rpos(break_spacing(n, sp), l);
      } else {
        const float free = flen - rlen;
        npos = to_int(free / spac + 1.5f, "rupture positions npos");
        if (npos <= 1) {
          npos = 2;
          if (free <= 1.0f) {
            // Hardly any room to move: the whole fault at its closest distance.
            std::int32_t ib = 0;
            INDPT(ib, rdist, f.dclose, jmax);
            spread_at(f, ib + 1, l, rw * flen / tlen, f.dclose, ebox);
            continue;
          }
        }
        rpos = rw * flen / (static_cast<float>(npos - 1) * tlen);
        dpos = free / static_cast<float>(npos - 1);
      }
      float dists[kPositions + 4];
      // Without the tables a spread is kept for the positions of its own set only.
      SpreadShares own;
      IntervalWalk walk(f, l, rpos, ebox, at >= 0 ? shares : own);
      if (at >= 0) {
        const float* d = stretch.of(at, npos);
        walk.start(d[0], first_ib);
        Intervals iv;
        iv.fill(d, npos, rpos);
        for (std::int32_t p = 1; p < npos; ++p) {
          walk.to(d[p], iv.ddr[p], iv.slope[p], iv.whole[p], ebox);
        }
      } else {
        // Without the tables each interval's numbers are worked out as it comes.
        const bool ready = all_distances(f, npos, dpos, rlen, dists);
        for (std::int32_t p = 1; p <= npos; ++p) {
          const float drup =
              ready ? dists[p - 1] : rupture_distance(f, static_cast<float>(p - 1) * dpos, rlen);
          if (p == 1) {
            walk.start(drup, first_ib);
            continue;
          }
          const float ddr = drup - walk.dprev;
          const float slope = rpos / ddr;
          walk.to(drup, ddr, slope, ddr * slope, ebox);
        }
      }
      walk.held.flush();
    }
  }
}

}  // namespace hazbox
