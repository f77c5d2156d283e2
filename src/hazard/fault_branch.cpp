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

// The branch of segments ibeg..ifin as the walks of every level and break read it (the same
// for all of them at one site and fault).
struct Branch {
  static constexpr std::int32_t kSums = 25;
  std::int32_t ibeg, ifin;
  Vec<float, kSums> upto{"upto"};  // upto(ii): sseg(ibeg) + .. + sseg(ii), added in that order
  // Entry ii - 1 of each for segment ii: the walk's along-line coordinate where it enters the
  // segment (-along(ii)) and where it leaves it whole (sseg(ii) - along(ii)), and reach =
  // sqrt_bound of the latter: the walk leaves the segment whole before the next box level
  // when arg <= reach.
  float enter[kSums]{}, leave[kSums]{}, reach[kSums]{};
  // top[ii - 1]: the largest of upto(ii..ifin) that is no NaN, or a NaN when they all are:
  // some running sum from ii on reaches cuml exactly when top[ii - 1] >= cuml.
  float top[kSums]{};
};

}  // namespace

float sqrt_bound(float tend) {
  if (tend != tend) return tend;
  constexpr float kInf = std::numeric_limits<float>::infinity();
  if (!(tend >= 0.0f)) return -kInf;
  if (tend == kInf) return kInf;
  // The root rounds to tend or below while it lies below the midpoint m between tend and the
  // float above (it never lies on one: m has 25 significant bits, the root of a float cannot).
  // m^2 is exact in a double; the float just below it is the bound.
  const float t = tend == 0.0f ? 0.0f : tend;  // -0 as 0
  const double above =
      static_cast<double>(std::bit_cast<float>(std::bit_cast<std::uint32_t>(t) + 1u));
  const double m = (static_cast<double>(t) + above) / 2.0;
  const double m2 = m * m;
  constexpr float kMax = std::numeric_limits<float>::max();
  // Every finite float lies below it (also for the largest tend, whose float above is infinite).
  if (m2 > static_cast<double>(kMax)) return kMax;
  const float a = static_cast<float>(m2);
  // a, or the float below it when it rounded up (without a branch: either is as likely).
  const std::uint32_t up = static_cast<double>(a) >= m2 ? 1u : 0u;
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(a) - up);
}

