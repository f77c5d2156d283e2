#include <algorithm>

#include "faultgeom.h"
#include "intrinsics.h"
#include "stop.h"

namespace hazbox {

SpreadAt spread_distance(float dmid, const Atten& atten, ReportFile& rep) {
  std::int32_t i = 2;
  while (i <= atten.mdis && atten.dist(i) < dmid) ++i;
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
  // columns l and l + 1, read after one check of the corners.
  const float* lo = &mb.gedge(i - 1, l);
  const float* hi = &mb.gedge(i, l + 1) - 1;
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
    while (b >= 1 && g1 < boxln[b - 1]) --b;
  }
  // A caller's bin below the lower edge's motion (a table whose motion falls as the magnitude
  // rises, or one extended below its first distance): the lower edge's own bin, found
  // upward, so that an upper edge below the lower puts the whole rate there.
  while (b < kBins && g1 >= boxln[b]) ++b;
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
  for (;;) {
    float x = boxln[m - 1];
    if (g2 < boxln[m - 1]) x = g2;
    // Within [0, 1] whenever the edges bracket the box levels as the table promises; a
    // table extended below its first distance can push it outside, and the share is then
    // taken at the nearer end (the shares still add up to the whole rate). A NaN stops in
    // to_int.
    const float f = std::clamp((x - g1) / dg, 0.0f, 1.0f);
    // The grid point at or below f; 0.00001 of a step below a grid point counts as on it.
    const std::int32_t idx = to_int(100.0f * f + 1.00001f, "SPREAD share index idx");
    const float share = fcum[idx - 1] - fprev;
    add(share * srate, share);
    if (x == g2) return;
    fprev = fcum[idx - 1];
    m = m + 1;
    if (m > kBins) beyond_last_box(rep);
  }
}

}  // namespace hazbox
