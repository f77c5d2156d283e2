#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <utility>

#include "collect.h"
#include "export.h"
#include "frame.h"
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
  // For the report page: the sources, the blocks before the last one (without their curves),
  // and what the disaggregation gave.
  std::vector<PageSource> page_sources;
  std::vector<Block> blocks;
  PartShares parts_page;
  std::vector<Site> sites;
  const Bins* bins = nullptr;  // the final hazard, from run_end on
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

std::string slurp_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in.good() && !in.eof()) throw FileError("file error: cannot read the report '" + path + "'");
  return text.str();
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
  for (const char* name : {"curves.csv", "map.csv", "map.geojson", "sources.csv", "report.html"}) {
    names.push_back((std::filesystem::path(options.dir) / name).string());
  }
  for (std::size_t i = 0, n = names.size(); i < n; ++i)
    names.push_back(NewFile::temp_name(names[i]));
  return names;
}

Exporter::Exporter(ExportOptions options)
    : options_(std::move(options)),
      state_(std::make_unique<State>()),
      cpu0_(std::clock()),
      wall0_(std::chrono::steady_clock::now()) {}

Exporter::~Exporter() = default;

std::string Exporter::file(const std::string& name) const {
  return (std::filesystem::path(options_.dir) / name).string();
}

void Exporter::run_start(const RunSetup& setup, const Bins& bins) {
  state_ = std::make_unique<State>();
  State& s = *state_;
  s.setup.emplace(setup);
  s.c.meta = run_fields(setup.head, setup.extprb, setup.scale, setup.deck);
  for (std::int32_t j = 1; j <= setup.exptim.nexp; ++j) s.c.iexp.push_back(setup.exptim.iexp(j));
  s.c.levels = curve_levels(setup.boxlev, setup.nbox);
  s.c.level_names = level_names(setup.boxlev, s.c.levels);
  const std::int32_t nsites = setup.grid.nsite + setup.grid.npts;
  s.parts = std::make_unique<Contributions>(options_.dir, nsites);
  s.curves = std::make_unique<NewFile>(file("curves.csv"), "export file");
  write_curves_header(s.curves->out(), s.c);
  sum_bins(bins, nsites, s.last);
  if (setup.carried > 0) s.parts->add(0, "previous runs", s.last);
}

void Exporter::source_done(const Source& src, const Bins& bins) {
  State& s = *state_;
  const SourceHeader& header = src.header;
  s.page_sources.push_back(page_source(src, s.setup->roteqr));
  ++s.sources;
  std::vector<float> change;
  sum_bins(bins, s.setup->grid.nsite + s.setup->grid.npts, change);
  for (std::size_t i = 0; i < change.size(); ++i) {
    const float now = change[i];
    change[i] = now - s.last[i];
    s.last[i] = now;
  }
  s.parts->add(s.sources, trimmed(header.aname), change);
  if (header.iprint >= 0) {
    block_done();
    const std::int32_t next = s.block.number + 1;
    if (next > 1) {
      s.block.exc = {};  // the page shows the curves of the last block only
      s.blocks.push_back(std::move(s.block));
    }
    s.block = Block{next, s.sources, trimmed(header.aname), {}, header.iprint, {}};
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
  s.block.exc.insert(s.block.exc.end(), exc.begin(), exc.end());
  BlockSite b{isite, lon, lat, {}};
  const std::int32_t nexp = s.setup->exptim.nexp;
  for (std::int32_t j = 1; j <= nexp; ++j) b.gm.push_back(w.gmq(j));
  for (std::int32_t j = 1; j <= nexp; ++j) b.gm.push_back(w.gmv(j));
  s.block.sites.push_back(std::move(b));
}

void Exporter::write_maps(const Block& b, const std::string& stem) {
  State& s = *state_;
  const MapTable t = block_map(s.c, b);
  auto csv = std::make_unique<NewFile>(file(stem + ".csv"), "export file");
  write_map_csv(csv->out(), t);
  csv->close();
  s.whole.push_back(std::move(csv));
  auto geojson = std::make_unique<NewFile>(file(stem + ".geojson"), "export file");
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
  s.sites = reported_sites(r.grid, r.roteqr, r.sincos);
  s.bins = &bins;
  const FinalHazard f{bins, s.sites, r.extprb, r.exptim, r.scale, r.boxlev, r.nbox};
  auto sources = std::make_unique<NewFile>(file("sources.csv"), "export file");
  write_sources(sources->out(), s.c, *s.parts, f, &s.parts_page);
  sources->close();
  s.whole.push_back(std::move(sources));
}

// After the report has been written out: report.html takes each site's block of it.
void Exporter::write_page() {
  State& s = *state_;
  std::vector<Block> blocks = std::move(s.blocks);
  blocks.push_back(std::move(s.block));
  ReportPage page =
      run_page({*s.setup, s.c, s.sites, *s.bins, s.page_sources, blocks, s.parts_page});
  if (blocks.back().iprint <= 2)
    page.text = site_blocks(slurp_text(s.setup->report), s.sites.size());
  page.breaks = options_.map_breaks;
  if (options_.warnings != nullptr) page.warnings = *options_.warnings;
  const double cpu = static_cast<double>(std::clock() - cpu0_) / CLOCKS_PER_SEC;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0_).count();
  page.run_times = run_times_text(cpu, wall);
  auto html = std::make_unique<NewFile>(file("report.html"), "export file");
  write_report_page(html->out(), page);
  html->close();
  s.whole.push_back(std::move(html));
}

void Exporter::commit() {
  write_page();
  for (const auto& f : state_->whole) f->commit();
  state_ = std::make_unique<State>();
}

}  // namespace hazbox
