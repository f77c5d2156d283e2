#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "faultgeom.h"
#include "intrinsics.h"
#include "simd.h"
#include "stop.h"

namespace hazbox {

namespace {

// The first i >= 2 with !(dist(i) < dmid), or mdis + 1 when there is none: the table
// walked from dist(2) up.
std::int32_t first_distance_reached(const Atten& atten, float dmid) {
#if HAZBOX_SSE2
  // All twenty distances compared at once, one lane each (cmpltps is the scalar <, false
  // for a NaN): bit k - 1 of below says dist(k) < dmid. Bit 0 set and the bits past mdis
  // cleared, the lowest clear bit is the first distance the walk stops at, whatever the
  // table holds.
  static_assert(kDistances == 20);
  if (atten.mdis <= kDistances) {
    const float* d = atten.dist.first(kDistances).data();
    const __m128 v = _mm_set1_ps(dmid);
    const auto bits = [&](std::int32_t c) {
      return static_cast<std::uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(d + 4 * c), v)))
             << (4 * c);
    };
    std::uint32_t below = bits(0) | bits(1) | bits(2) | bits(3) | bits(4);
    const std::uint32_t kept = atten.mdis < 2 ? 0u : ((1u << atten.mdis) - 1u) & ~1u;
    below = (below & kept) | 1u;
    return static_cast<std::int32_t>(std::countr_zero(~below)) + 1;
  }
#endif
  std::int32_t i = 2;
  while (i <= atten.mdis && atten.dist(i) < dmid) ++i;
  return i;
}

}  // namespace

SpreadAt spread_distance(float dmid, const Atten& atten, ReportFile& rep) {
  const std::int32_t i = first_distance_reached(atten, dmid);
  if (i > atten.mdis) {
    rep.write("(' in spread, dmid=',E12.5,' too large-should not be here')", dmid);
    stop(1111);
  }
  // Linear in distance; below dist(1) the first two distances extrapolate.
  return SpreadAt{i, (atten.dist(i) - dmid) / (atten.dist(i) - atten.dist(i - 1))};
}

void SPREAD(Ebox& ebox, std::int32_t nstart, std::int32_t l, float srate, float dmid,
            const Atten& atten, const Boxlev& boxlev, Mbins& mb, ReportFile& rep,
            SpreadSteps* record) {
  spread_from(ebox, nstart, l, srate, spread_distance(dmid, atten, rep), boxlev, mb, rep, record);
}

void spread_from(Ebox& ebox, std::int32_t nstart, std::int32_t l, float srate, SpreadAt at,
                 const Boxlev& boxlev, Mbins& mb, ReportFile& rep, SpreadSteps* record) {
  const std::int32_t i = at.i;
  const float frac = at.frac;
  // The edge motions are worked in registers (the stores to the bins below could be to the
  // same memory as far as the compiler knows) and left in mb.gend. Rows i - 1 and i of
  // columns l and l + 1, read after one check of the corners (a corner outside the table
  // is read checked, for its fault).
  constexpr std::int32_t rows = Mat<float, kDistances, kSourceLevels>::rows();
  if (i < 2 || i > rows || l < 1 || l >= kSourceLevels) {
    (void)mb.gedge(i - 1, l);
    (void)mb.gedge(i, l + 1);
  }
  const float* lo = mb.gedge.column(1, rows).data() + (i - 2) + rows * (l - 1);
  const float* hi = lo + rows;
  const float g1 = lo[1] - frac * (lo[1] - lo[0]);
  const float g2 = hi[1] - frac * (hi[1] - hi[0]);
  mb.gend(1) = g1;
  mb.gend(2) = g2;
  const float dg = g2 - g1;
  // boxln(1..kBins) without the index checks once b is at most kBins (nstart, a box count
  // plus one, is 1 or more); a caller past the last box level is read with them.
  const float* boxln = boxlev.boxln.first(kBins).data();
  std::int32_t b = nstart + 1;
  while (b > kBins && g1 < boxlev.boxln(b)) --b;
  if (b <= kBins) {
    const std::int32_t top = b;
    while (b >= 1 && g1 < boxln[b - 1]) --b;
    // A caller's bin below the lower edge's motion (a table whose motion falls as the
    // magnitude rises, or one extended below its first distance): the lower edge's own bin,
    // found upward, so that an upper edge below the lower puts the whole rate there. Only
    // when the walk down did not move: a step down found g1 < boxln(b + 1).
    if (b == top) {
      while (b < kBins && g1 >= boxln[b]) ++b;
    }
  }
  std::int32_t m = b + 1;
  // Even the lower edge lies above box level 55: there is no bin for it.
  if (m > kBins) beyond_last_box(rep);
  if (record != nullptr) {
    record->m0 = m;
    record->count = 0;
    record->whole = dg == 0.0f;
  }
  // The tables without the index checks: 1 <= m <= kBins here, and 1 <= idx <= 101 below.
  float* eb = &ebox(1);
  const float* fcum = mb.fcum.first(101).data();
  const auto add = [&](float inc, float share) {
    eb[m - 1] = eb[m - 1] + inc;
    if (record != nullptr) {
      record->share[record->count] = share;
      record->inc[record->count++] = inc;
    }
  };
  if (dg == 0.0f) {
    add(srate, 1.0f);
    return;
  }
  float fprev = fcum[0];
  // Bins below the upper edge's: their share runs up to the box level.
  for (float x = boxln[m - 1]; !(g2 <= x); x = boxln[m - 1]) {
    // Within [0, 1] whenever the edges bracket the box levels as the table promises; a
    // table extended below its first distance can push it outside, and the share is then
    // taken at the nearer end (the shares still add up to the whole rate). A NaN stops in
    // to_int.
    const float f = std::clamp((x - g1) / dg, 0.0f, 1.0f);
    // The grid point at or below f; 0.00001 of a step below a grid point counts as on it.
    const std::int32_t idx = to_int(100.0f * f + 1.00001f, "SPREAD share index idx");
    const float share = fcum[idx - 1] - fprev;
    add(share * srate, share);
    fprev = fcum[idx - 1];
    m = m + 1;
    if (m > kBins) beyond_last_box(rep);
  }
  // The upper edge's bin, its share up to g2: (g2 - g1) / dg is dg / dg, 1 for a finite dg
  // (not 0 here; a box level equal to g2 differs from it at most in the sign of a zero,
  // and g1 is no zero then), so idx is that of 100 + 1.00001, 101. A dg that is infinite or
  // a NaN takes the division, and its NaN stops in to_int.
  std::int32_t idx = 101;
  if (!(std::fabs(dg) <= std::numeric_limits<float>::max())) {
    idx = to_int(100.0f * std::clamp((g2 - g1) / dg, 0.0f, 1.0f) + 1.00001f,
                 "SPREAD share index idx");
  }
  const float share = fcum[idx - 1] - fprev;
  add(share * srate, share);
}

}  // namespace hazbox
