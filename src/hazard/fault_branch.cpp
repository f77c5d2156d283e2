#include <bit>
#include <cmath>
#include <limits>

#include "faultgeom.h"
#include "indpt.h"
#include "stop.h"

namespace hazbox {

namespace {

// The band's offsets from lo to u km at rd events per km, from box level j down.
void band_sweep(float lo, float u, std::int32_t j, float rd, Col<float> rdist, Ebox& ebox,
                ReportFile& rep) {
  while (j >= 1 && u >= rdist(j)) {
    add_to_bin(ebox, j + 1, rd * (rdist(j) - lo), rep);
    lo = rdist(j);
    j = j - 1;
  }
  add_to_bin(ebox, j + 1, rd * (u - lo), rep);
}

// Segment ii of a branch as the walks of every level and break read it (the same for all of
// them at one site and fault).
struct Seg {
  float upto;   // sseg(ibeg) + .. + sseg(ii), added in that order
  float cross;  // crossing_bound(perpsq, leave): the walk passes a box level inside when r2 <= it
  float whole;  // leave - enter: the part of the walk of the segment entered and left whole
  float enter;  // the walk's along-line coordinate where it enters the segment (-along)
  float leave;  // and where it leaves it whole (sseg - along)
  float perpsq, sseg, along;
  // The largest of upto(ii..ifin) that is no NaN, or a NaN when they all are: some running
  // sum from ii on reaches cuml exactly when top >= cuml.
  float top;
};

// The branch of segments ibeg..ifin: seg[ii] for segment ii, and seg[ibeg - 1].upto = -inf
// (before the first segment no sum reaches any cuml).
struct Branch {
  Branch(std::int32_t first, std::int32_t last) : ibeg(first), ifin(last) {}
  std::int32_t ibeg, ifin;
  Seg seg[26];  // set by prepare from seg[ibeg - 1] to seg[ifin], or seg[ibeg] when empty
};

// The walk's test whether it passes a box level inside a segment it leaves at tend, at the
// r2 whose bits are given.
bool crosses(std::uint32_t r2, float perpsq, float tend) {
  float arg = std::bit_cast<float>(r2) - perpsq;
  if (arg < 0.0f) arg = 0.0f;
  return tend >= std::sqrt(arg);
}

// r2 - perpsq never falls as r2 rises, nor do the clamp and the root: on 0..+inf the test
// holds up to a last r2 and fails beyond it (a NaN, for a NaN perpsq or tend or inf - inf,
// fails it, and only ever everywhere or at +inf). The floats from +0 to +inf order as their
// bits, so the last is found by halving between the bits of one where it holds (lo) and one
// where it fails (hi).
[[gnu::noinline]] float crossing_search(float perpsq, float tend) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  std::uint32_t lo = 0u, hi = 0x7f800000u;  // +0 and +inf
  if (!crosses(lo, perpsq, tend)) return -kInf;
  if (crosses(hi, perpsq, tend)) return kInf;
  while (hi - lo > 1u) {
    const std::uint32_t mid = lo + (hi - lo) / 2u;
    if (crosses(mid, perpsq, tend)) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return std::bit_cast<float>(lo);
}

}  // namespace

float crossing_bound(float perpsq, float tend) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  if (tend >= 0.0f && tend < kInf) {
    // The root of a float a (0 or more, or a NaN) rounds to tend or below exactly when it lies
    // below the midpoint m between tend and the float above (never on it: m has 25 significant
    // bits, the root of a float cannot), that is when a < m^2; m and m^2 are exact in a double
    // (for the largest tend, m is infinite and every finite a is below it). A negative a is
    // clamped to 0 by the test, which is below m^2 all the same. So the test at r2 is
    // fl(r2 - perpsq) < m^2, without the root: the last r2 lies at or beside the float nearest
    // perpsq + m^2, and is that float or the one below it when the test holds at the one below
    // and fails at the one above (the test never holds above a float where it fails).
    const double above =
        static_cast<double>(std::bit_cast<float>(std::bit_cast<std::uint32_t>(tend) + 1u));
    const double m = (static_cast<double>(tend) + above) / 2.0;
    const double m2 = m * m;
    const float guess = static_cast<float>(static_cast<double>(perpsq) + m2);
    if (guess > 0.0f && guess < kInf) {
      const std::uint32_t g = std::bit_cast<std::uint32_t>(guess);
      const auto below_root = [perpsq, m2](std::uint32_t r2) {
        return static_cast<double>(std::bit_cast<float>(r2) - perpsq) < m2;
      };
      const bool below = below_root(g - 1u), at = below_root(g), next = below_root(g + 1u);
      if (below && !next) return std::bit_cast<float>(g - 1u + (at ? 1u : 0u));
    }
  }
  // Else (also for an end that is negative, infinite or a NaN) the plain test is searched.
  return crossing_search(perpsq, tend);
}

