/*
 * Writes the record of a split as JSON and reads it back. manifest_json() and read_manifest() must
 * agree on every key, and both handle the whole window and each part through a shared helper.
 * Reading goes in two stages: first the values are taken out one by one, with their form checked,
 * then check_windows() tests that the windows together cover the deck's window exactly. A caller
 * gets either a manifest that passed both or a RegionError that names the file.
 */
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "json.h"
#include "quoting.h"
#include "regions.h"
#include "sizes.h"

namespace hazbox::regions {

namespace {

// Written into each manifest and compared in full on reading, so a change here makes manifests
// already on disk unreadable.
constexpr char kFormat[] = "hazbox-split manifest 1";

// Gives the members without braces, so that they can stand alone in "window" or among the other
// members of an entry in "windows". Here "line_sites" is true or false, while at the top level of
// the manifest the same key holds a count.
std::string window_fields(const Window& w) {
  std::ostringstream o;
  o << "\"rows\": [" << w.row1 << ", " << w.row2 << "], \"cols\": [" << w.col1 << ", " << w.col2
    << "], \"inner_sites\": " << w.rows() * w.cols()
    << ", \"line_sites\": " << (w.line_sites ? "true" : "false");
  return o.str();
}

// A whole number from 0 to the sine/cosine tables' size: every number of a manifest is a
// row, a column, a border or a count of sites no larger than that.
std::int32_t whole_number(const Json& v) {
  const double d = v.number();
  // The range is tested first because casting a double outside the range of int32 is undefined.
  // Written as a negation, the test also catches NaN. The cast back finds fractions: 2.5 becomes
  // 2, which is not 2.5.
  if (!(d >= 0 && d <= 1000000) || d != static_cast<double>(static_cast<std::int32_t>(d))) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", d);
    throw std::runtime_error(std::string("json: ") + b +
                             " is not a whole number from 0 to 1000000");
  }
  return static_cast<std::int32_t>(d);
}

// A name of a file or folder in one folder: no path.
bool plain_name(const std::string& s) {
  // Names from the manifest must not lead out of their folder, so separators and the two dot names
  // are refused. An embedded zero byte would cut the name short when passed to the system.
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos &&
         s.find('\0') == std::string::npos;
}

// The windows tile the deck's window: each inner site in exactly one window, every window
// inside it and within one run, the line sites in one window, every name once.
void check_windows(const std::string& path, const Manifest& m) {
  // Throws on each call, so the code after a call to bad() can rely on the condition having held.
  const auto bad = [&](const std::string& why) {
    throw RegionError(path + ": the windows do not tile the deck's window: " + why);
  };
  const Window& all = m.whole;
  // A first row or column of 0 stands for a deck without a grid; owner is then empty and the
  // search for gaps at the end has nothing to do.
  const bool grid = all.row1 != 0 && all.col1 != 0;
  if (m.nbord > kSinCos || m.npts > kLineSites ||
      (grid && (all.row2 < all.row1 || all.col2 < all.col1 || all.row2 >= kSinCos ||
                all.col2 >= kSinCos))) {
    bad("its window, border or line-site count is not one a deck can have");
  }
  std::set<std::string> names;
  std::int32_t carriers = 0;
  // One entry for each inner site, row by row, holding the name of the window that claimed it; an
  // empty string means unclaimed. This works because plain_name() refuses an empty window name.
  std::vector<std::string> owner(
      grid ? static_cast<std::size_t>(all.rows()) * static_cast<std::size_t>(all.cols()) : 0);
  for (const ManifestWindow& mw : m.windows) {
    const Window& w = mw.window;
    if (!plain_name(mw.name) || !plain_name(mw.deck) || !names.insert(mw.name).second) {
      bad("window '" + mw.name + "' is listed twice or its name or deck is not a plain name");
    }
    // Counted before the branch for decks without a grid, whose continue would otherwise skip it.
    carriers += w.line_sites ? 1 : 0;
    const bool inside = w.row1 >= all.row1 && w.row2 <= all.row2 && w.col1 >= all.col1 &&
                        w.col2 <= all.col2 && w.row1 <= w.row2 && w.col1 <= w.col2;
    if (!grid) {
      if (w.row1 != all.row1 || w.col1 != all.col1 || m.windows.size() != 1) {
        bad("a deck of line sites only has one window, its own");
      }
      continue;
    }
    if (!inside || w.row1 == 0 || w.col1 == 0 || w.run_sites(m.nbord, m.npts) > kSites) {
      bad(mw.name + " lies outside the deck's window or holds more sites than a run");
    }
    for (std::int32_t i = w.row1; i <= w.row2; ++i) {
      for (std::int32_t j = w.col1; j <= w.col2; ++j) {
        // With a whole window of rows 3 to 5 and columns 2 to 5, row 4, column 3 is entry (4 - 3)
        // * 4 + (3 - 2) = 5. The indexes stay within owner only because the window was found to
        // lie inside the whole one above.
        std::string& o =
            owner[static_cast<std::size_t>((i - all.row1) * all.cols() + (j - all.col1))];
        if (!o.empty()) {
          bad("row " + std::to_string(i) + ", column " + std::to_string(j) + " is in " + o +
              " and " + mw.name);
        }
        o = mw.name;
      }
    }
  }
  // Overlaps were caught while claiming, so only gaps are left to find. The division undoes the
  // index: entry 5 with 4 columns is row 3 + 1 = 4, column 2 + 1 = 3.
  for (std::size_t k = 0; k < owner.size(); ++k) {
    if (owner[k].empty()) {
      const auto cols = static_cast<std::size_t>(all.cols());
      bad("row " + std::to_string(all.row1 + static_cast<std::int32_t>(k / cols)) + ", column " +
          std::to_string(all.col1 + static_cast<std::int32_t>(k % cols)) + " is in no window");
    }
  }
  // Line sites carried by two windows would be computed twice, and by none would be lost. Without
  // line sites the flags do not matter.
  if (m.npts > 0 && carriers != 1) {
    bad("the line sites are in " + std::to_string(carriers) + " windows, not one");
  }
}

Window read_window(const Json& j) {
  Window w;
  w.row1 = whole_number(j["rows"][0]);
  w.row2 = whole_number(j["rows"][1]);
  w.col1 = whole_number(j["cols"][0]);
  w.col2 = whole_number(j["cols"][1]);
  w.line_sites = j["line_sites"].boolean();
  return w;
}

}  // namespace

