// An export folder as the comparison reads it: the metadata line, map.csv, the last block of
// curves.csv, the largest shares of sources.csv and the deck checksum of report.html.
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string_view>
#include <utility>

#include "compare.h"
#include "csv_lines.h"
#include "json.h"
#include "page_data.h"
#include "paths.h"
#include "quoting.h"

namespace hazbox::compare {

namespace {

namespace fs = std::filesystem;
using Fields = std::vector<std::string_view>;

// meta, header and rows are views into text, so text must not change or move once they are set.
// That is why read_csv fills a Csv of the caller's instead of returning one.
struct Csv {
  std::string text;
  std::string_view meta;
  Fields header;
  std::vector<Fields> rows;
};

// spans is working space, passed in so that one buffer serves all lines of a file.
Fields split(std::string_view line, regions::Spans& spans) {
  regions::fields(line, spans);
  Fields f;
  for (const auto& [begin, end] : spans) f.push_back(line.substr(begin, end - begin));
  return f;
}

// The file's metadata line, header and rows; CompareError when it is missing or has no
// metadata line and header.
void read_csv(const fs::path& p, Csv& c) {
  if (!fs::is_regular_file(p)) throw CompareError(p.string() + ": no such file");
  c.text = file_text(p.string());
  const std::vector<std::string_view> lines = regions::lines_of(c.text);
  if (lines.size() < 2 || !lines[0].starts_with("# hazbox ")) {
    throw CompareError(p.string() + ": not an export of hazbox (no metadata line and header)");
  }
  regions::Spans spans;
  c.meta = lines[0];
  c.header = split(lines[1], spans);
  for (std::size_t n = 2; n < lines.size(); ++n) {
    Fields f = split(lines[n], spans);
    // With each row as wide as the header, the readers below can index a row by any header column
    // without a further check.
    if (f.size() != c.header.size()) {
      throw CompareError(p.string() + ": line " + std::to_string(n + 1) + " has " +
                         std::to_string(f.size()) + " fields, the header " +
                         std::to_string(c.header.size()));
    }
    c.rows.push_back(std::move(f));
  }
}

// The fields key=value of a metadata line after "# hazbox VERSION"; a quoted value without its
// quotes, inner quotes undoubled and the bytes written \xNN as they were.
std::vector<std::pair<std::string, std::string>> meta_fields(std::string_view meta) {
  // A line `# hazbox VERSION, title="a, b", prob=0.1` gives title → a, b and prob → 0.1. The first
  // ", " ends the version, and each later search starts at or after the end of a value.
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t at = meta.find(", ");
  while (at != std::string_view::npos) {
    at += 2;
    const std::size_t eq = meta.find('=', at);
    if (eq == std::string_view::npos) break;
    std::string key(meta.substr(at, eq - at)), value;
    std::size_t i = eq + 1;
    if (i < meta.size() && meta[i] == '"') {
      for (++i; i < meta.size(); ++i) {
        // A quote ends the value unless another follows it; of such a pair the first is skipped
        // and the second kept.
        if (meta[i] == '"' && (i + 1 >= meta.size() || meta[i + 1] != '"')) break;
        if (meta[i] == '"') ++i;
        unsigned byte = 0;
        // Takes \xNN only when both digits are hexadecimal: \x41 adds the byte 0x41, and i moves
        // on by 3 here and 1 in the loop. Any other backslash is kept as it is.
        if (meta[i] == '\\' && i + 3 < meta.size() && meta[i + 1] == 'x' &&
            std::from_chars(meta.data() + i + 2, meta.data() + i + 4, byte, 16).ptr ==
                meta.data() + i + 4) {
          value += static_cast<char>(byte);
          i += 3;
          continue;
        }
        value += meta[i];
      }
      // Searching from the closing quote keeps a ", " inside the quotes from splitting the value.
      at = meta.find(", ", i);
    } else {
      at = meta.find(", ", i);
      value = std::string(meta.substr(i, at == std::string_view::npos ? at : at - i));
    }
    out.emplace_back(std::move(key), std::move(value));
  }
  return out;
}

// The whole field must be a number that fits: "12a", an empty field and 3000000000 are all
// refused.
std::int32_t integer(std::string_view s, const fs::path& p) {
  std::int32_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) {
    throw CompareError(p.string() + ": \"" + std::string(s) + "\" is not a site number");
  }
  return v;
}

// An empty field becomes an empty Value, which is kept apart from 0 because agrees treats the two
// differently.
Value value(std::string_view s, const fs::path& p) {
  if (s.empty()) return {};
  Value v{false, 0};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v.v);
  if (ec != std::errc() || end != s.data() + s.size()) {
    throw CompareError(p.string() + ": \"" + std::string(s) + "\" is not a number");
  }
  return v;
}

void read_meta(std::string_view meta, Export& e) {
  for (auto& [key, v] : meta_fields(meta)) {
    if (key == "title") e.title = v;
    if (key == "deck") e.deck = v;
    if (key == "prob") e.prob = v;
    if (key == "sigma") e.sigma = v;
    if (key == "scale") e.scale = v;
    if (key.starts_with("rp_") && key.ends_with("yr")) {
      // Drops "rp_" and "yr", five characters together: "rp_475yr" has 8, so 3 are taken from
      // position 3, "475".
      e.exposure.push_back(key.substr(3, key.size() - 5));
    }
  }
}

