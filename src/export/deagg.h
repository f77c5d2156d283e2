// Magnitude-distance disaggregation of the hazard at a few chosen sites: each source's part of
// the site's bins split by magnitude level and distance band, with the epsilon band and the
// share of the site's yearly rate at each extreme-value level.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "collect.h"
#include "level_pass.h"

namespace hazbox::exporting {

// One level and bin of one source at one site: the level's magnitude and edges, the distance
// band of the bin at that magnitude (dist_hi NaN: beyond rdist(1, l), open), and its yearly
// events. Source 0 (level and bin 0) is what aux file 03 carried in, per bin.
struct DeaggPart {
  std::int32_t source = 0, level = 0, bin = 0;
  float mag = 0, mag_lo = 0, mag_hi = 0;
  float dist_lo = 0, dist_hi = 0;
  float events = 0;
};

// What the approximate parts are, for the metadata and --help.
extern const char* const kDeaggApproximate;

// The parts of the chosen sites, source by source.
class Deagg {
 public:
  explicit Deagg(std::vector<std::int32_t> sites);
  LevelPass& pass() { return pass_; }
  const std::vector<std::int32_t>& sites() const { return pass_.sites(); }
  // Every chosen site is a site the run reports; InputError naming the option otherwise.
  void check_sites(const Grid& grid, const Roteqr& roteqr, const Sincos& sincos) const;
  // Before the first source: what aux file 03 carried in (esite + eold, (k, isite)).
  void carried(const std::vector<float>& bins);
  // After source `number` (from 1): the level pass's parts; where the source's bins were
  // smoothed (grid sites 1..smoothed, 0: none), the change of the site's bins across it
  // (`change`, (k, isite)) split over the levels as at the site itself.
  void source_done(const Source& src, std::int32_t number, std::int32_t smoothed,
                   const std::vector<float>& change);
  const std::vector<DeaggPart>& parts(std::size_t i) const { return parts_[i]; }
  const std::vector<std::string>& names() const { return names_; }  // of sources 0, 1, ..

 private:
  LevelPass pass_;
  std::vector<std::vector<DeaggPart>> parts_;  // per chosen site
  std::vector<std::string> names_{"previous runs"};
};

// A part's share of a site's rate at each exposure time's extreme-value level, both sides.
struct DeaggShares {
  std::vector<float> eps_lo, eps_hi;      // sigma side, (time); NaN where open or no level
  std::vector<float> share, share_sigma;  // (time); NaN where the site has no level
};

// deagg.csv: site,lon,lat,source,name,level,mag,mag_lo,mag_hi,bin,dist_lo,dist_hi,events, then
// for each time eps_lo_T,eps_hi_T (sigma side), rate_T,share_T,rate_T_sigma,share_T_sigma.
// deagg_summary.csv: site,lon,lat, then for each time and side mean_mag, mean_dist, mode_mag,
// mode_dist. `page`, when given, takes each site's cells for the report page.
// totals: each reported site's result after the last source.
void write_deagg(std::ostream& out, std::ostream& summary, const Collected& c, const Deagg& d,
                 const std::vector<SiteResult>& totals, const RunModel& model,
                 std::vector<PageDeagg>* page);

}  // namespace hazbox::exporting
