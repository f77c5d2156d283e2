/*
 * Rebuilds the hazard curve of each site the windows report from their aux03 records and turns the
 * curves into extra map columns. Results are keyed by the site number of the whole region, so
 * add_extras can compare the levels with the merged map's text before it appends the values.
 */
#include <filesystem>

#include "extras.h"
#include "records.h"
#include "regions.h"
#include "stop.h"

namespace hazbox::regions {

namespace {

namespace fs = std::filesystem;

// Whether site `s` of window `w`'s run is one it reports: an inner grid site, or a line site
// of the window that carries them.
bool reported(const Manifest& m, const Window& w, std::int32_t s) {
  const std::int32_t b = m.nbord, wcols = w.cols() + 2 * b;
  const std::int32_t wsites = w.rows() == 0 ? 0 : (w.rows() + 2 * b) * wcols;
  if (s > wsites) return w.line_sites && s - wsites <= m.npts;
  // Sites count from 1, row by row, border included. With 2 rows, 3 columns and nbord 1, wcols is
  // 5 and wsites 20; site 7 gives i = 1, j = 1, the first inner site.
  const std::int32_t i = (s - 1) / wcols, j = (s - 1) % wcols;
  return i >= b && i < b + w.rows() && j >= b && j < b + w.cols();
}

}  // namespace

ExtraColumns extra_columns(const Manifest& m, const std::string& outdir, const DeckHead& head,
                           const MergeOptions& extras) {
  const RunModel& h = *head.model;
  std::vector<SiteResult> sites;
  SpreadShares shares;
  Ebox ebox{"ebox"};
  for (const ManifestWindow& w : m.windows) {
    const std::string path = (fs::path(outdir) / w.name / "aux03").string();
    RecordReader in(path, "aux file 03");
    Record r;
    while (in.read(r)) {
      // The record count serves as the site number, so border records must be read too before they
      // are skipped.
      const std::int32_t s = in.records();
      if (!reported(m, w.window, s)) continue;
      if (r.bytes().size() != 4 * std::size_t{kBins}) {
        throw RegionError(w.name + ": " + path + ": record " + std::to_string(s) + " holds " +
                          std::to_string(r.bytes().size()) + " bytes, not the 220 of 55 bins");
      }
      for (std::int32_t k = 1; k <= kBins; ++k) ebox(k) = r.real(static_cast<std::size_t>(k - 1));
      SiteResult& site = sites.emplace_back();
      site.isite = whole_site(m, w.window, s);
      site_curve(ebox, h.scale.sigma, h, shares, site.curve);
    }
  }
  exporting::MapTable t;
  t.rows.resize(sites.size());
  exporting::add_map_columns(t, sites, extras.return_periods, extras.levels, h);
  ExtraColumns c;
  c.names = t.value_names;
  for (std::size_t i = 0; i < sites.size(); ++i) {
    const SiteCurve& curve = sites[i].curve;
    // All gmq levels come before all gmv levels, because add_extras compares them in this order
    // with the map's fields from the fourth on.
    std::vector<std::string>& gm = c.levels[sites[i].isite];
    for (std::int32_t j = 1; j <= h.exptim.nexp; ++j) gm.push_back(exporting::number(curve.gmq(j)));
    for (std::int32_t j = 1; j <= h.exptim.nexp; ++j) gm.push_back(exporting::number(curve.gmv(j)));
    c.values[sites[i].isite] = std::move(t.rows[i].values);
  }
  return c;
}

}  // namespace hazbox::regions
