/*
 * Gathers a run's results in memory and writes them out as export files in run_end. The calls must
 * come in run order: run_start sets up the state, source_done follows each source and opens a
 * block if that source is reported, site_reported fills the newest block, and run_end reads it
 * all. Each source's part is found by subtracting the previous bin sums, kept in the state, from
 * the current ones.
 */
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "collect.h"
#include "export.h"
#include "frame.h"
#include "stop.h"

namespace hazbox {

using namespace exporting;

struct Exporter::State {
  Collected c;
  std::optional<RunSetup> setup;  // its blocks live from run_start to run_end
  std::vector<float> last;        // esite + eold after the previous source
  std::int32_t sources = 0;
};

namespace {

// Bins and sites count from 1 but the vector from 0, with the bins of one site side by side: with
// 55 bins, bin 1 of site 2 lands at index 55. write_sources reads contributions by the same
// formula.
void sum_bins(const Bins& bins, std::int32_t nsites, std::vector<float>& out) {
  out.resize(static_cast<std::size_t>(nsites) * kBins);
  for (std::int32_t s = 1; s <= nsites; ++s) {
    for (std::int32_t k = 1; k <= kBins; ++k) {
      out[static_cast<std::size_t>(s - 1) * kBins + static_cast<std::size_t>(k - 1)] =
          bins.esite(k, s) + bins.eold(k, s);
    }
  }
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

std::vector<Site> exporting::reported_sites(const Grid& grid, const Roteqr& roteqr,
                                            const Sincos& sincos) {
  std::vector<Site> sites;
  if (grid.has_grid()) {
    // The border of nbord rows and columns is left out on every side: rows 1 to 10 with nbord 2
    // give rows 3 to 8. A border too wide for the grid gives no sites.
    for (std::int32_t i = grid.irow1 + grid.nbord; i <= grid.irow2 - grid.nbord; ++i) {
      for (std::int32_t j = grid.icol1 + grid.nbord; j <= grid.icol2 - grid.nbord; ++j) {
        Site s{grid.site_number(i, j), 0.0f, 0.0f};
        BACKW(roteqr, sincos, j, i, s.lon, s.lat);
        sites.push_back(s);
      }
    }
  }
  // Single points are numbered after the grid's sites: with nsite 100 the first point is site 101.
  for (std::int32_t n = 1; n <= grid.npts; ++n) {
    sites.push_back({grid.nsite + n, grid.plon(n), grid.plat(n)});
  }
  return sites;
}

Exporter::Exporter(ExportOptions options)
    : options_(std::move(options)), state_(std::make_unique<State>()) {}

Exporter::~Exporter() = default;

void Exporter::run_start(const RunSetup& setup, const Bins& bins) {
  // The folder is made before the sources, so that a run does not fail for it at its end.
  std::error_code ec;
  std::filesystem::create_directories(options_.dir, ec);
  if (ec || !std::filesystem::is_directory(options_.dir)) {
    throw FileError("file error: cannot make the export folder '" + options_.dir +
                    "': " + (ec ? ec.message() : "a file of that name is in the way"));
  }
  // A fresh state, so nothing collected before this call remains.
  state_ = std::make_unique<State>();
  State& s = *state_;
  s.setup.emplace(setup);
  s.c.meta = run_fields(setup.head, setup.extprb, setup.scale, setup.deck);
  for (std::int32_t j = 1; j <= setup.exptim.nexp; ++j) s.c.iexp.push_back(setup.exptim.iexp(j));
  s.c.levels = curve_levels(setup.boxlev, setup.nbox);
  s.c.level_names = level_names(setup.boxlev, s.c.levels);
  // The sums before the first source are the baseline, so bins carried in from aux file 03 are not
  // charged to source 1.
  sum_bins(bins, setup.grid.nsite + setup.grid.npts, s.last);
  if (setup.carried > 0) s.c.contributions.push_back({0, "previous runs", s.last});
}

// Leaves in the contribution only what this source changed. If a bin goes from 0.2 to 0.5 and then
// to 0.6, sources 1 and 2 get 0.3 and 0.1, and the 0.2 carried in belongs to source 0.
void Exporter::source_done(const SourceHeader& header, const Bins& bins) {
  State& s = *state_;
  ++s.sources;
  Contribution c{s.sources, trimmed(header.aname), {}};
  sum_bins(bins, s.setup->grid.nsite + s.setup->grid.npts, c.bins);
  for (std::size_t i = 0; i < c.bins.size(); ++i) {
    const float now = c.bins[i];
    c.bins[i] = now - s.last[i];
    s.last[i] = now;
  }
  s.c.contributions.push_back(std::move(c));
  // The same test on iprint decides in run_source whether report_sites runs, and it runs after
  // this call, so the block is there when its sites arrive.
  if (header.iprint >= 0) {
    const auto n = static_cast<std::int32_t>(s.c.blocks.size()) + 1;
    s.c.blocks.push_back({n, s.sources, trimmed(header.aname), {}});
  }
}

void Exporter::site_reported(std::int32_t isite, float lon, float lat, const OutWork& w) {
  State& s = *state_;
  BlockSite b{isite, lon, lat, {}, {}};
  const std::int32_t nbscl = s.setup->nbox.nbscl;
  // Above nbscl the report's zero-variability columns are 0: no bin lies there.
  for (const std::int32_t k : s.c.levels) b.exc.push_back(k <= nbscl ? w.qexc(k) : 0.0f);
  for (const std::int32_t k : s.c.levels) b.exc.push_back(w.vexc(k));
  const std::int32_t nexp = s.setup->exptim.nexp;
  for (std::int32_t j = 1; j <= nexp; ++j) b.gm.push_back(w.gmq(j));
  for (std::int32_t j = 1; j <= nexp; ++j) b.gm.push_back(w.gmv(j));
  // back() needs a block, which source_done must have added for the current source.
  s.c.blocks.back().sites.push_back(std::move(b));
}

// run_deck calls this before finish_run, so an exception here ends the run before the new aux file
// 03 is written.
void Exporter::run_end(const Bins& bins) {
  const State& s = *state_;
  const RunSetup& r = *s.setup;
  const std::filesystem::path dir(options_.dir);
  const auto file = [&](const std::string& name) { return (dir / name).string(); };

  write_file(file("curves.csv"), [&](std::ostream& o) { write_curves(o, s.c); });
  const auto maps = [&](const Block& b, const std::string& stem) {
    const MapTable t = block_map(s.c, b);
    write_file(file(stem + ".csv"), [&](std::ostream& o) { write_map_csv(o, t); });
    write_file(file(stem + ".geojson"), [&](std::ostream& o) { write_map_geojson(o, t); });
  };
  const Block none;  // a run without reports has an empty map, block 0
  maps(s.c.blocks.empty() ? none : s.c.blocks.back(), "map");
  if (options_.all_blocks) {
    for (const Block& b : s.c.blocks) maps(b, "map_block" + std::to_string(b.number));
  }
  const std::vector<Site> sites = reported_sites(r.grid, r.roteqr, r.sincos);
  // FinalHazard holds references, so sites must stay alive until sources.csv is written.
  const FinalHazard f{bins, sites, r.extprb, r.exptim, r.scale, r.boxlev, r.nbox};
  write_file(file("sources.csv"), [&](std::ostream& o) { write_sources(o, s.c, f); });
}

}  // namespace hazbox
