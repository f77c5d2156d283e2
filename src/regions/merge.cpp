#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <unordered_set>

#include "csv_lines.h"
#include "json.h"
#include "merge_page.h"
#include "new_file.h"
#include "quoting.h"
#include "regions.h"
#include "tables.h"

namespace hazbox::regions {

namespace fs = std::filesystem;

namespace {

const char* const kTables[] = {"curves.csv", "map.csv", "sources.csv"};

// The file's bytes, or none when it cannot be read.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string bytes;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(p, ec);
  if (!ec) bytes.reserve(size);  // one allocation where the size is known
  char block[1 << 16];
  while (in.read(block, sizeof block) || in.gcount() > 0) bytes.append(block, in.gcount());
  return bytes;
}

// The value of a metadata field written key="text" (quotes inside doubled), or empty.
std::string quoted_field(const std::string& meta, const std::string& key) {
  const std::size_t at = meta.find(", " + key + "=\"");
  if (at == std::string::npos) return {};
  std::string v;
  // The 4 covers the comma and blank before the key and the equals sign and quote after it, so i
  // starts at the first character of the value. A value with no closing quote counts as absent.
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

// The metadata line of the whole region: a window's line naming the split deck.
std::string whole_meta(const std::string& meta, const std::string& deck) {
  const std::string old = csv_quoted(quoted_field(meta, "deck"));
  const std::size_t at = meta.find(", deck=" + old);
  return meta.substr(0, at) + ", deck=" + exporting::quoted(deck) +
         meta.substr(at + 7 + old.size());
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
  std::size_t blocks = 0, sources = 0;  // report blocks of curves.csv, sources of sources.csv
};

using Coordinates = std::map<std::int32_t, std::pair<std::string, std::string>>;

class WindowReader {
 public:
  WindowReader(const Manifest& m, const ManifestWindow& w, const fs::path& dir)
      : m_(m), w_(w), dir_(dir) {
    const std::int32_t b = m.nbord;
    wcols_ = w.window.cols() + 2 * b;
    // Without a grid this is 0, so every valid site number of such a window is a line site.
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
    c.blocks = blocks_;
    c.sources = sources_;
    return c;
  }

 private:
  std::string ended_normally() {
    if (!fs::exists(dir_ / w_.deck)) return "missing: no deck " + (dir_ / w_.deck).string();
    if (sha256_hex(slurp(dir_ / w_.deck)) != w_.deck_sha256) {
      return "from another deck: " + w_.deck + " was changed after the split";
    }
    if (!fs::exists(dir_ / "stderr.txt")) return "missing: its job has not run";
    const std::string stderr_text = slurp(dir_ / "stderr.txt");
    const std::vector<std::string_view> err = lines_of(stderr_text);
    // The normal end is a bare 7777; an error stop names itself first ("stop 7777: ...").
    std::string last, first;
    bool stopped = false;
    for (const std::string_view l : err) {
      if (l.empty()) continue;
      // A run's warnings come before its ending: the reason is the first line past them.
      if (first.empty() && l.rfind("warning: ", 0) != 0) first = l;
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
  std::int32_t whole(std::string_view text) {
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

  // Sites each report block (curves.csv), each source (sources.csv) or the map holds; the
  // sites of the window's run.
  using Seen = std::map<std::int64_t, std::unordered_set<std::int32_t>>;

  std::int32_t window_sites() const {
    return w_.window.rows() * w_.window.cols() + (w_.window.line_sites ? m_.npts : 0);
  }

  // Every group holds every site of the window exactly once.
  std::string each_site_once(const std::string& name, const Seen& seen) const {
    for (const auto& [group, sites] : seen) {
      if (sites.size() != static_cast<std::size_t>(window_sites())) {
        return "failed: " + name + " holds " + std::to_string(sites.size()) + " sites of " +
               (name == "curves.csv" ? "block " : "source ") + std::to_string(group) +
               ", the window " + std::to_string(window_sites());
      }
    }
    return {};
  }

  std::string read_table(const std::string& name, Table& t) {
    const std::string text = slurp(dir_ / name);
    if (!text.empty() && text.back() != '\n') {
      return "failed: " + name + " is cut: its last line has no line end";
    }
    const std::vector<std::string_view> lines = lines_of(text);
    if (lines.size() < 2 || lines[0].rfind("# hazbox ", 0) != 0) {
      return "failed: " + name + " has no metadata line and header";
    }
    t.meta = lines[0];
    t.header = lines[1];
    if (name == "map.csv") {
      map_header_ = t.header;
      west_positive_ = west_positive_meta(t.meta);
    }
    const std::string deck = quoted_field(t.meta, "deck");
    if (fs::path(deck).filename() != w_.deck) {
      return "from another deck: its " + name + " was made from " + deck + ", not " + w_.deck;
    }
    Spans head, f;
    fields(t.header, head);
    const bool is_curves = name == "curves.csv", is_map = name == "map.csv";
    const std::size_t col = is_curves ? 3 : 0;  // the site; lon and lat follow
    if (head.size() < col + 3) return "failed: " + name + " has no site, lon and lat columns";
    Seen seen;
    t.rows.reserve(lines.size() - 2);
    for (std::size_t n = 2; n < lines.size(); ++n) {
      const std::string_view l = lines[n];
      fields(l, f);
      if (f.size() != head.size()) {
        return "failed: " + name + " line " + std::to_string(n + 1) + " is cut";
      }
      const auto text = [&](std::size_t i) {
        return l.substr(f[i].first, f[i].second - f[i].first);
      };
      const std::int32_t site = whole(text(col));
      if (site == 0) {
        return "failed: " + name + " line " + std::to_string(n + 1) +
               " holds a site outside the window";
      }
      std::int32_t group = 0;
      if (!is_map && !parse_integer(text(is_curves ? 0 : 3), group)) {
        return "failed: " + name + " line " + std::to_string(n + 1) + " has no " +
               (is_curves ? "block" : "source") + " number";
      }
      const auto [sites, fresh] = seen.try_emplace(group);
      if (fresh) sites->second.reserve(static_cast<std::size_t>(window_sites()));
      if (!sites->second.insert(site).second) {
        return "failed: " + name + " line " + std::to_string(n + 1) + " holds site " +
               std::string(text(col)) + " a second time";
      }
      if (is_map) {
        std::vector<std::string>& row = map_rows_[std::stoi(std::string(text(col)))];
        row.clear();
        for (std::size_t i = 0; i < f.size(); ++i) row.emplace_back(text(i));
      }
      // The line with the whole region's site number and, where the whole window places the
      // site, its longitude and latitude put in; every other field and comma as it stands.
      // The same bytes as splitting the line into fields and joining them again: the fields
      // lie between single commas, so a field's text is replaced by replacing its span.
      const std::string number = std::to_string(site);
      const std::pair<std::string, std::string>* at = placed(site);
      Row r;
      r.text.reserve(l.size() + 16);
      r.text.append(l.substr(0, f[col].first)).append(number);
      if (at == nullptr) {
        r.text.append(l.substr(f[col].second));
      } else {
        r.text.append(",").append(at->first).append(",").append(at->second);
        r.text.append(l.substr(f[col + 2].second));
      }
      if (is_curves) {
        r.key1 = group;
        r.key2 = site;
      } else {
        r.key1 = site;
        r.key2 = static_cast<std::int64_t>(n);
      }
      t.rows.push_back(std::move(r));
    }
    if (name == "curves.csv") {
      reported_ = !t.rows.empty();
      blocks_ = seen.size();
    }
    if (name == "sources.csv") sources_ = seen.size();
    // The map holds the sites of the last report block; a deck that reports none, none.
    const std::size_t want = reported_ ? static_cast<std::size_t>(window_sites()) : 0;
    if (name == "map.csv" && t.rows.size() != want) {
      return "failed: map.csv holds " + std::to_string(t.rows.size()) + " sites, the window " +
             std::to_string(want);
    }
    return name == "map.csv" ? std::string() : each_site_once(name, seen);
  }

  // map.geojson parses whole and holds the sites of map.csv, each once, at the places and
  // with the values that map.csv gives them.
  std::string same_as_map(const std::string& text, const std::string& header) const {
    std::vector<std::string> names;
    Spans spans;
    fields(header, spans);
    for (const auto& [begin, end] : spans) names.push_back(header.substr(begin, end - begin));
    try {
      const Json doc = Json::parse(text);
      const Json& features = doc["features"];
      if (features.size() != map_rows_.size()) {
        return "failed: map.geojson holds " + std::to_string(features.size()) + " sites, map.csv " +
               std::to_string(map_rows_.size());
      }
      std::set<std::int32_t> seen;
      for (std::size_t i = 0; i < features.size(); ++i) {
        const Json& p = features[i]["properties"];
        const Json& xy = features[i]["geometry"]["coordinates"];
        const double number = p["site"].number();
        const auto site = static_cast<std::int32_t>(number);
        const auto row = map_rows_.find(site);
        if (number != site || row == map_rows_.end() || !seen.insert(site).second) {
          return "failed: map.geojson holds a site that map.csv does not, or one twice";
        }
        // An empty field (a return period of no rate) is null.
        const auto same = [](const Json& v, const std::string& csv) {
          if (v.kind() == Json::Kind::kNull) return csv.empty();
          return !csv.empty() && static_cast<float>(v.number()) == std::stof(csv);
        };
        // GeoJSON counts longitude east; a west-positive deck's map.csv keeps its own.
        const float flip = west_positive_ ? -1.0f : 1.0f;
        bool equal = static_cast<float>(xy[0].number()) == flip * std::stof(row->second[1]) &&
                     same(xy[1], row->second[2]);
        for (std::size_t k = 3; k < names.size(); ++k)
          equal = equal && same(p[names[k]], row->second[k]);
        if (!equal) {
          return "failed: map.geojson site " + std::to_string(site) +
                 " is not that of map.csv: the map of another run";
        }
      }
    } catch (const std::exception& e) {
      return std::string("failed: map.geojson does not parse whole (") + e.what() + ")";
    }
    return {};
  }

  std::string read_features(std::vector<Row>& out) {
    const std::string text = slurp(dir_ / "map.geojson");
    const std::string fault = same_as_map(text, map_header_);
    if (!fault.empty()) return fault;
    const std::vector<std::string_view> lines = lines_of(text);
    const std::string key = "\"properties\": {\"site\": ";
    out.reserve(lines.size());
    for (const std::string_view l0 : lines) {
      if (l0.rfind("{\"type\": \"Feature\"", 0) != 0) continue;
      std::string l(l0);
      if (!l.empty() && l.back() == ',') l.pop_back();
      const std::size_t at = l.find(key);
      if (at == std::string::npos) return "failed: map.geojson has a feature without its site";
      const std::size_t begin = at + key.size();
      const std::size_t end = l.find_first_of(",}", begin);
      const std::int32_t site = whole(l.substr(begin, end - begin));
      const std::size_t c0 = l.find(kPoint), c1 = l.find(']', c0);
      if (site == 0 || c0 == std::string::npos || c1 == std::string::npos) {
        return "failed: map.geojson holds a site outside the window";
      }
      std::string t;
      t.reserve(l.size() + 16);
      t.append(l, 0, begin).append(std::to_string(site)).append(l.substr(end));
      if (const std::pair<std::string, std::string>* xy = placed(site)) {
        const std::size_t p = t.find(kPoint) + kPoint.size();
        const std::string rest = t.substr(t.find(']', p));
        t.resize(p);
        const std::string lon =
            west_positive_ ? exporting::number(-std::stof(xy->first)) : xy->first;
        t.append(lon).append(", ").append(xy->second).append(rest);
      }
      out.push_back({site, 0, std::move(t)});
    }
    return {};
  }

  // The longitude and latitude a run over the whole window gives the site `site` of the
  // whole; none for a line site, placed alike in every run.
  const std::pair<std::string, std::string>* placed(std::int32_t site) const {
    const auto at = coords_->find(site);
    return at == coords_->end() ? nullptr : &at->second;
  }

  static constexpr std::string_view kPoint = "\"coordinates\": [";
  const Manifest& m_;
  const ManifestWindow& w_;
  fs::path dir_;
  std::int32_t wcols_ = 0, wsites_ = 0;
  const Coordinates* coords_ = nullptr;
  bool reported_ = false;       // curves.csv holds a report block
  bool west_positive_ = false;  // map.geojson holds the deck's longitudes negated
  std::size_t blocks_ = 0, sources_ = 0;
  std::map<std::int32_t, std::vector<std::string>> map_rows_;  // map.csv's fields by site
  std::string map_header_;
};

// A merged file: `fill` puts its bytes into the stream, row by row, so that no copy of the
// whole file is built first.
template <class Fill>
void write_file(const fs::path& p, const Fill& fill) {
  NewFile f(p.string(), "merged file");
  fill(f.out());
  f.commit();
}

// The merged files take the place of the old ones at once: the folders are exchanged, so
// that merged/ is always either the old merge or the new one, whole.
void put_in_place(const fs::path& tmp, const fs::path& merged) {
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, merged.c_str(), RENAME_EXCHANGE) == 0) {
    fs::remove_all(tmp);
    return;
  }
  if (errno != ENOENT) fs::remove_all(merged);  // where the exchange is not supported
  fs::rename(tmp, merged);
}

// OUTDIR/jobs.failed: the job lines of the windows that are missing or failed, in the order
// of the jobs file, for rerunning just those. Says where it is, or why there is none.
std::string write_failed_jobs(const fs::path& out, const std::vector<std::string>& fault) {
  const std::string jobs_text = slurp(out / "jobs");
  const std::vector<std::string_view> jobs = lines_of(jobs_text);
  if (jobs.size() != fault.size()) {
    return " (no jobs.failed: " + (out / "jobs").string() + " does not hold a line per window)";
  }
  std::string lines;
  int n = 0;
  for (std::size_t i = 0; i < fault.size(); ++i) {
    if (fault[i].rfind("missing", 0) == 0 || fault[i].rfind("failed", 0) == 0) {
      lines.append(jobs[i]).append("\n");
      ++n;
    }
  }
  NewFile f((out / "jobs.failed").string(), "list of failed jobs");
  f.out() << lines;
  f.commit();
  return " but " + (out / "jobs.failed").string() + " (the job lines of the " + std::to_string(n) +
         " missing or failed)";
}

// The columns of a run's --return-periods and --levels put into the merged map.csv and
// map.geojson, after checking that the windows' aux files 03 give each site the levels its
// map shows (else the maps are of a report before the last source, or of other runs).
void add_extras(const ExtraColumns& x, Table& map, std::vector<Row>& features) {
  for (const std::string& n : x.names) {
    if (("," + map.header + ",").find("," + n + ",") != std::string::npos) {
      throw RegionError("the windows' maps already hold the column " + n);
    }
    map.header += "," + n;
  }
  const auto text = [](float v) { return std::isnan(v) ? std::string() : exporting::number(v); };
  Spans f;
  for (Row& r : map.rows) {
    const auto site = static_cast<std::int32_t>(r.key1);
    const auto levels = x.levels.find(site);
    fields(r.text, f);
    bool same = levels != x.levels.end() && f.size() >= 3 + levels->second.size();
    for (std::size_t k = 0; same && k < levels->second.size(); ++k) {
      same =
          r.text.compare(f[3 + k].first, f[3 + k].second - f[3 + k].first, levels->second[k]) == 0;
    }
    if (!same) {
      throw RegionError("site " + std::to_string(site) +
                        ": the levels of its window's aux file 03 are not those of its map (a " +
                        "source after the last report, or an aux file 03 of another run): the " +
                        "maps' return periods and levels need the final hazard");
    }
    for (const float v : x.values.at(site)) r.text += "," + text(v);
  }
  for (Row& r : features) {
    std::string more;
    const std::vector<float>& v = x.values.at(static_cast<std::int32_t>(r.key1));
    for (std::size_t k = 0; k < v.size(); ++k) {
      more += ", \"" + x.names[k] + "\": " + (std::isnan(v[k]) ? "null" : exporting::number(v[k]));
    }
    r.text.insert(r.text.size() - 2, more);  // before the closing "}}" of its properties
  }
}

bool by_keys(const Row& a, const Row& b) {
  return a.key1 != b.key1 ? a.key1 < b.key1 : a.key2 < b.key2;
}

}  // namespace

// Example with a border of 1, whole window rows 1 to 4 and columns 1 to 6, and a window of rows 3
// to 4 and columns 4 to 6. The whole run has 8 columns and 48 grid sites, the window's run 5 and
// 20. Its site 7 gives i = 3 + 1 = 4 and j = 4 + 1 = 5, hence 3 * 8 + 4 + 1 = 29. Site 21 is the
// first line site and becomes 49.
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

bool west_positive_meta(std::string_view meta) {
  // The field follows the quoted title and deck, which may hold any text.
  const std::size_t at = meta.rfind(", longitude=");
  if (at == std::string_view::npos || at < meta.rfind('"')) return false;
  const std::string_view value = meta.substr(at + 12, meta.find(',', at + 12) - (at + 12));
  return value == "west-positive";
}

void merge(const std::string& outdir, const MergeOptions& options) {
  const auto t0 = std::chrono::steady_clock::now();
  const fs::path out = fs::absolute(outdir).lexically_normal();
  const Manifest m = read_manifest((out / "manifest.json").string());
  const std::string split_deck = slurp(m.deck);
  if (!fs::is_regular_file(m.deck) || sha256_hex(split_deck) != m.deck_sha256) {
    throw RegionError(
        out.string() + ": the split deck " + m.deck +
        (fs::exists(m.deck) ? " was changed after the split" : " is no longer there") +
        ": its windows may not be the deck's; nothing was written");
  }
  std::map<std::string, Table> whole;
  std::vector<Row> features;
  std::string faults;
  int bad = 0;
  std::size_t blocks = 0, sources = 0;  // of the first window read whole
  bool counted = false;
  std::vector<std::string> fault(m.windows.size());
  for (std::size_t i = 0; i < m.windows.size(); ++i) {
    fault[i] = WindowReader(m, m.windows[i], out / m.windows[i].name).fault();
    bad += fault[i].empty() ? 0 : 1;
  }
  // Every window's deck has the head of the split deck, checked by its checksum.
  const ManifestWindow& first = m.windows.front();
  const DeckHead head = bad > 0 ? DeckHead{} : read_head((out / first.name / first.deck).string());
  const Coordinates coords = bad > 0 ? Coordinates{} : whole_coordinates(head, m.whole);
  // The files of every window that ended are read, so that a refusal names all that failed.
  for (std::size_t i = 0; i < m.windows.size(); ++i) {
    const ManifestWindow& w = m.windows[i];
    if (!fault[i].empty()) {
      faults += "\n  " + w.name + ": " + fault[i];
      continue;
    }
    Check c = WindowReader(m, w, out / w.name).read(coords);
    if (c.fault.empty() && counted && (c.blocks != blocks || c.sources != sources)) {
      c.fault = "failed: " + std::to_string(c.blocks) + " report blocks and " +
                std::to_string(c.sources) + " sources, the first window " + std::to_string(blocks) +
                " and " + std::to_string(sources);
    }
    if (!c.fault.empty()) {
      faults += "\n  " + w.name + ": " + c.fault;
      fault[i] = c.fault;
      ++bad;
      continue;
    }
    blocks = c.blocks;
    sources = c.sources;
    counted = true;
    if (bad > 0) continue;
    for (auto& [name, t] : c.tables) {
      Table& all = whole[name];
      if (all.header.empty()) {
        all.meta = whole_meta(t.meta, m.deck);
        all.header = t.header;
      } else if (all.header != t.header || all.meta != whole_meta(t.meta, m.deck)) {
        fault[i] = "from another deck: its " + name +
                   " has other columns or settings than the first window's";
        faults += "\n  " + w.name + ": " + fault[i];
        ++bad;
        break;
      }
      std::move(t.rows.begin(), t.rows.end(), std::back_inserter(all.rows));
    }
    std::move(c.features.begin(), c.features.end(), std::back_inserter(features));
  }
  const fs::path failed = out / "jobs.failed";
  if (bad > 0) {
    throw RegionError(out.string() + ": " + std::to_string(bad) + " of " +
                      std::to_string(m.windows.size()) +
                      " windows cannot be merged; nothing was written" +
                      write_failed_jobs(out, fault) + ":" + faults);
  }
  fs::remove(failed);
  if (options.extras())
    add_extras(extra_columns(m, out.string(), head, options), whole["map.csv"], features);
  const fs::path tmp = out / "merged.tmp";
  fs::remove_all(tmp);
  fs::create_directory(tmp);
  try {
    for (auto& entry : whole) {
      // A plain reference, not a structured binding: the lambda below captures it.
      auto& t = entry.second;
      std::stable_sort(t.rows.begin(), t.rows.end(), by_keys);
      write_file(tmp / entry.first, [&](std::ostream& o) {
        o << t.meta << '\n' << t.header << '\n';
        for (const Row& r : t.rows) o.write(r.text.data(), std::ssize(r.text)).put('\n');
      });
    }
    std::stable_sort(features.begin(), features.end(), by_keys);
    write_file(tmp / "map.geojson", [&](std::ostream& o) {
      o << "{\"type\": \"FeatureCollection\", \"features\": [";
      for (std::size_t i = 0; i < features.size(); ++i)
        o << (i == 0 ? "\n" : ",\n") << features[i].text;
      o << "\n]}\n";
    });
    if (options.netcdf || options.cells) {
      MergedTables gis{whole["map.csv"].meta, {}, {}};
      for (const Row& r : whole["map.csv"].rows) gis.map.push_back(r.text);
      for (const Row& r : whole["curves.csv"].rows) gis.curves.push_back(r.text);
      write_region_gis(tmp.string(), m, head, gis, options);
    }
    // The sources are the same in every window: the first one's, for the maps' plots.
    const fs::path shapes = out / first.name / "sources.geojson";
    if (fs::exists(shapes)) {
      write_file(tmp / "sources.geojson", [&](std::ostream& o) { o << slurp(shapes); });
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const exporting::ReportPage page = region_page({m, out, tmp, wall});
    write_file(tmp / "report.html",
               [&](std::ostream& o) { exporting::write_report_page(o, page); });
    put_in_place(tmp, out / "merged");
  } catch (...) {
    std::error_code ec;
    fs::remove_all(tmp, ec);
    throw;
  }
}

}  // namespace hazbox::regions
