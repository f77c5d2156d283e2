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
  for (std::int32_t e = 1; e <= 2; ++e) {
    const std::int32_t c = l + e - 1;
    mb.gend(e) = mb.gedge(i, c) - frac * (mb.gedge(i, c) - mb.gedge(i - 1, c));
  }
  const float dg = mb.gend(2) - mb.gend(1);
  std::int32_t b = nstart + 1;
  while (b >= 1 && mb.gend(1) < boxlev.boxln(b)) --b;
  std::int32_t m = b + 1;
  // Even the lower edge lies above box level 55: there is no bin for it.
  if (m > kBins) beyond_last_box(rep);
  if (record != nullptr) {
    record->m0 = m;
    record->count = 0;
  }
  const auto add = [&](float inc) {
    ebox(m) = ebox(m) + inc;
    if (record != nullptr) record->inc[record->count++] = inc;
  };
  if (dg == 0.0f) {
    add(srate);
    return;
  }
  float fprev = mb.fcum(1);
  for (;;) {
    float x = boxlev.boxln(m);
    if (mb.gend(2) < boxlev.boxln(m)) x = mb.gend(2);
    // Within [0, 1] whenever the edges bracket the box levels as the table promises; a
    // table extended below its first distance can push it outside, and the share is then
    // taken at the nearer end (the shares still add up to the whole rate).
    const float f = std::clamp((x - mb.gend(1)) / dg, 0.0f, 1.0f);
    // The grid point at or below f; 0.00001 of a step below a grid point counts as on it.
    const std::int32_t idx = to_int(100.0f * f + 1.00001f, "SPREAD share index idx");
    add((mb.fcum(idx) - fprev) * srate);
    if (x == mb.gend(2)) return;
    fprev = mb.fcum(idx);
    m = m + 1;
    if (m > kBins) beyond_last_box(rep);
  }
}

}  // namespace hazbox