// Fills e.sites and, in at, the index of each site number, which read_curves needs to find the
// site a curve belongs to.
void read_map(const fs::path& dir, Export& e, std::map<std::int32_t, std::size_t>& at) {
  Csv map;
  const fs::path p = dir / "map.csv";
  read_csv(p, map);
  if (map.header.size() < 4 || map.header[0] != "site") {
    throw CompareError(p.string() + ": not a map (its header starts with no site column)");
  }
  read_meta(map.meta, e);
  for (std::size_t k = 3; k < map.header.size(); ++k) e.map_columns.emplace_back(map.header[k]);
  for (const Fields& f : map.rows) {
    Site s{integer(f[0], p), std::string(f[1]), std::string(f[2]), {}, {}};
    for (std::size_t k = 3; k < f.size(); ++k) s.map.push_back(value(f[k], p));
    // The index is the place the site takes in the push_back below, so the two steps must stay
    // together.
    if (!at.emplace(s.site, e.sites.size()).second) {
      throw CompareError(p.string() + ": site " + std::string(f[0]) + " twice");
    }
    e.sites.push_back(std::move(s));
  }
}

// The curves of the block the map shows (the last one in the file).
void read_curves(const fs::path& dir, Export& e, const std::map<std::int32_t, std::size_t>& at) {
  Csv curves;
  const fs::path p = dir / "curves.csv";
  read_csv(p, curves);
  if (curves.header.size() < 7 || curves.header[3] != "site") {
    throw CompareError(p.string() + ": not the curves of an export (no site column)");
  }
  for (std::size_t k = 6; k < curves.header.size(); ++k) {
    e.curve_columns.emplace_back(curves.header[k]);
  }
  // The block is known by the first field of the last row, and rows with any other are skipped. A
  // file without rows falls through to the check at the end, which names the first site.
  const std::string_view last = curves.rows.empty() ? "" : curves.rows.back()[0];
  for (const Fields& f : curves.rows) {
    if (f[0] != last) continue;
    const auto site = at.find(integer(f[3], p));
    if (site == at.end()) continue;
    std::vector<Value>& c = e.sites[site->second].curve;
    // Should a site come twice in the block, its later row replaces the earlier one instead of
    // being added to it.
    c.clear();
    for (std::size_t k = 6; k < f.size(); ++k) c.push_back(value(f[k], p));
  }
  // After this each site has one value for each curve column, as compare_runs expects when it
  // indexes them.
  for (const Site& s : e.sites) {
    if (s.curve.empty()) {
      throw CompareError(p.string() + ": no curve of site " + std::to_string(s.site) +
                         " in its last block");
    }
  }
}

// For each map column that sources.csv has a share of, each site's source of the largest.
void read_shares(const fs::path& dir, Export& e) {
  Csv csv;
  try {
    read_csv(dir / "sources.csv", csv);
  } catch (const CompareError&) {
    return;  // the summary names no source then
  }
  // For each map column, the share's column in sources.csv: "gm_475" looks for "share_475". Shares
  // are sought from column 5 on, so 0 is free to mean that there is none.
  std::vector<std::size_t> share(e.map_columns.size(), 0);
  for (std::size_t m = 0; m < e.map_columns.size(); ++m) {
    const std::string& c = e.map_columns[m];
    if (!c.starts_with("gm_")) continue;
    for (std::size_t k = 5; k < csv.header.size(); ++k) {
      if (csv.header[k] == "share_" + c.substr(3)) share[m] = k;
    }
  }
  std::map<std::int32_t, std::vector<float>> best;
  for (const Fields& f : csv.rows) {
    std::int32_t site = 0;
    std::from_chars(f[0].data(), f[0].data() + f[0].size(), site);
    auto& names = e.top_source[site];
    auto& values = best[site];
    names.resize(share.size());
    values.resize(share.size(), 0.0f);
    for (std::size_t m = 0; m < share.size(); ++m) {
      float v = 0;
      if (share[m] == 0 || f[share[m]].empty()) continue;
      std::from_chars(f[share[m]].data(), f[share[m]].data() + f[share[m]].size(), v);
      // best starts at 0 and the test is strict, so a source with no positive share is not named,
      // and of equal shares the first in the file wins.
      if (v > values[m]) {
        values[m] = v;
        names[m] = csv_unquoted(f[4]);
      }
    }
  }
}

}  // namespace

// read_map has to run first: it makes the sites and map columns that the other two readers fill in
// or look up. Faults in map.csv or curves.csv end the reading with CompareError.
Export read_export(const std::string& dir) {
  if (!fs::is_directory(dir)) throw CompareError(dir + ": no such folder");
  Export e;
  e.dir = dir;
  std::map<std::int32_t, std::size_t> at;
  read_map(dir, e, at);
  read_curves(dir, e, at);
  read_shares(dir, e);
  const std::string page = file_text((fs::path(dir) / "report.html").string());
  const std::string data = page_data(page);
  if (!data.empty()) {
    // The checksum is only information for the output, so a runtime_error here leaves it empty and
    // the export is still returned.
    try {
      e.sha256 = Json::parse(data)["summary"]["sha256"].text();
    } catch (const std::runtime_error&) {
    }
  }
  return e;
}

}  // namespace hazbox::compare
