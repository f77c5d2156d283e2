/*
 * Turns the merged tables' text back into numbers and writes hazard.nc, cells.geojson or both from
 * a single GisInput. Map rows and the curves of the last report block are joined by site number,
 * while the grid and settings come from the deck's model and the manifest. A field that does not
 * parse throws, which makes merge() drop its temporary folder and leave the old merge in place.
 */
#include <charconv>
#include <filesystem>
#include <map>

#include "gis.h"
#include "new_file.h"
#include "regions.h"
#include "tables.h"

namespace hazbox::regions {

namespace {

namespace fs = std::filesystem;

// The fields of a CSV row of the export (a quoted name may hold commas).
std::vector<std::string_view> split_row(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t begin = 0;
  bool quoted = false;
  for (std::size_t at = 0; at <= line.size(); ++at) {
    // A doubled quote inside a quoted name flips the state twice, so commas after it still count
    // as quoted. The quotes stay in the field, which is a view into the row.
    if (at < line.size() && line[at] == '"') quoted = !quoted;
    if (at == line.size() || (line[at] == ',' && !quoted)) {
      out.push_back(line.substr(begin, at - begin));
      begin = at + 1;
    }
  }
  return out;
}

// A number as the export writes it: the shortest decimal of a single-precision value.
float value(std::string_view text) {
  float v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // The number must fill the whole field: "1.5x" parses up to the x and is refused because the end
  // pointer stops short.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
    throw RegionError("merged tables: '" + std::string(text) + "' is not a number");
  }
  return v;
}

std::int32_t integer(std::string_view text) {
  std::int32_t v = 0;
  if (!parse_integer(text, v)) {
    throw RegionError("merged tables: '" + std::string(text) + "' is not a whole number");
  }
  return v;
}

// The sites of map.csv with their map values, then their curves from the last report block
// of curves.csv (block, source, name, site, lon, lat, exc..., exc_sigma...).
std::vector<exporting::GisSite> merged_sites(const MergedTables& t) {
  std::vector<exporting::GisSite> sites;
  // Holds positions in the vector, not pointers, since adding sites can move the elements.
  std::map<std::int32_t, std::size_t> at;
  for (const std::string_view row : t.map) {
    const std::vector<std::string_view> f = split_row(row);
    exporting::GisSite s{integer(f.at(0)), value(f.at(1)), value(f.at(2)), {}, {}, {}};
    for (std::size_t i = 3; i < f.size(); ++i) s.gm.push_back(value(f[i]));
    at[s.isite] = sites.size();
    sites.push_back(std::move(s));
  }
  std::int32_t last = 0;
  // The highest block number marks the last report, so this pass over the rows must finish before
  // any curve is taken.
  for (const std::string_view row : t.curves) last = std::max(last, integer(split_row(row).at(0)));
  for (const std::string_view row : t.curves) {
    const std::vector<std::string_view> f = split_row(row);
    if (integer(f.at(0)) != last) continue;
    const auto s = at.find(integer(f.at(3)));
    if (s == at.end()) continue;
    exporting::GisSite& site = sites[s->second];
    // Six leading fields are followed by two equal halves. A row of 26 fields gives n = 10: exc
    // from fields 6 to 15, exc_sigma from 16 to 25.
    const std::size_t n = (f.size() - 6) / 2;
    for (std::size_t i = 0; i < n; ++i) {
      site.exc.push_back(value(f[6 + i]));
      site.vexc.push_back(value(f[6 + n + i]));
    }
  }
  return sites;
}

// The block=N of a map's metadata line.
std::int32_t block_of(const std::string& meta) {
  // Searched from the end because the quoted title and deck may hold the same text. The 8 skips ",
  // block=", and a line without the field gives block 0.
  const std::size_t at = meta.rfind(", block=");
  return at == std::string::npos ? 0 : integer(std::string_view(meta).substr(at + 8));
}

}  // namespace

void write_region_gis(const std::string& dir, const Manifest& m, const DeckHead& head,
                      const MergedTables& t, const MergeOptions& options) {
  const RunModel& b = *head.model;
  exporting::GisInput in;
  in.title = head.model->head.title;
  in.deck = m.deck;
  in.deck_sha256 = m.deck_sha256;
  in.atname = head.atname;
  in.prob = b.extprb.prob;
  in.sigma = b.scale.sigma;
  in.scale = b.scale.scale;
  for (std::int32_t j = 1; j <= b.exptim.nexp; ++j) in.iexp.push_back(b.exptim.iexp(j));
  // The names are made from iexp, so the loop above has to fill it first.
  in.gm_names = exporting::exposure_names(in.iexp, "gm_");
  for (const std::int32_t k : exporting::curve_levels(b.boxlev, b.nbox))
    in.levels.push_back(b.boxlev.box(k));
  // Only a pointer is kept, so the model behind head must outlive the writing below.
  in.roteqr = &b.roteqr;
  in.west_positive = west_positive_meta(t.meta);
  auto sincos = std::make_unique<Sincos>();
  const Grid g = whole_grid(head, m.whole, *sincos);
  in.grid = exporting::gis_grid(g, b.roteqr, *sincos, in.west_positive);
  in.nsite = g.nsite;
  for (std::int32_t n = 1; n <= g.npts; ++n) {
    in.line_lon.push_back(g.plon(n));
    in.line_lat.push_back(g.plat(n));
  }
  in.sites = merged_sites(t);
  in.block = block_of(t.meta);
  if (options.netcdf) {
    NewFile f((fs::path(dir) / "hazard.nc").string(), "merged file");
    f.out() << exporting::netcdf_file(in);
    // Reached only once the content is written; an exception on the way skips the commit.
    f.commit();
  }
  if (options.cells) {
    NewFile f((fs::path(dir) / "cells.geojson").string(), "merged file");
    exporting::write_cells(f.out(), in);
    f.commit();
  }
}

}  // namespace hazbox::regions