namespace {

void prepare(const Fdist& fd, const Fproj& fp, Branch& b) {
  b.seg[b.ibeg - 1].upto = -std::numeric_limits<float>::infinity();
  // A branch without segments: where the walk starts, all 0 (no sum reaches a cuml above 0).
  if (b.ifin < b.ibeg) b.seg[b.ibeg] = Seg{};
  // The segments' figures without a check per segment: ifin is checked once.
  const float* sseg = fd.sseg.first(b.ifin).data();
  const float* along = fp.along.first(b.ifin).data();
  const float* perpsq = fp.perpsq.first(b.ifin).data();
  float dlen = 0.0f;
  for (std::int32_t ii = b.ibeg; ii <= b.ifin; ++ii) {
    Seg& s = b.seg[ii];
    dlen = dlen + sseg[ii - 1];
    s.upto = dlen;
    s.sseg = sseg[ii - 1];
    s.along = along[ii - 1];
    s.perpsq = perpsq[ii - 1];
    s.enter = -s.along;
    s.leave = s.sseg - s.along;
    s.whole = s.leave - s.enter;
  }
  if (b.ifin < b.ibeg) return;
  // The last segment's top is its own sum. The walk never asks it for its bound: it gets there
  // only as the end of a break's range (no sum before it reaches cuml, so the last reaches it
  // or the walk stops beforehand), where it cuts the segment and tests each level against the
  // cut end.
  Seg& last = b.seg[b.ifin];
  float top = last.upto;
  last.top = top;
  last.cross = std::numeric_limits<float>::quiet_NaN();
  for (std::int32_t ii = b.ifin - 1; ii >= b.ibeg; --ii) {
    Seg& s = b.seg[ii];
    if (s.upto >= top || top != top) top = s.upto;
    s.top = top;
    s.cross = crossing_bound(s.perpsq, s.leave);
  }
}

// Ruptures of level l whose near end lies on the branch (blen km), for all break lengths in
// one walk outwards from the closest point: up to the end of the range of break n the walk
// carries the summed density of breaks n..nb.
// at_close: where the closest distance lies in the attenuation table, looked up at the first
// rupture through the closest point (icase 2) and kept for the rest of the site and fault.
void walk_branch(const FaultView& f, std::int32_t l, float rfault, std::int32_t ibox0,
                 const Branch& b, float blen, SpreadAt& at_close, Ebox& ebox) {
  const FaultBreaks& brk = f.brk;
  const std::int32_t ibeg = b.ibeg, ifin = b.ifin;
  const float flen = f.faults.flen(f.k);
  const std::int32_t nb = brk.nbrkf(l);
  // The tables without the index checks: j <= ibox0 <= jmax and n <= nb <= 10.
  const float* rd = f.dtable.rdist.column(l, f.dtable.jmax(l)).data();
  const float* rlf = brk.rlf.column(l, nb).data();
  const float* dens = brk.dens.column(l, nb).data();
  float* eb = &ebox(1);  // eb[j] is bin j + 1
  std::int32_t j = ibox0;
  const Seg* s = &b.seg[ibeg];  // the segment the walk stands in
  float tprev = s->enter;
  float used = 0.0f;
  // Beyond every box level: the rest of the ranges of breaks n..nb goes to bin 1.
  const auto beyond_every_box = [&](std::int32_t n) {
    for (std::int32_t m = n; m <= nb; ++m) {
      const float rm = rlf[m - 1];
      ebox(1) = ebox(1) + (blen - rm - used) * brk.wbrkf(m, l) * rfault / (flen - rm);
    }
  };
  // rdist(j) squared, for the box level the walk stands at.
  float r2 = rd[j - 1] * rd[j - 1];
  for (std::int32_t n = 1; n <= nb; ++n) {
    const float rlen = rlf[n - 1];
    if (flen <= rlen) [[unlikely]] {
      // Through the closest point: icase 1 counted it with the covering ruptures; icase 2
      // spreads it at dclose, SPREAD in its two steps with the distance looked up once per
      // site and fault (at the first, where SPREAD would stop beyond the table).
      if (f.fdist.icase == 2) {
        if (at_close.i == 0) at_close = spread_distance(f.dclose, f.model.atten, f.rep);
        spread_from(ebox, ibox0 + 1, l, rfault * brk.wbrkf(n, l), at_close, f.model.boxlev, f.mbins,
                    f.rep);
      }
      continue;
    }
    const float cuml = blen - rlen;
    if (cuml <= 0.0f) continue;
    const float wsum = rfault * dens[n - 1];

    // The end of this break's range: the first segment whose running sum reaches cuml, cut
    // there. The breaks come longest first, so cuml grows with n and the walk stands at or
    // before the new end; the sums before the walk's segment are below the last cuml, so the
    // end is the first segment from the walk's on whose sum reaches cuml, and the walk finds
    // it when it gets there. Should rounding of the lengths leave a break longer than the one
    // before, with the walk past its end, its range was walked already.
    if (s[-1].upto >= cuml) continue;
    if (!(s->top >= cuml)) {
      const float dlen = ifin >= ibeg ? b.seg[ifin].upto : 0.0f;
      f.rep.write("(' error for fault line dlen=',E12.5,' ibeg=',I3,' ifin=',I3,' cuml=',E12.5)",
                  dlen, ibeg, ifin, cuml);
      stop(6666);
    }
    if (j >= kBins) beyond_last_box(f.rep);
    // The bin of box level j is held in e while the walk stays at j: the same additions in
    // the same order as adding each step to the bin.
    float e = eb[j];
    // A box level passed at t: its part of the walk goes to its bin; false beyond every level.
    const auto pass_level = [&](float t) {
      const float w = t - tprev;
      used = used + w;
      e = e + w * wsum;
      eb[j] = e;
      j = j - 1;
      tprev = t;
      if (j == 0) return false;
      r2 = rd[j - 1] * rd[j - 1];
      e = eb[j];
      return true;
    };
    // Rounding or a contorted fault can make arg negative: count it as 0, never a NaN.
    const auto arg_at = [&] {
      const float arg = r2 - s->perpsq;
      return arg < 0.0f ? 0.0f : arg;
    };
    // The segments before the end. The walk passes a box level inside segment s exactly when
    // r2 <= cross (crossing_bound: the plain test at that r2), and else leaves the segment:
    // from tprev the first time, and the segments after it entered and left whole, whose part
    // leave - enter is the one the plain walk subtracts.
    if (!(s->upto >= cuml)) {
      for (;;) {
        while (r2 <= s->cross) {
          if (!pass_level(std::sqrt(arg_at()))) return beyond_every_box(n);
        }
        float w = s->leave - tprev;
        bool at_end;
        for (;;) {
          used = used + w;
          e = e + w * wsum;
          ++s;
          at_end = s->upto >= cuml;
          if (at_end || r2 <= s->cross) break;
          w = s->whole;
        }
        tprev = s->enter;
        if (at_end) break;
      }
    }
    // The end segment, cut at cuml.
    const float tend = (s->sseg - (s->upto - cuml)) - s->along;
    for (;;) {
      const float t = std::sqrt(arg_at());
      if (tend >= t) {
        if (!pass_level(t)) return beyond_every_box(n);
      } else {
        const float w = tend - tprev;
        used = used + w;
        e = e + w * wsum;
        tprev = tend;
        eb[j] = e;
        break;
      }
    }
  }
}

}  // namespace

