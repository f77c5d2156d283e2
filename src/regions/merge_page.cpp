// report.html of a merged region: the merged files' numbers, the split deck's head and sources.
#include "merge_page.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>

#include "collect.h"
#include "csv_lines.h"
#include "paths.h"
#include "quoting.h"

namespace hazbox::regions {

namespace {

namespace fs = std::filesystem;

// A merged file's data rows, each split into its fields.
struct Csv {
  std::string text;
  std::string meta;
  std::vector<std::string_view> header;
  std::vector<std::vector<std::string_view>> rows;
};

void read_csv(const fs::path& p, Csv& c) {
  c.text = file_text(p.string());
  const std::vector<std::string_view> lines = lines_of(c.text);
  Spans spans;
  const auto split = [&](std::string_view l) {
    fields(l, spans);
    std::vector<std::string_view> f;
    for (const auto& [begin, end] : spans) f.push_back(l.substr(begin, end - begin));
    return f;
  };
  if (lines.size() < 2) return;
  c.meta = lines[0];
  c.header = split(lines[1]);
  for (std::size_t n = 2; n < lines.size(); ++n) c.rows.push_back(split(lines[n]));
}

// A number of the files: the shortest decimal of a single-precision value, which reads back
// as that value; an empty field (no share) is NaN.
float value(std::string_view s) {
  float v = std::nanf("");
  if (!s.empty()) std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

std::int32_t integer(std::string_view s) {
  std::int32_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// The block a map file shows: "block=N" of its metadata line.
std::int32_t map_block(const std::string& meta) {
  const std::size_t at = meta.rfind(", block=");
  return at == std::string::npos ? 0 : integer(std::string_view(meta).substr(at + 8));
}

void map_and_curves(const fs::path& dir, exporting::ReportPage& p,
                    std::map<std::int32_t, std::size_t>& at,
                    std::vector<exporting::PageSite>& sites) {
  Csv map;
  read_csv(dir / "map.csv", map);
  const std::int32_t block = map_block(map.meta);
  exporting::PageBlock b{block, "", {}};
  for (const auto& f : map.rows) {
    const std::int32_t s = integer(f[0]);
    at[s] = sites.size();
    sites.push_back({s, value(f[1]), value(f[2])});
    for (std::size_t k = 3; k < f.size(); ++k) b.values.push_back(value(f[k]));
  }
  Csv curves;
  read_csv(dir / "curves.csv", curves);
  const std::size_t ncurve = curves.header.size() > 6 ? curves.header.size() - 6 : 0;
  p.curves.assign(sites.size() * ncurve, 0.0f);
  for (const auto& f : curves.rows) {
    const auto site = at.find(integer(f[3]));
    if (integer(f[0]) != block || site == at.end()) continue;
    b.name = std::string(f[2]);
    for (std::size_t k = 0; k < ncurve; ++k) p.curves[site->second * ncurve + k] = value(f[6 + k]);
  }
  if (!sites.empty()) p.blocks.push_back(std::move(b));
}

// Each site's sources of the largest shares, from sources.csv: for each exposure time and
// side its gm, rate and share columns.
void shares(const fs::path& dir, const std::map<std::int32_t, std::size_t>& at, std::size_t cols,
            exporting::ReportPage& p) {
  Csv csv;
  read_csv(dir / "sources.csv", csv);
  std::vector<std::vector<float>> by_site(at.size());
  for (const auto& f : csv.rows) {
    const auto site = at.find(integer(f[0]));
    if (site == at.end() || f.size() < 5 + 3 * cols) continue;
    if (site->second == 0) {
      p.share_ids.push_back(integer(f[3]));
      p.share_names.push_back(csv_unquoted(f[4]));
    }
    for (std::size_t m = 0; m < cols; ++m) by_site[site->second].push_back(value(f[5 + 3 * m + 2]));
  }
  const std::size_t parts = p.share_ids.size();
  exporting::PartShares kept;
  for (const std::vector<float>& s : by_site) {
    if (s.size() != parts * cols) {  // a file that does not hold every site alike
      p.share_ids.clear();
      p.share_names.clear();
      return;
    }
    exporting::keep_largest(s, {}, parts, cols, kept);
  }
  p.share_which = std::move(kept.which);
  p.shares = std::move(kept.shares);
}

// The warnings of the windows' runs, each once, in the order first given.
std::vector<std::string> warnings(const Manifest& m, const fs::path& out) {
  std::vector<std::string> all;
  std::set<std::string> seen;
  for (const ManifestWindow& w : m.windows) {
    const std::string text = file_text((out / w.name / "stderr.txt").string());
    for (const std::string_view l : lines_of(text)) {
      if (l.rfind("warning: ", 0) != 0) continue;
      const std::string t(l.substr(9));
      if (seen.insert(t).second) all.push_back(w.name + ": " + t);
    }
  }
  return all;
}

// The windows' CPU and wall times, from their pages ("cpu 0.12 s, wall 0.05 s"), and the
// merge's own.
std::string times(const Manifest& m, const fs::path& out, double merge_wall) {
  const std::string open = "<span id=\"run-times\">cpu ";
  double cpu = 0.0, wall = 0.0;
  std::size_t found = 0;
  for (const ManifestWindow& w : m.windows) {
    const std::string page = file_text((out / w.name / "report.html").string());
    const std::size_t at = page.find(open);
    if (at == std::string::npos) continue;
    double c = 0.0, t = 0.0;
    if (std::sscanf(page.c_str() + at + open.size(), "%lf s, wall %lf s</span>", &c, &t) != 2) {
      continue;
    }
    cpu += c;
    wall += t;
    ++found;
  }
  char b[160];
  std::snprintf(b, sizeof b,
                "%zu of %zu windows: cpu %.2f s, wall %.2f s in all; merge: wall %.2f s", found,
                m.windows.size(), cpu, wall, merge_wall);
  return b;
}

}  // namespace

exporting::ReportPage region_page(const RegionPage& r) {
  exporting::ReportPage p;
  std::vector<exporting::PageSource> sources;
  const DeckHead head = read_head(r.m.deck, &sources);
  const RunModel& m = *head.model;
  exporting::page_summary(m, r.m.deck, p);
  p.deck_sha256 = r.m.deck_sha256;
  p.sources = std::move(sources);
  p.maps = exporting::exposure_names(p.iexp, "gm_");
  for (const std::int32_t k : exporting::curve_levels(m.boxlev, m.nbox)) {
    p.levels.push_back(m.boxlev.box(k));
  }
  std::map<std::int32_t, std::size_t> at;
  std::vector<exporting::PageSite> sites;
  map_and_curves(r.merged, p, at, sites);
  if (sites.empty() || p.curves.size() != sites.size() * 2 * p.levels.size()) {
    p.blocks.clear();
    p.curves.clear();
    exporting::page_sites(m.grid, m.roteqr, {}, p);
  } else {
    exporting::page_sites(m.grid, m.roteqr, sites, p);
    p.sdmin.assign(sites.size(), std::nanf(""));  // the files do not hold it
    shares(r.merged, at, p.maps.size(), p);
  }
  p.warnings = warnings(r.m, r.out);
  p.run_times = times(r.m, r.out, r.merge_wall);
  return p;
}

}  // namespace hazbox::regions