namespace {

void prepare(const Fdist& fd, const Fproj& fp, Branch& b) {
  float dlen = 0.0f;
  for (std::int32_t ii = b.ibeg; ii <= b.ifin; ++ii) {
    dlen = dlen + fd.sseg(ii);
    b.upto(ii) = dlen;
    b.enter[ii - 1] = -fp.along(ii);
    b.leave[ii - 1] = fd.sseg(ii) - fp.along(ii);
    b.reach[ii - 1] = sqrt_bound(b.leave[ii - 1]);
  }
  float top = std::numeric_limits<float>::quiet_NaN();
  for (std::int32_t ii = b.ifin; ii >= b.ibeg; --ii) {
    if (b.upto(ii) >= top || top != top) top = b.upto(ii);
    b.top[ii - 1] = top;
  }
}

// Ruptures of level l whose near end lies on the branch (blen km), for all break lengths in
// one walk outwards from the closest point: up to the end of the range of break n the walk
// carries the summed density of breaks n..nb.
void walk_branch(const FaultView& f, std::int32_t l, float rfault, std::int32_t ibox0,
                 const Branch& b, float blen, Ebox& ebox) {
  const FaultBreaks& brk = f.brk;
  const std::int32_t ibeg = b.ibeg, ifin = b.ifin;
  const float flen = f.faults.flen(f.k);
  // The tables without the index checks: j <= ibox0 <= jmax and ibeg <= i <= ifin <= 24.
  const float* rd = f.dtable.rdist.column(l, f.dtable.jmax(l)).data();
  const float* perpsq = f.fproj.perpsq.first(24).data();
  const float* along = f.fproj.along.first(24).data();
  const float* sseg = f.fdist.sseg.first(24).data();
  const float* upto = b.upto.first(Branch::kSums).data();
  float* eb = &ebox(1);  // eb[j] is bin j + 1
  const std::int32_t nb = brk.nbrkf(l);
  std::int32_t j = ibox0;
  std::int32_t i = ibeg;
  float tprev = b.enter[i - 1];
  float used = 0.0f;
  // Beyond every box level: the rest of the ranges of breaks n..nb goes to bin 1.
  const auto beyond_every_box = [&](std::int32_t n) {
    for (std::int32_t m = n; m <= nb; ++m) {
      const float rm = brk.rlf(m, l);
      ebox(1) = ebox(1) + (blen - rm - used) * brk.wbrkf(m, l) * rfault / (flen - rm);
    }
  };
  for (std::int32_t n = 1; n <= nb; ++n) {
    const float rlen = brk.rlf(n, l);
    if (flen <= rlen) {
      // Through the closest point: icase 1 counted it with the covering ruptures.
      if (f.fdist.icase == 2) {
        SPREAD(ebox, ibox0 + 1, l, rfault * brk.wbrkf(n, l), f.dclose, f.model.atten,
               f.model.boxlev, f.mbins, f.rep);
      }
      continue;
    }
    const float cuml = blen - rlen;
    if (cuml <= 0.0f) continue;
    const float wsum = rfault * brk.dens(n, l);

    // The end of this break's range: the first segment whose running sum reaches cuml, cut
    // there. The breaks come longest first, so cuml grows with n and the walk stands at or
    // before the new end; the sums before the walk's segment are below the last cuml, so the
    // end is the first segment from the walk's on whose sum reaches cuml, and the walk finds
    // it when it gets there. Should rounding of the lengths leave a break longer than the one
    // before, with the walk past its end, its range was walked already.
    if (i > ibeg && upto[i - 2] >= cuml) continue;
    if (!(b.top[i - 1] >= cuml)) {
      const float dlen = ifin >= ibeg ? b.upto(ifin) : 0.0f;
      f.rep.write("(' error for fault line dlen=',E12.5,' ibeg=',I3,' ifin=',I3,' cuml=',E12.5)",
                  dlen, ibeg, ifin, cuml);
      stop(6666);
    }
    if (j >= kBins) beyond_last_box(f.rep);
    // The bin of box level j is held in e while the walk stays at j, and r2 is rdist(j)
    // squared: the same additions in the same order as adding each step to the bin.
    float r2 = rd[j - 1] * rd[j - 1];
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
      const float arg = r2 - perpsq[i - 1];
      return arg < 0.0f ? 0.0f : arg;
    };
    // The segments before the end, left whole: the walk passes a box level inside segment i
    // where tend >= sqrt(arg), which is arg <= reach (sqrt_bound), without waiting for the root.
    while (!(upto[i - 1] >= cuml)) {
      const float arg = arg_at();
      if (arg <= b.reach[i - 1]) {
        if (!pass_level(std::sqrt(arg))) return beyond_every_box(n);
      } else {
        const float w = b.leave[i - 1] - tprev;
        used = used + w;
        e = e + w * wsum;
        i = i + 1;
        tprev = b.enter[i - 1];
      }
    }
    // The end segment, cut at cuml.
    const float tend = (sseg[i - 1] - (upto[i - 1] - cuml)) - along[i - 1];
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
    const Col<float> rdist = f.dtable.rdist.col(l);
    const std::int32_t jmax = f.dtable.jmax(l);
    ibox0 = box_of(f, l, f.dclose, ibox0);
    if (ibox0 <= 0) {
      ebox(1) = ebox(1) + rfault;
      continue;
    }
    if (fd.icase == 2) {
      walk_branch(f, l, rfault, ibox0, whole, flen, ebox);
      continue;
    }

    // Rupture centres within c km of the closest point cover it.
    float rcov = 0.0f;
    for (std::int32_t n = 1; n <= brk.nbrkf(l); ++n) {
      const float rlen = brk.rlf(n, l);
      if (flen <= rlen) {
        rcov = rcov + rfault * brk.wbrkf(n, l);
        continue;
      }
      const float h = brk.half(n, l);
      float a = h, b = h;
      if (rlen > blen1) a = blen1 - h;
      if (rlen > blen2) b = blen2 - h;
      const float c = a + b;
      if (c >= 0.0001f) rcov = rcov + brk.cover(n, l) * c * brk.wbrkf(n, l);
    }
    if (ddum <= 0.0f) {
      if (at_close.i == 0) at_close = spread_distance(f.dclose, f.model.atten, f.rep);
      spread_from(ebox, ibox0 + 1, l, rcov, at_close, f.model.boxlev, f.mbins, f.rep);
    } else {
      // Spread evenly over parallel dummy faults across a band ddum km wide.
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
    walk_branch(f, l, rfault, ibox0, near, blen1, ebox);
    walk_branch(f, l, rfault, ibox0, far, blen2, ebox);
  }
}

}  // namespace hazbox