void fault_branches(const FaultView& f, float ddum, Ebox& ebox) {
  const Fdist& fd = f.fdist;
  const FaultBreaks& brk = f.brk;
  const float flen = f.faults.flen(f.k);
  const std::int32_t nseg = fd.nseg;
  // The branches: icase 2 the whole fault, icase 1 the segments before the closest point
  // (rearranged to run away from it) and those after.
  Branch whole{1, nseg}, near{1, fd.nrev}, far{fd.nrev + 1, nseg};
  if (fd.icase == 2) {
    prepare(fd, f.fproj, whole);
  } else {
    prepare(fd, f.fproj, near);
    prepare(fd, f.fproj, far);
  }
  // Branch 1's length (icase 1), the same for every level.
  float blen1 = 0.0f;
  if (fd.icase != 2) {
    for (std::int32_t i = 1; i <= fd.nrev; ++i) blen1 = blen1 + fd.sseg(i);
  }
  const float blen2 = flen - blen1;
  std::int32_t ibox0 = 0;  // the level before's, a hint for the next
  // Where the closest distance lies in the attenuation table, for every level's SPREAD
  // there (found at the first, where SPREAD would stop if it is beyond the table).
  SpreadAt at_close{0, 0.0f};
  for (std::int32_t l = 1; l <= f.recur.nlev; ++l) {
    const float rfault = brk.rfault(l);
    ibox0 = box_of(f, l, f.dclose, ibox0);
    if (ibox0 <= 0) {
      ebox(1) = ebox(1) + rfault;
      continue;
    }
    if (fd.icase == 2) {
      walk_branch(f, l, rfault, ibox0, whole, flen, at_close, ebox);
      continue;
    }

    // Rupture centres within c km of the closest point cover it. The level's tables without
    // a check per break: n <= nb <= 10.
    const std::int32_t nb = brk.nbrkf(l);
    const float* rlf = brk.rlf.column(l, nb).data();
    const float* wbrkf = brk.wbrkf.column(l, nb).data();
    const float* half = brk.half.column(l, nb).data();
    const float* cover = brk.cover.column(l, nb).data();
    float rcov = 0.0f;
    for (std::int32_t n = 0; n < nb; ++n) {
      const float rlen = rlf[n];
      if (flen <= rlen) {
        rcov = rcov + rfault * wbrkf[n];
        continue;
      }
      const float h = half[n];
      float a = h, b = h;
      if (rlen > blen1) a = blen1 - h;
      if (rlen > blen2) b = blen2 - h;
      const float c = a + b;
      if (c >= 0.0001f) rcov = rcov + cover[n] * c * wbrkf[n];
    }
    if (ddum <= 0.0f) {
      if (at_close.i == 0) at_close = spread_distance(f.dclose, f.model.atten, f.rep);
      spread_from(ebox, ibox0 + 1, l, rcov, at_close, f.model.boxlev, f.mbins, f.rep);
    } else {
      // Spread evenly over parallel dummy faults across a band ddum km wide.
      const Col<float> rdist = f.dtable.rdist.col(l);
      const std::int32_t jmax = f.dtable.jmax(l);
      const float hd = ddum / 2.0f;
      const float rd = rcov / ddum;
      if (f.dclose <= hd) {
        band_sweep(0.0f, f.dclose + hd, jmax, rd, rdist, ebox, f.rep);
        band_sweep(0.0f, hd - f.dclose, jmax, rd, rdist, ebox, f.rep);
      } else {
        std::int32_t j = 0;
        INDPT(j, rdist, f.dclose - hd, jmax);
        band_sweep(f.dclose - hd, f.dclose + hd, j, rd, rdist, ebox, f.rep);
      }
    }
    walk_branch(f, l, rfault, ibox0, near, blen1, at_close, ebox);
    walk_branch(f, l, rfault, ibox0, far, blen2, at_close, ebox);
  }
}

}  // namespace hazbox
