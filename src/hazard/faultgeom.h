// Fault sources: one site against one fault in the new-equator plane (km), spreading a level
// over the bins, and the contribution of a fault source to the bins of one site.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>

#include "bins.h"
#include "deck.h"
#include "fixed.h"
#include "hazard.h"
#include "indpt.h"
#include "report_file.h"
#include "sources.h"

namespace hazbox {

// Closest squared distance from the site (xs, ys) to fault k (points 1..faults.npt(k)), the
// site projected on every segment, and the class of the site's position (fdist.icase). For
// icase 2 and 1 the segments in fdist/fproj are rearranged to run away from the nearest
// point; a foot inside a segment splits it there, and fdist.jseg and fdist.nseg count one
// more point and segment than the fault has.
void CLDIS(float xs, float ys, std::int32_t k, const Faults& faults, Fdist& fdist, Fproj& fproj);

// Adds srate yearly events of level l at distance dmid km to the bins, spread over the
// level's magnitude width by fcum, with ln ground motion linear in magnitude between the
// level's edges; nstart is at or above the bin of the lower edge. Leaves the edge motions in
// mbins.gend. Stops with 1111 beyond the last table distance and 2222 past bin 55.
// record, when given, receives what was added to which bins.
struct SpreadSteps;
void SPREAD(Ebox& ebox, std::int32_t nstart, std::int32_t l, float srate, float dmid,
            const Atten& atten, const Boxlev& boxlev, Mbins& mbins, ReportFile& rep,
            SpreadSteps* record = nullptr);

// SPREAD in two steps: where dmid lies in the attenuation table (distance i - 1 to i, frac
// of the way back from i; the stop 1111 beyond it), then the spreading, which does not
// depend on dmid otherwise. The same as SPREAD for the same dmid.
struct SpreadAt {
  std::int32_t i;
  float frac;
};
SpreadAt spread_distance(float dmid, const Atten& atten, ReportFile& rep);
void spread_from(Ebox& ebox, std::int32_t nstart, std::int32_t l, float srate, SpreadAt at,
                 const Boxlev& boxlev, Mbins& mbins, ReportFile& rep,
                 SpreadSteps* record = nullptr);

// What one SPREAD added: inc[c] to bin m0 + c, c = 0..count-1, in that order. Adding them
// again is the same as SPREAD with the same arguments (its increments do not depend on the
// bins). Each increment is share[c] * srate, or srate itself where whole is set (one bin), so
// that the same spreading at another rate is those products.
struct SpreadSteps {
  std::int32_t m0 = 0, count = 0;
  float inc[kBins + 1];
  float share[kBins + 1];
  bool whole = false;
};

inline void add_steps(Ebox& ebox, const SpreadSteps& s) {
  for (std::int32_t c = 0; c < s.count; ++c) ebox(s.m0 + c) = ebox(s.m0 + c) + s.inc[c];
}

// The contribution of the fault source src to the bins of the site at (xs, ys), w.ebox: each
// level's rate is shared among the faults by length and spread over the bins by the
// distance of its ruptures. Lowers sdmin, the site's shortest distance to a fault (km).
// The warnings for negative increments go to w.screen. tables, when given, holds the break
// tables and rupture positions of every fault (fault_breaks); otherwise the break tables are
// worked out here and the positions walked for each site.
struct SourceBreaks;
void FAULT(float xs, float ys, const RunModel& model, const Source& src, const SiteWork& w,
           float& sdmin, const SourceBreaks* tables = nullptr);

// ---- Shared by the fault files ----

// The column of break n (1..10) at spacing s (0: 5 km, 1: 10 km, 2: 20 km) in the tables of
// sampled rupture positions that FaultBreaks keeps per break and spacing.
constexpr std::int32_t break_spacing(std::int32_t n, std::int32_t s) { return n + 10 * s; }

// The whole segments a..b (1 <= a <= b <= 24) of a rupture position as one number, the index of
// their nearest distance in a site's table; 0 stands for no such segments.
constexpr std::int32_t kSegmentRuns = 25 * 25;
constexpr std::uint16_t segment_run(std::int32_t a, std::int32_t b) {
  return static_cast<std::uint16_t>(a * 25 + b);
}

// The break lengths of one fault: lengths at least the fault's are merged into one
// whole-fault rupture carrying their summed weight.
struct FaultBreaks {
  Vec<std::int32_t, 25> nbrkf{"nbrkf"};
  Mat<float, 10, 25> rlf{"rlf"};  // km, longest first
  Mat<float, 10, 25> wbrkf{"wbrkf"};
  Mat<float, 10, 25> per_km{"per_km"};  // wbrkf / (flen - rlf): the weight per km of positions
  Mat<float, 10, 25> dens{"dens"};      // per_km(n) + .. + per_km(nbrkf), added in that order
  Vec<float, 25> rfault{"rfault"};      // flen / tlen * occ(l): level l's yearly rate on the fault
  Mat<float, 10, 25> cover{"cover"};    // rfault / (flen - rlf): per km of covering centres
  Mat<float, 10, 25> half{"half"};      // rlf / 2
  // The sampled rupture positions of break n and level l at spacing s start at entry
  // placed(break_spacing(n, s), l) of the source's positions; -1: not tabulated.
  Mat<std::int32_t, 30, 25> placed{"placed"};
  Mat<std::int32_t, 30, 25> npos{"npos"};  // where placed: the number of positions of the set
  Mat<float, 30, 25> rpos{"rpos"};         // and the rate of each interval between them
  Mat<float, 10, 25> rw{"rw"};             // occ(l) * wbrkf(n, l): the rate of break n
};

// A sampled rupture position (icase 0) as far as it does not depend on the site: it covers
// segment i0 from dst to end0 km from its start; when it ends in a later segment i1 (last),
// it covers the segments between whole and segment i1 up to dend km. The same operations as
// the walk along the fault.
struct RupturePosition {
  float dst;
  float end0;
  float dend;
  std::uint8_t i0;
  std::uint8_t last;  // i1, or 0 when the rupture ends in segment i0
  std::uint16_t run;  // segments i0 + 1 .. i1 - 1 as segment_run(i0 + 1, i1 - 1), or 0 for none
};

// The break tables of every fault of the fault source in hand, and the rupture positions of
// the sampled case: they depend on the fault only, so the site loop works them out once per
// source. Room for kPositions positions, allocated once (the pages used are touched only).
struct SourceBreaks {
  static constexpr std::int32_t kPositions = 1 << 19;
  std::array<FaultBreaks, 26> per_fault;
  std::unique_ptr<RupturePosition[]> positions =
      std::make_unique_for_overwrite<RupturePosition[]>(kPositions);
  Vec<std::int32_t, 25> falls{"falls"};  // 1: rdist column l (1..jmax) holds no NaN, never rises
};

// The break tables and positions of faults 1..nflt of the source in hand, and which of its
// rdist columns fall. Each fault's positions have a stretch of their own, so that the faults
// can be placed at the same time on the threads of pool, when one is given.
class WorkerPool;
void fault_breaks(const Faults& faults, const Recur& recur, const Breaks& breaks,
                  const Dtable& dtable, SourceBreaks& tables, WorkerPool* pool = nullptr);

// One fault k seen from one site, after CLDIS.
struct FaultView {
  const Faults& faults;
  std::int32_t k;
  const Recur& recur;
  const Dtable& dtable;
  const RunModel& model;  // its attenuation table and box levels
  const Fdist& fdist;
  const Fproj& fproj;
  const FaultBreaks& brk;
  const RupturePosition* positions;    // of the source (brk.placed), or none
  const Vec<std::int32_t, 25>* falls;  // of the source (SourceBreaks), or none
  float dclose;                        // closest distance, km
  Mbins& mbins;
  ReportFile& rep;
  std::ostream& screen;
};

// INDPT on level l's rdist column (1..jmax) at v: the box level v reaches. A falling column
// is counted from hint, a nearby result (the count does not depend on it). Inline, for every
// level of every site and fault.
inline std::int32_t box_of(const FaultView& f, std::int32_t l, float v, std::int32_t hint) {
  const Col<float> rdist = f.dtable.rdist.col(l);
  const std::int32_t jmax = f.dtable.jmax(l);
  // indpt_falling counts for a v below the first entry (INDPT's tie there gives 0).
  if (f.falls != nullptr && (*f.falls)(l) != 0 && v == v && v < rdist(1)) {
    return indpt_falling(f.dtable.rdist.column(l, jmax).data(), jmax, v, hint);
  }
  std::int32_t ib = 0;
  INDPT(ib, rdist, v, jmax);
  return ib;
}

// The branch walk's test whether it passes a box level inside a segment it would leave at
// tend, r2 being the level's distance squared: tend >= sqrt(a) with a = r2 - perpsq, or 0 when
// that is below 0. crossing_bound is the largest r2 for which it holds, so that for every r2
// from 0 to +infinity, or a NaN, the test is r2 <= crossing_bound(perpsq, tend): -infinity
// when it never holds, +infinity when it holds at +infinity.
float crossing_bound(float perpsq, float tend);

// icase 1 and 2: ruptures through the closest point (at dclose, or over the dummy-fault band
// of width ddum when ddum > 0) and the walk along each branch.
void fault_branches(const FaultView& f, float ddum, Ebox& ebox);

// The sampled rupture positions of fault k (levels 1..nlev, every break and spacing) from
// positions[used] on, as far as there is room before positions[end]; brk.placed says where
// each set starts. count_positions is the room they take at most.
std::int32_t count_positions(const Faults& faults, std::int32_t k, std::int32_t nlev,
                             const FaultBreaks& brk);
void place_positions(const Faults& faults, std::int32_t k, std::int32_t nlev, FaultBreaks& brk,
                     RupturePosition* positions, std::int32_t used, std::int32_t end);

// icase 0: rupture positions sampled along the fault, each at its own closest distance;
// the rate between two positions is spread evenly over the distances between them.
void fault_general(const FaultView& f, Ebox& ebox);

}  // namespace hazbox
