#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "collect.h"
#include "export.h"
#include "frame.h"
#include "gis_export.h"
#include "new_file.h"
#include "stop.h"

namespace hazbox {

using namespace exporting;

struct Exporter::State {
  Collected c;
  std::optional<RunSetup> setup;  // its blocks live from run_start to run_end
  std::vector<float> last;        // esite + eold after the previous source
  std::int32_t sources = 0;
  std::unique_ptr<Contributions> parts;
  std::unique_ptr<NewFile> curves;              // written a block at a time
  Block block;                                  // the report block being written, or the last one
  std::vector<std::unique_ptr<NewFile>> whole;  // written out, renamed by commit
};

namespace {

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
    for (std::int32_t i = grid.irow1 + grid.nbord; i <= grid.irow2 - grid.nbord; ++i) {
      for (std::int32_t j = grid.icol1 + grid.nbord; j <= grid.icol2 - grid.nbord; ++j) {
        Site s{grid.site_number(i, j), 0.0f, 0.0f};
        BACKW(roteqr, sincos, j, i, s.lon, s.lat);
        sites.push_back(s);
      }
    }
  }
  for (std::int32_t n = 1; n <= grid.npts; ++n) {
    sites.push_back({grid.nsite + n, grid.plon(n), grid.plat(n)});
  }
  return sites;
}

void prepare_export_dir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir)) {
    throw FileError("file error: cannot make the export folder '" + dir +
                    "': " + (ec ? ec.message() : "a file of that name is in the way"));
  }
  // The first file the run writes there, made and removed at once.
  const std::string probe =
      NewFile::temp_name((std::filesystem::path(dir) / "curves.csv").string());
  ::unlink(probe.c_str());
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    throw FileError("file error: cannot write into the export folder '" + dir +
                    "': " + std::strerror(errno));
  }
  ::close(fd);
  ::unlink(probe.c_str());
}

std::vector<std::string> export_files(const ExportOptions& options) {
  std::vector<std::string> names;
  std::vector<const char*> files = {"curves.csv", "map.csv", "map.geojson", "sources.csv"};
  if (options.netcdf) files.push_back("hazard.nc");
  if (options.cells) files.push_back("cells.geojson");
  for (const char* name : files)
    names.push_back((std::filesystem::path(options.dir) / name).string());
  for (std::size_t i = 0, n = names.size(); i < n; ++i)
    names.push_back(NewFile::temp_name(names[i]));
  return names;
}

Exporter::Exporter(ExportOptions options)
    : options_(std::move(options)), state_(std::make_unique<State>()) {
  if (options_.netcdf || options_.cells) {
    gis_ = std::make_unique<GisExport>(
        GisOptions{options_.dir, options_.netcdf, options_.cells, options_.west_positive});
  }
}

Exporter::~Exporter() = default;

std::string Exporter::file(const std::string& name) const {
  return (std::filesystem::path(options_.dir) / name).string();
}

void Exporter::run_start(const RunSetup& setup, const Bins& bins) {
  state_ = std::make_unique<State>();
  State& s = *state_;
  s.setup.emplace(setup);
  s.c.meta = run_fields(setup.head, setup.extprb, setup.scale, setup.deck);
  s.c.meta.emplace_back("longitude", longitude_convention(options_.west_positive));
  for (std::int32_t j = 1; j <= setup.exptim.nexp; ++j) s.c.iexp.push_back(setup.exptim.iexp(j));
  s.c.levels = curve_levels(setup.boxlev, setup.nbox);
  s.c.level_names = level_names(setup.boxlev, s.c.levels);
  const std::int32_t nsites = setup.grid.nsite + setup.grid.npts;
  s.parts = std::make_unique<Contributions>(options_.dir, nsites);
  s.curves = std::make_unique<NewFile>(file("curves.csv"), "export file");
  write_curves_header(s.curves->out(), s.c);
  sum_bins(bins, nsites, s.last);
  if (setup.carried > 0) s.parts->add(0, "previous runs", s.last);
  if (gis_) gis_->run_start(setup, bins);
}

void Exporter::source_done(const SourceHeader& header, const Bins& bins) {
  State& s = *state_;
  ++s.sources;
  std::vector<float> change;
  sum_bins(bins, s.setup->grid.nsite + s.setup->grid.npts, change);
  for (std::size_t i = 0; i < change.size(); ++i) {
    const float now = change[i];
    change[i] = now - s.last[i];
    s.last[i] = now;
  }
  s.parts->add(s.sources, trimmed(header.aname), change);
  if (gis_) gis_->source_done(header, bins);
  if (header.iprint >= 0) {
    block_done();
    s.block = Block{s.block.number + 1, s.sources, trimmed(header.aname), {}};
  }
}

void Exporter::site_reported(std::int32_t isite, float lon, float lat, const OutWork& w) {
  State& s = *state_;
  std::vector<float> exc;
  const std::int32_t nbscl = s.setup->nbox.nbscl;
  // Above nbscl the report's zero-variability columns are 0: no bin lies there.
  for (const std::int32_t k : s.c.levels) exc.push_back(k <= nbscl ? w.qexc(k) : 0.0f);
  for (const std::int32_t k : s.c.levels) exc.push_back(w.vexc(k));
  write_curve_row(s.curves->out(), s.block, isite, lon, lat, exc);
  BlockSite b{isite, lon, lat, {}};
  const std::int32_t nexp = s.setup->exptim.nexp;
  for (std::int32_t j = 1; j <= nexp; ++j) b.gm.push_back(w.gmq(j));
  for (std::int32_t j = 1; j <= nexp; ++j) b.gm.push_back(w.gmv(j));
  s.block.sites.push_back(std::move(b));
  if (gis_) gis_->site_reported(isite, lon, lat, w);
}

void Exporter::write_maps(const Block& b, const std::string& stem) {
  State& s = *state_;
  MapTable t = block_map(s.c, b);
  auto csv = std::make_unique<NewFile>(file(stem + ".csv"), "export file");
  write_map_csv(csv->out(), t);
  csv->close();
  s.whole.push_back(std::move(csv));
  auto geojson = std::make_unique<NewFile>(file(stem + ".geojson"), "export file");
  if (options_.west_positive) {
    for (MapRow& r : t.rows) r.lon = -r.lon;  // GeoJSON counts longitude east
  }
  write_map_geojson(geojson->out(), t);
  geojson->close();
  s.whole.push_back(std::move(geojson));
}

void Exporter::block_done() {
  const Block& b = state_->block;
  if (options_.all_blocks && b.number > 0) write_maps(b, "map_block" + std::to_string(b.number));
}

void Exporter::run_end(const Bins& bins) {
  State& s = *state_;
  const RunSetup& r = *s.setup;
  block_done();
  s.curves->close();
  s.whole.push_back(std::move(s.curves));
  write_maps(s.block, "map");  // a run without reports has an empty map, block 0
  const std::vector<Site> sites = reported_sites(r.grid, r.roteqr, r.sincos);
  const FinalHazard f{bins, sites, r.extprb, r.exptim, r.scale, r.boxlev, r.nbox};
  auto sources = std::make_unique<NewFile>(file("sources.csv"), "export file");
  write_sources(sources->out(), s.c, *s.parts, f);
  sources->close();
  s.whole.push_back(std::move(sources));
  if (gis_) gis_->run_end(bins);
}

void Exporter::commit() {
  for (const auto& f : state_->whole) f->commit();
  if (gis_) gis_->commit();
  state_ = std::make_unique<State>();
}

}  // namespace hazbox
