#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "regions.h"

namespace hazbox::regions {

namespace fs = std::filesystem;

namespace {

const char* const kTables[] = {"curves.csv", "map.csv", "sources.csv"};

// The file's bytes, or none when it cannot be read.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  return std::move(bytes).str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Where each field of a CSV line starts and ends (a quoted field may hold commas).
std::vector<std::pair<std::size_t, std::size_t>> fields(const std::string& line) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t begin = at;
    bool quoted = false;
    while (at < line.size() && (quoted || line[at] != ',')) {
      if (line[at] == '"') quoted = !quoted;
      ++at;
    }
    out.emplace_back(begin, at);
    if (at == line.size()) return out;
    ++at;
  }
}

// The value of a metadata field written key="text" (quotes inside doubled), or empty.
std::string quoted_field(const std::string& meta, const std::string& key) {
  const std::size_t at = meta.find(", " + key + "=\"");
  if (at == std::string::npos) return {};
  std::string v;
  for (std::size_t i = at + key.size() + 4; i < meta.size(); ++i) {
    if (meta[i] == '"') {
      if (i + 1 < meta.size() && meta[i + 1] == '"') {
        v += '"';
        ++i;
        continue;
      }
      return v;
    }
    v += meta[i];
  }
  return {};
}

std::string quote(const std::string& text) {
  std::string q = "\"";
  for (char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// The metadata line of the whole region: a window's line naming the split deck.
std::string whole_meta(const std::string& meta, const std::string& deck) {
  const std::string old = quote(quoted_field(meta, "deck"));
  const std::size_t at = meta.find(", deck=" + old);
  return meta.substr(0, at) + ", deck=" + quote(deck) + meta.substr(at + 7 + old.size());
}

// One export file of one window, its rows keyed for the whole region's order.
struct Row {
  std::int64_t key1 = 0, key2 = 0;  // (block, site) or (site, order in the file)
  std::string text;
};
struct Table {
  std::string meta, header;
  std::vector<Row> rows;
};

// Why a window cannot be merged, or empty.
struct Check {
  std::string fault;
  std::map<std::string, Table> tables;
  std::vector<Row> features;
};

using Coordinates = std::map<std::int32_t, std::pair<std::string, std::string>>;

class WindowReader {
 public:
  WindowReader(const Manifest& m, const ManifestWindow& w, const fs::path& dir)
      : m_(m), w_(w), dir_(dir) {
    const std::int32_t b = m.nbord;
    wcols_ = w.window.cols() + 2 * b;
    wsites_ = w.window.rows() == 0 ? 0 : (w.window.rows() + 2 * b) * wcols_;
  }

  // Why the window's results cannot be used, or empty.
  std::string fault() { return ended_normally(); }

  // Its export files, sites numbered and placed as a run over the whole window gives them.
  Check read(const Coordinates& coords) {
    coords_ = &coords;
    Check c;
    for (const char* name : kTables) {
      c.fault = read_table(name, c.tables[name]);
      if (!c.fault.empty()) return c;
    }
    c.fault = read_features(c.features);
    return c;
  }

 private:
  std::string ended_normally() {
    if (!fs::exists(dir_ / w_.deck)) return "missing: no deck " + (dir_ / w_.deck).string();
    if (sha256_hex(slurp(dir_ / w_.deck)) != w_.deck_sha256) {
      return "from another deck: " + w_.deck + " was changed after the split";
    }
    if (!fs::exists(dir_ / "stderr.txt")) return "missing: its job has not run";
    const std::vector<std::string> err = lines_of(slurp(dir_ / "stderr.txt"));
    // The normal end is a bare 7777; an error stop names itself first ("stop 7777: ...").
    std::string last, first;
    bool stopped = false;
    for (const std::string& l : err) {
      if (l.empty()) continue;
      if (first.empty()) first = l;
      stopped = stopped || l.rfind("stop ", 0) == 0;
      last = l;
    }
    if (last != "7777" || stopped) {
      return "failed: no normal end (" + (first.empty() ? "no stop code" : first) + ")";
    }
    for (const char* name : {"curves.csv", "map.csv", "map.geojson", "sources.csv"}) {
      if (!fs::exists(dir_ / name)) return std::string("failed: no ") + name;
    }
    return {};
  }

  // The site of the whole region for a site number of this window's run; 0 when the
  // window does not report that site.
  std::int32_t whole(const std::string& text) {
    std::int32_t s = 0;
    if (!parse_integer(text, s) || s < 1 || s > wsites_ + (w_.window.line_sites ? m_.npts : 0)) {
      return 0;
    }
    if (s <= wsites_) {
      const std::int32_t b = m_.nbord;
      const std::int32_t i = (s - 1) / wcols_, j = (s - 1) % wcols_;
      if (i < b || i >= b + w_.window.rows() || j < b || j >= b + w_.window.cols()) return 0;
    }
    return whole_site(m_, w_.window, s);
  }

  std::string read_table(const std::string& name, Table& t) {
    const std::vector<std::string> lines = lines_of(slurp(dir_ / name));
    if (lines.size() < 2 || lines[0].rfind("# hazbox ", 0) != 0) {
      return "failed: " + name + " has no metadata line and header";
    }
    t.meta = lines[0];
    t.header = lines[1];
    const std::string deck = quoted_field(t.meta, "deck");
    if (fs::path(deck).filename() != w_.deck) {
      return "from another deck: its " + name + " was made from " + deck + ", not " + w_.deck;
    }
    const std::vector<std::pair<std::size_t, std::size_t>> head = fields(t.header);
    const std::size_t col = name == "curves.csv" ? 3 : 0;  // the site; lon and lat follow
    if (head.size() < col + 3) return "failed: " + name + " has no site, lon and lat columns";
    std::map<std::int64_t, int> per_site;
    for (std::size_t n = 2; n < lines.size(); ++n) {
      const std::string& l = lines[n];
      const auto f = fields(l);
      if (f.size() != head.size()) {
        return "failed: " + name + " line " + std::to_string(n + 1) + " is cut";
      }
      const auto text = [&](std::size_t i) {
        return l.substr(f[i].first, f[i].second - f[i].first);
      };
      const std::int32_t site = whole(text(col));
      if (site == 0) {
        return name + " line " + std::to_string(n + 1) + " holds a site outside the window";
      }
      ++per_site[site];
      std::string number, lon, lat;
      place(site, number, lon, lat);
      // The line with the site's number, and its longitude and latitude where the whole
      // window places it otherwise, put in; every other field as it stands.
      Row r;
      r.text.reserve(l.size() + 8);
      r.text.append(l, 0, f[col].first).append(number);
      if (lon.empty()) {
        r.text.append(l, f[col].second);
      } else {
        r.text.append(",").append(lon).append(",").append(lat).append(l, f[col + 2].second);
      }
      if (name == "curves.csv") {
        std::int32_t block = 0;
        if (!parse_integer(text(0), block)) {
          return "failed: curves.csv line " + std::to_string(n + 1) + " has no block number";
        }
        r.key1 = block;
        r.key2 = site;
      } else {
        r.key1 = site;
        r.key2 = static_cast<std::int64_t>(n);
      }
      t.rows.push_back(std::move(r));
    }
    if (name == "curves.csv") reported_ = !t.rows.empty();
    // The map holds the sites of the last report block; a deck that reports none, none.
    const std::size_t want =
        reported_ ? w_.window.rows() * w_.window.cols() + (w_.window.line_sites ? m_.npts : 0) : 0;
    if (name == "map.csv" && (per_site.size() != want || t.rows.size() != want)) {
      return "failed: map.csv holds " + std::to_string(t.rows.size()) + " sites, the window " +
             std::to_string(want);
    }
    return {};
  }

  std::string read_features(std::vector<Row>& out) {
    const std::vector<std::string> lines = lines_of(slurp(dir_ / "map.geojson"));
    const std::string key = "\"properties\": {\"site\": ";
    for (const std::string& l0 : lines) {
      if (l0.rfind("{\"type\": \"Feature\"", 0) != 0) continue;
      std::string l = l0;
      if (!l.empty() && l.back() == ',') l.pop_back();
      const std::size_t at = l.find(key);
      if (at == std::string::npos) return "failed: map.geojson has a feature without its site";
      const std::size_t begin = at + key.size();
      const std::size_t end = l.find_first_of(",}", begin);
      const std::int32_t site = whole(l.substr(begin, end - begin));
      const std::size_t c0 = l.find(kPoint), c1 = l.find(']', c0);
      if (site == 0 || c0 == std::string::npos || c1 == std::string::npos) {
        return "map.geojson holds a site outside the window";
      }
      std::string lon, lat, ignored;
      place(site, ignored, lon, lat);
      std::string t = l.substr(0, begin) + std::to_string(site) + l.substr(end);
      if (!lon.empty()) {
        const std::size_t p = t.find(kPoint) + kPoint.size();
        t = t.substr(0, p) + lon + ", " + lat + t.substr(t.find(']', p));
      }
      out.push_back({site, 0, t});
    }
    return {};
  }

  // The whole-window site number, longitude and latitude of the site `site` of the whole.
  void place(std::int32_t site, std::string& number, std::string& lon, std::string& lat) const {
    number = std::to_string(site);
    const auto at = coords_->find(site);
    if (at == coords_->end()) return;  // a line site: placed alike in every run
    lon = at->second.first;
    lat = at->second.second;
  }

  static constexpr std::string_view kPoint = "\"coordinates\": [";
  const Manifest& m_;
  const ManifestWindow& w_;
  fs::path dir_;
  std::int32_t wcols_ = 0, wsites_ = 0;
  const Coordinates* coords_ = nullptr;
  bool reported_ = false;  // curves.csv holds a report block
};

void write_text(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw RegionError("cannot write " + p.string());
}

bool by_keys(const Row& a, const Row& b) {
  return a.key1 != b.key1 ? a.key1 < b.key1 : a.key2 < b.key2;
}

}  // namespace

std::int32_t whole_site(const Manifest& m, const Window& w, std::int32_t s) {
  const std::int32_t b = m.nbord;
  const std::int32_t wcols = w.cols() + 2 * b;
  const std::int32_t wsites = w.rows() == 0 ? 0 : (w.rows() + 2 * b) * wcols;
  const std::int32_t cols = m.whole.cols() + 2 * b;
  const std::int32_t sites = m.whole.rows() == 0 ? 0 : (m.whole.rows() + 2 * b) * cols;
  if (s > wsites) return sites + (s - wsites);
  const std::int32_t i = w.row1 + (s - 1) / wcols, j = w.col1 + (s - 1) % wcols;
  return (i - m.whole.row1) * cols + (j - m.whole.col1) + 1;
}

void merge(const std::string& outdir) {
  const fs::path out = fs::absolute(outdir).lexically_normal();
  const Manifest m = read_manifest((out / "manifest.json").string());
  std::map<std::string, Table> whole;
  std::vector<Row> features;
  std::string faults;
  int bad = 0;
  for (const ManifestWindow& w : m.windows) {
    const std::string fault = WindowReader(m, w, out / w.name).fault();
    if (!fault.empty()) {
      faults += "\n  " + w.name + ": " + fault;
      ++bad;
    }
  }
  // Every window's deck has the head of the split deck, checked by its checksum.
  const ManifestWindow& first = m.windows.front();
  const Coordinates coords =
      bad > 0 ? Coordinates{}
              : whole_coordinates(read_head((out / first.name / first.deck).string()), m.whole);
  const bool all_ended = bad == 0;
  for (const ManifestWindow& w : m.windows) {
    if (!all_ended) break;
    Check c = WindowReader(m, w, out / w.name).read(coords);
    if (!c.fault.empty()) {
      faults += "\n  " + w.name + ": " + c.fault;
      ++bad;
      continue;
    }
    for (auto& [name, t] : c.tables) {
      Table& all = whole[name];
      if (all.header.empty()) {
        all.meta = whole_meta(t.meta, m.deck);
        all.header = t.header;
      } else if (all.header != t.header || all.meta != whole_meta(t.meta, m.deck)) {
        faults += "\n  " + w.name + ": from another deck: its " + name +
                  " has other columns or settings than the first window's";
        ++bad;
        break;
      }
      std::move(t.rows.begin(), t.rows.end(), std::back_inserter(all.rows));
    }
    std::move(c.features.begin(), c.features.end(), std::back_inserter(features));
  }
  if (bad > 0) {
    throw RegionError(out.string() + ": " + std::to_string(bad) + " of " +
                      std::to_string(m.windows.size()) +
                      " windows cannot be merged; nothing was written:" + faults);
  }
  const fs::path tmp = out / "merged.tmp";
  fs::remove_all(tmp);
  fs::create_directories(tmp);
  for (auto& [name, t] : whole) {
    std::stable_sort(t.rows.begin(), t.rows.end(), by_keys);
    std::size_t size = t.meta.size() + t.header.size() + 2;
    for (const Row& r : t.rows) size += r.text.size() + 1;
    std::string text;
    text.reserve(size);
    text.append(t.meta).append("\n").append(t.header).append("\n");
    for (const Row& r : t.rows) text.append(r.text).append("\n");
    write_text(tmp / name, text);
  }
  std::stable_sort(features.begin(), features.end(), by_keys);
  std::string geo = "{\"type\": \"FeatureCollection\", \"features\": [";
  for (std::size_t i = 0; i < features.size(); ++i) {
    geo.append(i == 0 ? "\n" : ",\n").append(features[i].text);
  }
  write_text(tmp / "map.geojson", geo + "\n]}\n");
  fs::remove_all(out / "merged");
  fs::rename(tmp, out / "merged");
}

}  // namespace hazbox::regions
