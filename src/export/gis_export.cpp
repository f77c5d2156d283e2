/*
 * Gathers what the raster and cell files need while the run goes on, and writes them at its end.
 * run_start copies the run's settings, source_done opens a new block and block_reported fills it,
 * so the files show the last block alone. run_end builds the grid and writes the files that were
 * asked for; commit then finishes them. The model is held by pointer and must stay alive through
 * run_end.
 */
#include "gis_export.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "sha256.h"
#include "tables.h"

namespace hazbox::exporting {

namespace {

// The deck's checksum, empty where it cannot be read again: a deck that went away, or one read
// from a pipe, which opening again would wait on.
std::string deck_sha256(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return in.bad() ? std::string() : sha256_hex(bytes);
}

}  // namespace

void GisExport::run_start(const RunModel& model, const RunFiles& files) {
  model_ = &model;
  // Starts from an empty input, since the lists below are appended to and block must count from 0
  // again.
  in_ = GisInput{};
  in_.title = model.head.title;
  in_.deck = files.deck;
  in_.deck_sha256 = deck_sha256(files.deck);
  in_.atname = model.atten.atname;
  in_.prob = model.extprb.prob;
  in_.sigma = model.scale.sigma;
  in_.scale = model.scale.scale;
  for (std::int32_t j = 1; j <= model.exptim.nexp; ++j) in_.iexp.push_back(model.exptim.iexp(j));
  in_.gm_names = exposure_names(in_.iexp, "gm_");
  levels_ = curve_levels(model.boxlev, model.nbox);
  for (const std::int32_t k : levels_) in_.levels.push_back(model.boxlev.box(k));
  in_.roteqr = &model.roteqr;
  in_.nsite = model.grid.nsite;
  for (std::int32_t n = 1; n <= model.grid.npts; ++n) {
    in_.line_lon.push_back(model.grid.plon(n));
    in_.line_lat.push_back(model.grid.plat(n));
  }
  in_.west_positive = options_.west_positive;
  files_.clear();
}

// A negative iprint brings no report, so the sites already held stay. Otherwise they are cleared
// before block_reported appends the new ones.
void GisExport::source_done(const SourceHeader& header) {
  if (header.iprint < 0) return;
  ++in_.block;
  in_.sites.clear();
}

void GisExport::block_reported(const std::vector<SiteResult>& sites) {
  for (const SiteResult& r : sites) {
    const SiteCurve& c = r.curve;
    GisSite s{r.isite, r.lon, r.lat, {}, {}, {}};
    // All values without variability come first, then all those with it: for three exposure times,
    // gm[0] to gm[2] and then gm[3] to gm[5].
    for (std::int32_t j = 1; j <= model_->exptim.nexp; ++j) s.gm.push_back(c.gmq(j));
    for (std::int32_t j = 1; j <= model_->exptim.nexp; ++j) s.gm.push_back(c.gmv(j));
    // Above nbscl the report's zero-variability columns are 0: no bin lies there.
    for (const std::int32_t k : levels_) {
      s.exc.push_back(k <= model_->nbox.nbscl ? c.excq(k) : 0.0f);
      s.vexc.push_back(c.excv(k));
    }
    in_.sites.push_back(std::move(s));
  }
}

void GisExport::run_end() {
  const RunModel& r = *model_;
  in_.grid = gis_grid(r.grid, r.roteqr, r.sincos, options_.west_positive);
  const std::filesystem::path dir(options_.dir);
  if (options_.netcdf) {
    auto f = std::make_unique<NewFile>((dir / "hazard.nc").string(), "export file");
    f->out() << netcdf_file(in_);
    f->close();
    files_.push_back(std::move(f));
  }
  if (options_.cells) {
    auto f = std::make_unique<NewFile>((dir / "cells.geojson").string(), "export file");
    write_cells(f->out(), in_);
    f->close();
    files_.push_back(std::move(f));
  }
}

void GisExport::commit() {
  for (const auto& f : files_) f->commit();
  files_.clear();
}

}  // namespace hazbox::exporting
