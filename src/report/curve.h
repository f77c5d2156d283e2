// A site's hazard curve as numbers: everything its report shows (the table, the totals, the
// extreme-value levels and what their interpolation had to say), computed without writing a
// line, so that the report, the export files and any later reader share one computation.
#pragma once

#include <cstdint>

#include "deck.h"
#include "fixed.h"
#include "hazard.h"
#include "sizes.h"

namespace hazbox {

// The return-period columns' stand-in for none (no exceedance) and for 100000 and more.
inline constexpr float kNoPeriod = 99999.9f;

// What the interpolation of one extreme-value level had to report.
enum class LevelNote : std::uint8_t {
  none,
  no_solution,  // too few events for the time: the level is 0
  linear,       // nothing above the level's box: the count interpolated, not its logarithm
};

struct SiteCurve {
  // False when either side has no events at or above box(5): then there are no totals, the
  // return periods are all kNoPeriod and the levels 0.
  bool events = false;
  // Without variability: yearly events in box k (1..55), and at or above box(k) (1..55).
  Vec<float, kBins> occq{"occq"};
  Vec<float, kBins> excq{"excq"};
  // With variability sigma: the counts spread over the levels (1..104; occv(1) also holds
  // occq(1)), and the events at or above each level (1..104).
  Vec<float, kLevels> occv{"occv"};
  Vec<float, kLevels> excv{"excv"};
  // The first table row (level 5) stands for everything up to box(5).
  float first_occq = 0, first_occv = 0;
  float totq = 0, totv = 0;  // total yearly events, without and with variability
  // Return periods of the levels 5..104: events per exceedance and years, kNoPeriod for none;
  // without variability kNoPeriod above level 54, where no box lies.
  Vec<float, kLevels> eventsq{"eventsq"}, yearsq{"yearsq"};
  Vec<float, kLevels> eventsv{"eventsv"}, yearsv{"yearsv"};
  // Extreme-value level per exposure time (1..nexp) and what its interpolation reported.
  Vec<float, kExposures> gmq{"gmq"}, gmv{"gmv"};
  Vec<LevelNote, kExposures> noteq{"noteq"}, notev{"notev"};
  float ratq = 0, ratv = 0;  // last to first extreme-value level, 0 when the first is 0
};

// One reported site and its curve.
struct SiteResult {
  std::int32_t isite = 0;  // the run's site number (the record of aux file 03)
  float lon = 0, lat = 0;
  float sdist = 0;  // shortest distance to a fault, km
  SiteCurve curve;
};

// How the spreading by sigma shares box i (2..55, column i - 1) out over the levels: it depends
// only on sigma and the box levels, so it is worked out once for them.
struct SpreadShares {
  bool built = false;
  float sigma = 0.0f;
  Vec<float, kLevels + 1> boxln{"boxln"};           // the levels it was built for
  Vec<std::int32_t, kScaleLevel> first{"first"};    // the first level reached, 0: none (dropped)
  Vec<std::int32_t, kScaleLevel> last{"last"};      // the last level that gets a share
  Vec<float, kScaleLevel> below{"below"};           // first level 1: the share below level 1
  Mat<float, kLevels, kScaleLevel> share{"share"};  // levels first + 1 .. last
};

// The curve of a site whose box counts are `bins`, spread by sigma, against the run's
// exposure times and box levels; `shares` is the caller's cache of the spreading, kept from
// one site to the next.
void site_curve(const Ebox& bins, float sigma, const RunModel& model, SpreadShares& shares,
                SiteCurve& c);

}  // namespace hazbox