std::string manifest_json(const Manifest& m) {
  std::ostringstream o;
  o << "{\n  \"format\": " << json_quoted(kFormat) << ",\n  \"deck\": " << json_quoted(m.deck)
    << ",\n  \"deck_sha256\": " << json_quoted(m.deck_sha256)
    << ",\n  \"title\": " << json_quoted(m.title) << ",\n  \"nbord\": " << m.nbord
    << ",\n  \"line_sites\": " << m.npts << ",\n  \"window\": {" << window_fields(m.whole)
    << "},\n  \"windows\": [";
  for (std::size_t i = 0; i < m.windows.size(); ++i) {
    const ManifestWindow& w = m.windows[i];
    o << (i == 0 ? "\n" : ",\n") << "    {\"name\": " << json_quoted(w.name) << ", "
      << window_fields(w.window) << ", \"run_sites\": " << w.run_sites
      << ", \"deck\": " << json_quoted(w.deck)
      << ", \"deck_sha256\": " << json_quoted(w.deck_sha256) << "}";
  }
  o << "\n  ]\n}\n";
  return o.str();
}

Manifest read_manifest(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw RegionError(path + ": no manifest (is this the folder of a split?)");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Manifest m;
  try {
    const Json doc = Json::parse(text);
    // Checked before the other keys are read, so that some other JSON document is refused for its
    // format.
    if (doc["format"].text() != kFormat) throw std::runtime_error("json: not a split manifest");
    m.deck = doc["deck"].text();
    m.deck_sha256 = doc["deck_sha256"].text();
    m.title = doc["title"].text();
    m.nbord = whole_number(doc["nbord"]);
    m.npts = whole_number(doc["line_sites"]);
    m.whole = read_window(doc["window"]);
    const Json& ws = doc["windows"];
    for (std::size_t i = 0; i < ws.size(); ++i) {
      ManifestWindow w;
      w.name = ws[i]["name"].text();
      w.window = read_window(ws[i]);
      w.run_sites = whole_number(ws[i]["run_sites"]);
      w.deck = ws[i]["deck"].text();
      w.deck_sha256 = ws[i]["deck_sha256"].text();
      m.windows.push_back(w);
    }
  } catch (const std::runtime_error& e) {
    // Wraps faults of the parser and of whole_number() alike, adding the path, which neither of
    // them knows.
    throw RegionError(path + ": not a manifest of hazbox-split (" + e.what() + ")");
  }
  if (m.windows.empty()) throw RegionError(path + ": the manifest lists no window");
  // Runs last, as it needs the whole window, the border and the full list at once.
  check_windows(path, m);
  return m;
}

}  // namespace hazbox::regions
