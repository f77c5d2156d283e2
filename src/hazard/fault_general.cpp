#include <cmath>
#include <iomanip>
#include <ostream>

#include "faultgeom.h"
#include "indpt.h"
#include "intrinsics.h"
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
               Ebox& ebox) {
  if (d > f.atten.dist(f.atten.mdis)) {
    ebox(1) = ebox(1) + srate;
    return;
  }
  SPREAD(ebox, nstart, l, srate, d, f.atten, f.boxlev, f.mbins, f.rep);
}

// Where rupture_distance stops the run, if it does: its code, and the value it shows.
struct Fault {
  std::int32_t code = 0;  // 0: no stop; 7777 the start beyond the fault, 8888 the end
  float dst = 0.0f;
  std::int32_t i = 0;
};

// Closest distance, km, from the site to the rupture of rlen km that starts dst km from the
// fault's first point; a rupture that runs off the fault sets why.code (and d is not set).
void try_rupture_distance(const FaultView& f, float dst, float rlen, float& d, Fault& why) {
  const Faults& fa = f.faults;
  const Fproj& fp = f.fproj;
  const std::int32_t k = f.k;
  std::int32_t i = 1;
  while (i <= fa.nseg && fa.slen(i, k) <= dst) {
    dst = dst - fa.slen(i, k);
    i = i + 1;
  }
  if (i > fa.nseg) {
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
    const float a = fp.along(i);
    // The piece from dst to dend passes the foot, or is nearest at one of its ends.
    float d2 = fp.perpsq(i);
    if (dend < a) {
      d2 = fp.perpsq(i) + (a - dend) * (a - dend);
    } else if (dst > a) {
      d2 = fp.perpsq(i) + (a - dst) * (a - dst);
    }
    if (d2 < d2m) d2m = d2;
    if (std::fabs(rest) < 0.001f) break;
    i = i + 1;
    if (i > fa.nseg) {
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

bool all_distances(const FaultView& f, std::int32_t npos, float dpos, float rlen, float* d) {
  if (npos > kPositions) return false;
  Fault why;
  for (std::int32_t p = 1; p <= npos; ++p) {
    try_rupture_distance(f, static_cast<float>(p - 1) * dpos, rlen, d[p - 1], why);
    if (why.code != 0) return false;
  }
  return true;
}

}  // namespace

void fault_general(const FaultView& f, Ebox& ebox) {
  const FaultBreaks& brk = f.brk;
  const float flen = f.faults.flen(f.k);
  const float tlen = f.faults.tlen;
  float spac = 10.0f;
  if (f.dclose < 15.0f) spac = 5.0f;
  if (f.dclose > 100.0f) spac = 20.0f;
  for (std::int32_t l = 1; l <= f.recur.nlev; ++l) {
    const Col<float> rdist = f.dtable.rdist.col(l);
    const std::int32_t jmax = f.dtable.jmax(l);
    for (std::int32_t n = 1; n <= brk.nbrkf(l); ++n) {
      const float rlen = brk.rlf(n, l);
      const float rw = f.recur.occ(l) * brk.wbrkf(n, l);
      const float free = flen - rlen;
      std::int32_t npos = to_int(free / spac + 1.5f, "rupture positions npos");
      std::int32_t ib = 0;
      if (npos <= 1) {
        npos = 2;
        if (free <= 1.0f) {
          // Hardly any room to move: the whole fault at its closest distance.
          INDPT(ib, rdist, f.dclose, jmax);
          spread_at(f, ib + 1, l, rw * flen / tlen, f.dclose, ebox);
          continue;
        }
      }
      const float rpos = rw * flen / (static_cast<float>(npos - 1) * tlen);
      const float dpos = free / static_cast<float>(npos - 1);
      float dprev = 0.0f;
      float dists[kPositions];
      const bool ready = all_distances(f, npos, dpos, rlen, dists);
      for (std::int32_t p = 1; p <= npos; ++p) {
        const float drup =
            ready ? dists[p - 1] : rupture_distance(f, static_cast<float>(p - 1) * dpos, rlen);
        if (p == 1) {
          INDPT(ib, rdist, drup, jmax);
          dprev = drup;
          continue;
        }
        const float ddr = drup - dprev;
        if (ddr == 0.0f) {
          spread_at(f, ib + 1, l, rpos, drup, ebox);
          continue;
        }
        // The interval's rate, evenly over the distances from dprev to drup.
        const float slope = rpos / ddr;
        if (ddr < 0.0f) {
          ib = ib + 1;
          for (;;) {
            if (drup >= rdist(ib)) {
              const float amount = (drup - dprev) * slope;
              add_to_bin(ebox, ib, amount, f.rep);
              warn_negative(f, amount, 2740);
              ib = ib - 1;
              dprev = drup;
              break;
            }
            const float amount = (rdist(ib) - dprev) * slope;
            add_to_bin(ebox, ib, amount, f.rep);
            warn_negative(f, amount, 2750);
            dprev = rdist(ib);
            ib = ib + 1;
          }
        } else {
          for (;;) {
            if (ib == 0 || drup <= rdist(ib)) {
              const float amount = (drup - dprev) * slope;
              add_to_bin(ebox, ib + 1, amount, f.rep);
              warn_negative(f, amount, 2780);
              dprev = drup;
              break;
            }
            const float amount = (rdist(ib) - dprev) * slope;
            add_to_bin(ebox, ib + 1, amount, f.rep);
            warn_negative(f, amount, 2790);
            dprev = rdist(ib);
            ib = ib - 1;
          }
        }
      }
    }
  }
}

}  // namespace hazbox
