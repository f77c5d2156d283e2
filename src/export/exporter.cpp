#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "collect.h"
#include "export.h"
#include "new_file.h"
#include "site_order.h"
#include "stop.h"

namespace hazbox {

using namespace exporting;

struct Exporter::State {
  Collected c;
  const RunModel* model = nullptr;  // from run_start to run_end
  std::vector<float> last;          // esite + eold after the previous source
  std::int32_t sources = 0;
  std::unique_ptr<Contributions> parts;
  std::unique_ptr<NewFile> curves;              // written a block at a time
  Block block;                                  // the report block being written, or the last one
  bool final = false;                           // block holds the results after the last source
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

// Each reported site's result from the bins (esite + eold) after the last source.
std::vector<SiteResult> final_results(const RunModel& m, const Bins& bins) {
  const SiteOrder order(m.grid, m.roteqr, m.sincos);
  std::vector<SiteResult> results(static_cast<std::size_t>(order.size()));
  SpreadShares shares;
  Ebox ebox{"ebox"};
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

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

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
  for (const char* name : {"curves.csv", "map.csv", "map.geojson", "sources.csv"}) {
    names.push_back((std::filesystem::path(options.dir) / name).string());
  }
  for (std::size_t i = 0, n = names.size(); i < n; ++i)
    names.push_back(NewFile::temp_name(names[i]));
  return names;
}

Exporter::Exporter(ExportOptions options)
    : options_(std::move(options)), state_(std::make_unique<State>()) {}

Exporter::~Exporter() = default;

std::string Exporter::file(const std::string& name) const {
  return (std::filesystem::path(options_.dir) / name).string();
}

void Exporter::run_start(const RunModel& model, std::int32_t carried, const std::string& deck,
                         const Bins& bins) {
  state_ = std::make_unique<State>();
  State& s = *state_;
  s.model = &model;
  s.c.meta = run_fields(model.head, model.extprb, model.scale, deck);
  for (std::int32_t j = 1; j <= model.exptim.nexp; ++j) s.c.iexp.push_back(model.exptim.iexp(j));
  s.c.levels = curve_levels(model.boxlev, model.nbox);
  s.c.level_names = level_names(model.boxlev, s.c.levels);
  const std::int32_t nsites = model.grid.nsite + model.grid.npts;
  s.parts = std::make_unique<Contributions>(options_.dir, nsites);
  s.curves = std::make_unique<NewFile>(file("curves.csv"), "export file");
  write_curves_header(s.curves->out(), s.c);
  sum_bins(bins, nsites, s.last);
  if (carried > 0) s.parts->add(0, "previous runs", s.last);
}

void Exporter::source_done(const SourceHeader& header, const Bins& bins) {
  State& s = *state_;
  ++s.sources;
  std::vector<float> change;
  sum_bins(bins, s.model->grid.nsite + s.model->grid.npts, change);
  for (std::size_t i = 0; i < change.size(); ++i) {
    const float now = change[i];
    change[i] = now - s.last[i];
    s.last[i] = now;
  }
  s.parts->add(s.sources, trimmed(header.aname), change);
  s.final = false;
  if (header.iprint >= 0) {
    block_done();
    s.block = Block{s.block.number + 1, s.sources, trimmed(header.aname), {}};
  }
}

void Exporter::block_reported(std::vector<SiteResult> sites) {
  State& s = *state_;
  s.block.sites = std::move(sites);
  for (const SiteResult& site : s.block.sites) {
    write_curve_row(s.curves->out(), s.c, s.block, site, s.model->nbox.nbscl);
  }
  s.final = true;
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
  const RunModel& m = *s.model;
  block_done();
  s.curves->close();
  s.whole.push_back(std::move(s.curves));
  write_maps(s.block, "map");  // a run without reports has an empty map, block 0
  // The last report, when no source came after it, is the final hazard; else it is worked out.
  const std::vector<SiteResult> worked =
      s.final ? std::vector<SiteResult>{} : final_results(m, bins);
  auto sources = std::make_unique<NewFile>(file("sources.csv"), "export file");
  write_sources(sources->out(), s.c, *s.parts, s.final ? s.block.sites : worked, m);
  sources->close();
  s.whole.push_back(std::move(sources));
}

void Exporter::commit() {
  for (const auto& f : state_->whole) f->commit();
  state_ = std::make_unique<State>();
}

}  // namespace hazbox
