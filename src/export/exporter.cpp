/*
 * Collects a run's hazard results as they come and turns them into export files. The caller drives
 * it in order: run_start, then source_done after each source, block_reported when that source
 * prints a report, then run_end and commit. Each source's own share is found by differencing the
 * bin totals before and after it, so the totals kept in State must be updated at every source. The
 * tables are written and closed along the way, but they wait in one list until commit adds the
 * report page and renames them all. The optional GIS and disaggregation parts are fed from the
 * same calls.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "collect.h"
#include "deagg.h"
#include "export.h"
#include "extras.h"
#include "frame.h"
#include "gis_export.h"
#include "new_file.h"
#include "site_order.h"
#include "stop.h"

namespace hazbox {

using namespace exporting;

// Everything that belongs to one run. run_start and commit replace the whole object, so a field
// added here needs no reset of its own. The model is borrowed, not owned: commit still reads it
// through write_page, so it must outlive run_end.
struct Exporter::State {
  Collected c;
  const RunModel* model = nullptr;  // from run_start to commit
  RunFiles files;                   // the deck's and the report's names, the carried count
  std::vector<float> last;          // esite + eold after the previous source
  std::int32_t sources = 0;
  std::unique_ptr<Contributions> parts;
  std::unique_ptr<NewFile> curves;              // written a block at a time
  Block block;                                  // the report block being written, or the last one
  bool final = false;                           // block holds the results after the last source
  std::vector<std::unique_ptr<NewFile>> whole;  // written out, renamed by commit
  std::vector<SourceShape> shapes;              // for sources.geojson
  // For the report page: the sources, the levels of the blocks before the last one, the iprint
  // of the last one, and what the disaggregation gave.
  std::vector<PageSource> page_sources;
  std::vector<PageBlock> earlier;
  // Stays -1 until a source asks for a report, which keeps write_page from looking for site blocks
  // in a run that has none.
  std::int32_t iprint = -1;
  PartShares parts_page;
  std::vector<PageDeagg> deagg_page;
};

namespace {

// Flattens the 1-based bins into one array, site by site: bin k of site s lands at (s - 1) * kBins
// + (k - 1), so bin 1 of site 2 is at index kBins. Every element is overwritten, so a vector that
// already holds values can be passed again.
void sum_bins(const Bins& bins, std::int32_t nsites, std::vector<float>& out) {
  out.resize(static_cast<std::size_t>(nsites) * kBins);
  for (std::int32_t s = 1; s <= nsites; ++s) {
    for (std::int32_t k = 1; k <= kBins; ++k) {
      out[static_cast<std::size_t>(s - 1) * kBins + static_cast<std::size_t>(k - 1)] =
          bins.esite(k, s) + bins.eold(k, s);
    }
  }
}

// Each reported site's result from the bins (esite + eold) after the last source.
std::vector<SiteResult> final_results(const RunModel& m, const Bins& bins) {
  const SiteOrder order(m.grid, m.roteqr, m.sincos);
  std::vector<SiteResult> results(static_cast<std::size_t>(order.size()));
  SpreadShares shares;
  Ebox ebox{"ebox"};
  // Here n is the place in the report order while p.isite is the site's number in the bins; the
  // two may differ, so the bins are read by isite and the results stored by n.
  for (std::int32_t n = 0; n < order.size(); ++n) {
    const PlacedSite p = order.at(n);
    SiteResult& site = results[static_cast<std::size_t>(n)];
    site.isite = p.isite;
    site.lon = p.lon;
    site.lat = p.lat;
    site.sdist = bins.sdmin(p.isite);
    for (std::int32_t k = 1; k <= kBins; ++k) {
      ebox(k) = bins.esite(k, p.isite) + bins.eold(k, p.isite);
    }
    site_curve(ebox, m.scale.sigma, m, shares, site.curve);
  }
  return results;
}

// The sites' blocks of the report file; none when it is not a file that can be read again
// (a terminal, a pipe or a device).
std::vector<std::string> site_blocks_of(const std::string& path, std::size_t sites) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  return in ? site_blocks(in, sites) : std::vector<std::string>{};
}

// Drops trailing blanks only; a name that is all blanks becomes empty.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

void prepare_export_dir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // The error code alone is not relied on: the directory test also catches a path that exists as
  // something else, and the message then falls back to its own wording because ec holds no error.
  if (ec || !std::filesystem::is_directory(dir)) {
    throw FileError("file error: cannot make the export folder '" + dir +
                    "': " + (ec ? ec.message() : "a file of that name is in the way"));
  }
  // The first file the run writes there, made and removed at once.
  const std::string probe =
      NewFile::temp_name((std::filesystem::path(dir) / "curves.csv").string());
  ::unlink(probe.c_str());
  // O_EXCL refuses a name that already exists, which is why a leftover probe is unlinked first.
  // O_NOFOLLOW keeps the open from going through a symbolic link.
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    throw FileError("file error: cannot write into the export folder '" + dir +
                    "': " + std::strerror(errno));
  }
  ::close(fd);
  ::unlink(probe.c_str());
}

// Returns the final names first and then the temporary name of each, in the same order. With
// deagg, netcdf and cells all set that is 11 files and so 22 names.
std::vector<std::string> export_files(const ExportOptions& options) {
  std::vector<std::string> names;
  std::vector<const char*> files = {"curves.csv",  "map.csv",           "map.geojson",
                                    "sources.csv", "source_curves.csv", "sources.geojson",
                                    "report.html"};
  if (!options.deagg.empty()) {
    files.push_back("deagg.csv");
    files.push_back("deagg_summary.csv");
  }
  if (options.netcdf) files.push_back("hazard.nc");
  if (options.cells) files.push_back("cells.geojson");
  for (const char* name : files)
    names.push_back((std::filesystem::path(options.dir) / name).string());
  // The count is taken before the loop because the body appends to names; testing names.size()
  // each time would never end.
  for (std::size_t i = 0, n = names.size(); i < n; ++i)
    names.push_back(NewFile::temp_name(names[i]));
  return names;
}

// The CPU and wall clocks start here, so the times on the report page count from construction, not
// from run_start.
Exporter::Exporter(ExportOptions options)
    : options_(std::move(options)),
      state_(std::make_unique<State>()),
      cpu0_(std::clock()),
      wall0_(std::chrono::steady_clock::now()) {
  if (options_.netcdf || options_.cells) {
    gis_ = std::make_unique<GisExport>(
        GisOptions{options_.dir, options_.netcdf, options_.cells, options_.west_positive});
  }
  if (!options_.deagg.empty()) deagg_ = std::make_unique<Deagg>(options_.deagg);
}

// Null when no disaggregation was asked for, so the caller has to test it.
LevelPass* Exporter::level_pass() { return deagg_ ? &deagg_->pass() : nullptr; }

// Defined here because unique_ptr needs the complete State to delete it.
Exporter::~Exporter() = default;

std::string Exporter::file(const std::string& name) const {
  return (std::filesystem::path(options_.dir) / name).string();
}

void Exporter::run_start(const RunModel& model, const RunFiles& files, const Bins& bins) {
  state_ = std::make_unique<State>();
  State& s = *state_;
  s.model = &model;
  s.files = files;
  s.c.meta = run_fields(model.head, model.extprb, model.scale, files.deck);
  for (auto& f : result_fields(model.atten.atname, options_.units, model.exptim, model.extprb))
    s.c.meta.push_back(std::move(f));
  // Added after the other run fields, since write_maps searches the map's metadata for ",
  // longitude=" and inserts the frame fields in front of it.
  s.c.meta.emplace_back("longitude", longitude_convention(options_.west_positive));
  for (std::int32_t j = 1; j <= model.exptim.nexp; ++j) s.c.iexp.push_back(model.exptim.iexp(j));
  s.c.levels = curve_levels(model.boxlev, model.nbox);
  s.c.level_names = level_names(model.boxlev, s.c.levels);
  const std::int32_t nsites = model.grid.nsite + model.grid.npts;
  s.parts = std::make_unique<Contributions>(options_.dir, nsites);
  s.curves = std::make_unique<NewFile>(file("curves.csv"), "export file");
  write_curves_header(s.curves->out(), s.c);
  // The baseline for the first source's difference. It is taken even when nothing is carried over,
  // because source_done subtracts it element by element and needs it at full size.
  sum_bins(bins, nsites, s.last);
  if (files.carried > 0) s.parts->add(0, "previous runs", s.last);
  if (deagg_) {
    deagg_->check_sites(model.grid, model.roteqr, model.sincos);
    if (files.carried > 0) deagg_->carried(s.last);
  }
  if (gis_) gis_->run_start(model, files);
}

void Exporter::source_done(const Source& src, const Bins& bins) {
  State& s = *state_;
  const SourceHeader& header = src.header;
  s.page_sources.push_back(page_source(src, s.model->roteqr));
  // Counted up before its first use as a number, so sources run from 1 and 0 stays free for the
  // previous runs.
  ++s.sources;
  s.shapes.push_back(source_shape(src, s.sources, s.model->roteqr));
  std::vector<float> change;
  sum_bins(bins, s.model->grid.nsite + s.model->grid.npts, change);
  // The bins accumulate over sources, so the source's share is the new total less the old one. A
  // bin going from 0.25 to 0.75 gives a change of 0.5, and 0.75 becomes the baseline for the next
  // source.
  for (std::size_t i = 0; i < change.size(); ++i) {
    const float now = change[i];
    change[i] = now - s.last[i];
    s.last[i] = now;
  }
  s.parts->add(s.sources, trimmed(header.aname), change);
  if (deagg_) {
    const Grid& g = s.model->grid;
    const bool smoothed = src.ifault != 1 && header.icode == 98 && header.sigs != 0.0f;
    deagg_->source_done(src, s.sources, smoothed ? g.nsite : 0, change);
  }
  // The bins now hold more than the last report showed. If no block_reported follows, run_end has
  // to work out the final results from the bins.
  s.final = false;
  if (gis_) gis_->source_done(header);
  // A report follows this source. The previous block must have its maps written and its page data
  // saved before s.block is replaced; the new block's sites stay empty until block_reported.
  if (header.iprint >= 0) {
    block_done();
    if (s.block.number > 0) s.earlier.push_back(page_block(s.c, s.block));
    // Trimming after the push leaves at most kPageBlocks - 1 earlier blocks, which leaves room for
    // the current one. With a limit of 4, the fourth push drops the oldest and three remain.
    if (s.earlier.size() >= kPageBlocks) s.earlier.erase(s.earlier.begin());
    s.block = Block{s.block.number + 1, s.sources, trimmed(header.aname), {}};
    s.iprint = header.iprint;
  }
}

void Exporter::block_reported(std::vector<SiteResult> sites) {
  State& s = *state_;
  // Must come before the move below, which takes the sites away.
  if (gis_) gis_->block_reported(sites);
  s.block.sites = std::move(sites);
  for (const SiteResult& site : s.block.sites) {
    write_curve_row(s.curves->out(), s.c, s.block, site, s.model->nbox.nbscl);
  }
  s.final = true;
}

void Exporter::write_maps(const Block& b, const std::string& stem) {
  State& s = *state_;
  MapTable t = block_map(s.c, b);
  const RunModel& m = *s.model;
  add_map_columns(t, b.sites, options_.return_periods, options_.levels, m);
  // Before the longitude convention and block=N, which end the line.
  t.meta.insert(t.meta.rfind(", longitude="), frame_fields(m.grid, m.roteqr));
  auto csv = std::make_unique<NewFile>(file(stem + ".csv"), "export file");
  write_map_csv(csv->out(), t);
  csv->close();
  s.whole.push_back(std::move(csv));
  auto geojson = std::make_unique<NewFile>(file(stem + ".geojson"), "export file");
  // The flip changes the table itself, so the CSV, which keeps the deck's longitudes, has to be
  // written before it. A west-positive 120 becomes -120.
  if (options_.west_positive) {
    for (MapRow& r : t.rows) r.lon = -r.lon;  // GeoJSON counts longitude east
  }
  write_map_geojson(geojson->out(), t);
  geojson->close();
  s.whole.push_back(std::move(geojson));
}

// Number 0 means that no report has begun, so there is nothing to write. run_end calls this too,
// which gives the last block a numbered map as well as the plain one.
void Exporter::block_done() {
  const Block& b = state_->block;
  if (options_.all_blocks && b.number > 0) write_maps(b, "map_block" + std::to_string(b.number));
}

void Exporter::run_end(const Bins& bins) {
  State& s = *state_;
  const RunModel& m = *s.model;
  block_done();
  s.curves->close();
  // Leaves s.curves null, so no block can be reported after this and run_end can run once per
  // run_start.
  s.whole.push_back(std::move(s.curves));
  write_maps(s.block, "map");  // a run without reports has an empty map, block 0
  // The last report, when no source came after it, is the final hazard; else it is worked out.
  const std::vector<SiteResult> worked =
      s.final ? std::vector<SiteResult>{} : final_results(m, bins);
  auto sources = std::make_unique<NewFile>(file("sources.csv"), "export file");
  // Refers to one of two vectors that both last to the end of this function. The source tables and
  // the disaggregation share these totals.
  const std::vector<SiteResult>& totals = s.final ? s.block.sites : worked;
  write_sources(sources->out(), s.c, *s.parts, totals, m, &s.parts_page);
  sources->close();
  s.whole.push_back(std::move(sources));
  auto source_curves = std::make_unique<NewFile>(file("source_curves.csv"), "export file");
  write_source_curves(source_curves->out(), s.c, *s.parts, totals, m);
  source_curves->close();
  s.whole.push_back(std::move(source_curves));
  auto shapes = std::make_unique<NewFile>(file("sources.geojson"), "export file");
  write_source_shapes(shapes->out(), s.shapes, options_.west_positive);
  shapes->close();
  s.whole.push_back(std::move(shapes));
  if (deagg_) {
    auto deagg = std::make_unique<NewFile>(file("deagg.csv"), "export file");
    auto summary = std::make_unique<NewFile>(file("deagg_summary.csv"), "export file");
    write_deagg(deagg->out(), summary->out(), s.c, *deagg_, totals, m, &s.deagg_page);
    deagg->close();
    summary->close();
    s.whole.push_back(std::move(deagg));
    s.whole.push_back(std::move(summary));
  }
  if (gis_) gis_->run_end();
}

// After the report has been written out: report.html takes each site's block of it.
void Exporter::write_page() {
  State& s = *state_;
  ReportPage page =
      run_page({*s.model, s.files, s.c, s.page_sources, s.earlier, s.block, s.parts_page});
  // The report's text is looked up only for these iprint values; otherwise page.text is left as
  // run_page made it.
  if (s.iprint >= 0 && s.iprint <= 2) {
    page.text = site_blocks_of(s.files.report, s.block.sites.size());
  }
  page.breaks = options_.map_breaks;
  page.deagg = std::move(s.deagg_page);
  if (options_.warnings != nullptr) page.warnings = *options_.warnings;
  const double cpu = static_cast<double>(std::clock() - cpu0_) / CLOCKS_PER_SEC;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0_).count();
  // Taken before the page is written, so the page's own writing and the renames are not counted.
  page.run_times = run_times_text(cpu, wall);
  auto html = std::make_unique<NewFile>(file("report.html"), "export file");
  write_report_page(html->out(), page);
  html->close();
  s.whole.push_back(std::move(html));
}

// The page is written first so that it joins the list, and so that an exception while making it
// leaves every export file unrenamed. The fresh State then drops the model pointer and the
// finished files.
void Exporter::commit() {
  write_page();
  for (const auto& f : state_->whole) f->commit();
  if (gis_) gis_->commit();
  state_ = std::make_unique<State>();
}

}  // namespace hazbox
