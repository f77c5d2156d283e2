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

// The branch of segments ibeg..ifin: the running sums of its segment lengths from ibeg,
// added in that order (the same for every level and break of the site and fault).
struct Branch {
  static constexpr std::int32_t kSums = 25;
  std::int32_t ibeg, ifin;
  Vec<float, kSums> upto{"upto"};  // upto(ii): sseg(ibeg) + .. + sseg(ii)
  bool rising = false;             // some segment, the sums no NaN and never falling
  // reach[ii - 1]: sqrt_bound(sseg(ii) - along(ii)), where the walk leaves segment ii whole.
  float reach[kSums]{};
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

void reach_bounds(const Fdist& fd, const Fproj& fp, Branch& b) {
  for (std::int32_t ii = b.ibeg; ii <= b.ifin; ++ii) {
    b.reach[ii - 1] = sqrt_bound(fd.sseg(ii) - fp.along(ii));
  }
}

void running_sums(const Fdist& fd, Branch& b) {
  float dlen = 0.0f;
  b.rising = b.ibeg <= b.ifin;
  for (std::int32_t ii = b.ibeg; ii <= b.ifin; ++ii) {
    const float next = dlen + fd.sseg(ii);
    if (!(next >= dlen)) b.rising = false;
    dlen = next;
    b.upto(ii) = dlen;
  }
}

// Ruptures of level l whose near end lies on the branch (blen km), for all break lengths in
// one walk outwards from the closest point: up to the end of the range of break n the walk
// carries the summed density of breaks n..nb.
void walk_branch(const FaultView& f, std::int32_t l, float rfault, std::int32_t ibox0,
                 const Branch& b, float blen, Ebox& ebox) {
  const Fdist& fd = f.fdist;
  const Fproj& fp = f.fproj;
  const FaultBreaks& brk = f.brk;
  const std::int32_t ibeg = b.ibeg, ifin = b.ifin;
  const float flen = f.faults.flen(f.k);
  // The tables without the index checks: j <= ibox0 <= jmax and ibeg <= i <= ifin <= 24.
  const float* rd = f.dtable.rdist.column(l, f.dtable.jmax(l)).data();
  const float* perpsq = fp.perpsq.first(24).data();
  const float* along = fp.along.first(24).data();
  const float* sseg = fd.sseg.first(24).data();
  float* eb = &ebox(1);  // eb[j] is bin j + 1
  const std::int32_t nb = brk.nbrkf(l);
  std::int32_t j = ibox0;
  std::int32_t i = ibeg;
  float tprev = -fp.along(i);
  float used = 0.0f;
  std::int32_t from = ibeg;  // the ranges end farther out as the breaks get shorter
  for (std::int32_t n = 1; n <= nb; ++n) {
    const float rlen = brk.rlf(n, l);
    if (flen <= rlen) {
      // Through the closest point: icase 1 counted it with the covering ruptures.
      if (fd.icase == 2) {
        SPREAD(ebox, ibox0 + 1, l, rfault * brk.wbrkf(n, l), f.dclose, f.atten, f.boxlev, f.mbins,
               f.rep);
      }
      continue;
    }
    const float cuml = blen - rlen;
    if (cuml <= 0.0f) continue;
    const float wsum = rfault * brk.dens(n, l);

    // The branch up to cuml, the far end of this break's range: the first segment whose
    // running sum reaches cuml, cut there. The sums never fall, so the search goes on from
    // where the last break's ended unless that one already reaches cuml. (The breaks come
    // longest first, so cuml grows with n and the walk never stands beyond the new end.)
    // upto(ibeg..ifin) without the index check: 1 <= ibeg <= from, i and ifin <= 24 here.
    const float* upto = b.upto.first(Branch::kSums).data();
    // On rising sums, with the walk not yet past the end, the end is the first segment from
    // the walk's on whose sum reaches cuml, and there is one when the last sum reaches it:
    // the walk tells it when it gets there (it may stop before).
    const bool ahead = b.rising && (i == ibeg || !(upto[i - 2] >= cuml));
    std::int32_t iend = 0;
    if (ahead) {
      if (!(upto[ifin - 1] >= cuml)) iend = ifin + 1;
    } else {
      if (from > ibeg && b.upto(from - 1) >= cuml) from = ibeg;
      iend = from;
      while (iend <= ifin && !(upto[iend - 1] >= cuml)) ++iend;
    }
    if (iend > ifin) {
      const float dlen = ifin >= ibeg ? b.upto(ifin) : 0.0f;
      f.rep.write("(' error for fault line dlen=',E12.5,' ibeg=',I3,' ifin=',I3,' cuml=',E12.5)",
                  dlen, ibeg, ifin, cuml);
      stop(6666);
    }
    const auto is_end = [&](std::int32_t ii) { return ahead ? upto[ii - 1] >= cuml : ii == iend; };
    // The segment's length, cut at cuml if it is the end.
    const auto seg = [&](std::int32_t ii, bool end) {
      return end ? sseg[ii - 1] - (upto[ii - 1] - cuml) : sseg[ii - 1];
    };

    bool at_end = is_end(i);
    float tend = seg(i, at_end) - along[i - 1];
    float bound = b.reach[i - 1];
    // The bin of box level j is held in e while the walk stays at j, and r2 is rdist(j)
    // squared: the same additions in the same order as adding each step to the bin.
    // Beyond every box level: the rest of the ranges of breaks n..nb goes to bin 1.
    const auto beyond_every_box = [&] {
      for (std::int32_t m = n; m <= nb; ++m) {
        const float rm = brk.rlf(m, l);
        ebox(1) = ebox(1) + (blen - rm - used) * brk.wbrkf(m, l) * rfault / (flen - rm);
      }
    };
    if (j == 0) {
      beyond_every_box();
      return;
    }
    if (j >= kBins) beyond_last_box(f.rep);
    float r2 = rd[j - 1] * rd[j - 1];
    float e = eb[j];
    for (;;) {
      // Rounding or a contorted fault can make this negative: count it as 0, never a NaN.
      float arg = r2 - perpsq[i - 1];
      if (arg < 0.0f) arg = 0.0f;
      // tend >= sqrt(arg), without waiting for the root where the segment is not cut.
      if (at_end ? tend >= std::sqrt(arg) : arg <= bound) {
        const float t = std::sqrt(arg);
        const float w = t - tprev;
        used = used + w;
        e = e + w * wsum;
        eb[j] = e;
        j = j - 1;
        tprev = t;
        if (j == 0) {
          beyond_every_box();
          return;
        }
        r2 = rd[j - 1] * rd[j - 1];
        e = eb[j];
      } else {
        const float w = tend - tprev;
        used = used + w;
        e = e + w * wsum;
        tprev = tend;
        if (at_end) {
          eb[j] = e;
          from = i;
          break;
        }
        i = i + 1;
        tprev = -along[i - 1];
        at_end = is_end(i);
        tend = seg(i, at_end) - along[i - 1];
        bound = b.reach[i - 1];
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
    running_sums(fd, whole);
    reach_bounds(fd, f.fproj, whole);
  } else {
    running_sums(fd, near);
    running_sums(fd, far);
    reach_bounds(fd, f.fproj, near);
    reach_bounds(fd, f.fproj, far);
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
      if (at_close.i == 0) at_close = spread_distance(f.dclose, f.atten, f.rep);
      spread_from(ebox, ibox0 + 1, l, rcov, at_close, f.boxlev, f.mbins, f.rep);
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
