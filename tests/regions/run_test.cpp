// Whole splits: hazbox-split, the windows' runs, hazbox-merge, against single runs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "json.h"
#include "page.h"
#include "regions.h"
#include "testkit.h"

namespace hazbox::regions {
namespace {

namespace fs = std::filesystem;
using testkit::fresh_dir;
using testkit::SameLines;
using testkit::slurp;

const char* const kExports[] = {"curves.csv", "map.csv", "map.geojson", "sources.csv"};

struct Shell {
  int status = -1;
  std::string err;
};
// Runs a command line with standard error kept; its exit status.
Shell sh(const std::string& cmd, const std::string& dir) {
  const std::string err = dir + "/sh.err";
  const int raw = std::system(("(" + cmd + ") 2>" + shell_word(err)).c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(err)};
}

std::string deck_path(const std::string& relative) {
  return fs::absolute(fs::path(HAZBOX_SOURCE_DIR) / relative).lexically_normal().string();
}

void single_run(const std::string& deck, const std::string& dir) {
  fs::create_directories(dir);
  const std::string cmd = shell_word(HAZBOX_EXE) + " --export " + shell_word(dir) + " " +
                          shell_word(deck) + " " + shell_word(dir + "/report") + " " +
                          shell_word(dir + "/aux02") + " " + shell_word(dir + "/aux03");
  ASSERT_EQ(0, sh(cmd, dir).status) << cmd;
}

Shell split_deck(const std::string& deck, const std::string& args, const std::string& out) {
  return sh(shell_word(HAZBOX_SPLIT_EXE) + " " + shell_word(deck) + " " + args + " --hazbox " +
                shell_word(HAZBOX_EXE) + " " + shell_word(out) + " > /dev/null",
            fs::path(out).parent_path().string());
}

Shell merge_split(const std::string& out) {
  return sh(shell_word(HAZBOX_MERGE_EXE) + " " + shell_word(out) + " > /dev/null",
            fs::path(out).parent_path().string());
}

bool have_parallel() { return std::system("command -v parallel > /dev/null 2>&1") == 0; }

TEST(SplitAndMerge, UnsmoothedSourcesGiveASingleRunsExportsByteForByte) {
  if (!have_parallel()) GTEST_SKIP() << "GNU parallel is not installed";
  const std::string dir = fresh_dir("regions_exact");
  const std::string deck = deck_path("tests/regions/unsmoothed.deck");
  single_run(deck, dir + "/single");
  ASSERT_EQ(0, split_deck(deck, "--rows 12 --cols 13", dir + "/split").status);
  EXPECT_EQ(4u, read_manifest(dir + "/split/manifest.json").windows.size());
  const Shell run = sh("parallel -j 4 --joblog " + shell_word(dir + "/split/joblog") + " < " +
                           shell_word(dir + "/split/jobs"),
                       dir);
  ASSERT_EQ(0, run.status) << run.err;
  const Shell merged = merge_split(dir + "/split");
  ASSERT_EQ(0, merged.status) << merged.err;
  for (const char* name : kExports) {
    EXPECT_TRUE(
        SameLines(name, slurp(dir + "/single/" + name), slurp(dir + "/split/merged/" + name)));
  }
}

// The merged region's report.html carries the single run's sites, last map, curves, shares
// and sources bit for bit (the CSV files' numbers read back exactly).
void expect_same_page(const std::string& single, const std::string& merged) {
  const Json a = testkit::page_data(slurp(single)), b = testkit::page_data(slurp(merged));
  for (const char* k : {"isite", "row", "col", "lon", "lat", "cell"}) {
    EXPECT_EQ(testkit::page_array(a["site"][k]), testkit::page_array(b["site"][k])) << k;
  }
  for (const char* k : {"levels", "curves", "window"}) {
    EXPECT_EQ(testkit::page_array(a[k]), testkit::page_array(b[k])) << k;
  }
  // The merged files hold the maps of the last report block alone.
  ASSERT_EQ(std::min<std::size_t>(a["values"].size(), 1), b["values"].size());
  if (b["values"].size() == 1) {
    EXPECT_EQ(testkit::page_array(a["values"][a["values"].size() - 1]),
              testkit::page_array(b["values"][0]));
  }
  ASSERT_EQ(a["shares"].kind(), b["shares"].kind());
  if (a["shares"].kind() != Json::Kind::kNull) {
    for (const char* k : {"which", "values"}) {
      EXPECT_EQ(testkit::page_array(a["shares"][k]), testkit::page_array(b["shares"][k])) << k;
    }
  }
  ASSERT_EQ(a["sources"].size(), b["sources"].size());
  for (std::size_t s = 0; s < a["sources"].size(); ++s) {
    EXPECT_EQ(a["sources"][s]["name"].text(), b["sources"][s]["name"].text());
    for (std::size_t q = 0; q < a["sources"][s]["parts"].size(); ++q) {
      EXPECT_EQ(testkit::page_array(a["sources"][s]["parts"][q]),
                testkit::page_array(b["sources"][s]["parts"][q]));
    }
  }
  EXPECT_EQ(a["summary"]["title"].text(), b["summary"]["title"].text());
  EXPECT_EQ(a["summary"]["sha256"].text(), b["summary"]["sha256"].text());
}

// Golden decks without location smoothing, cut into windows of at most 3 inner sites: several
// report blocks, faults, degrees.minutes, line sites only; each merge equals its single run.
TEST(SplitAndMerge, GoldenDecksWithoutSmoothingMergeToTheirSingleRun) {
  const char* const decks[] = {"area_two",     "area_split", "fault_mixed", "fault_cases",
                               "grid_decimal", "grid_dms",   "lines_only"};
  for (const char* name : decks) {
    SCOPED_TRACE(name);
    const std::string dir = fresh_dir(std::string("regions_golden_") + name);
    const std::string deck = deck_path(std::string("tests/decks/") + name + ".deck");
    single_run(deck, dir + "/single");
    ASSERT_EQ(0, split_deck(deck, "--sites 3", dir + "/split").status);
    ASSERT_EQ(0, sh("sh " + shell_word(dir + "/split/jobs"), dir).status);
    const Shell merged = merge_split(dir + "/split");
    ASSERT_EQ(0, merged.status) << merged.err;
    for (const char* file : kExports) {
      EXPECT_TRUE(
          SameLines(file, slurp(dir + "/single/" + file), slurp(dir + "/split/merged/" + file)));
    }
    expect_same_page(dir + "/single/report.html", dir + "/split/merged/report.html");
  }
}

// hazbox-merge --return-periods and --levels give the merged maps the columns a single run
// with those options writes, byte for byte (the levels from each window's aux file 03), and
// sources.geojson is the single run's; a map
// that is not of the final hazard (the last source unreported) is refused for them.
TEST(SplitAndMerge, ReturnPeriodsAndLevelsOfTheMergeAreThoseOfASingleRun) {
  const std::string options = "--return-periods 474.56094,2475 --levels 0.02,0.1,0.5";
  for (const char* name : {"area_two", "fault_mixed"}) {
    SCOPED_TRACE(name);
    const std::string dir = fresh_dir(std::string("regions_extras_") + name);
    const std::string deck = deck_path(std::string("tests/decks/") + name + ".deck");
    fs::create_directories(dir + "/single");
    const std::string single =
        shell_word(HAZBOX_EXE) + " --export " + shell_word(dir + "/single") + " " + options + " " +
        shell_word(deck) + " " + shell_word(dir + "/single/report") + " " +
        shell_word(dir + "/single/aux02") + " " + shell_word(dir + "/single/aux03");
    ASSERT_EQ(0, sh(single, dir).status);
    ASSERT_EQ(0, split_deck(deck, "--sites 3", dir + "/split").status);
    ASSERT_EQ(0, sh("sh " + shell_word(dir + "/split/jobs"), dir).status);
    const Shell merged = sh(shell_word(HAZBOX_MERGE_EXE) + " " + shell_word(dir + "/split") + " " +
                                options + " > /dev/null",
                            dir);
    ASSERT_EQ(0, merged.status) << merged.err;
    for (const char* file : {"map.csv", "map.geojson", "sources.geojson"}) {
      EXPECT_TRUE(
          SameLines(file, slurp(dir + "/single/" + file), slurp(dir + "/split/merged/" + file)));
    }
    EXPECT_NE(std::string::npos, slurp(dir + "/split/merged/map.csv").find(",gm_rp2475,"));
  }
  const std::string dir = fresh_dir("regions_extras_unreported");
  std::string text = slurp(deck_path("tests/decks/area_two.deck"));
  text.replace(text.find(" 0      10.0 3       0.0ARE3"), 28, " 0      10.0-1       0.0ARE3");
  testkit::spit(dir + "/last_unreported.deck", text);
  ASSERT_EQ(0, split_deck(dir + "/last_unreported.deck", "--sites 3", dir + "/split").status);
  ASSERT_EQ(0, sh("sh " + shell_word(dir + "/split/jobs"), dir).status);
  const Shell refused =
      sh(shell_word(HAZBOX_MERGE_EXE) + " " + shell_word(dir + "/split") + " --levels 0.1", dir);
  EXPECT_EQ(2, refused.status);
  EXPECT_EQ(
      "hazbox-merge: site 1: the levels of its window's aux file 03 are not those of its map (a "
      "source after the last report, or an aux file 03 of another run): the maps' return "
      "periods and levels need the final hazard\n",
      refused.err);
  EXPECT_EQ(0, merge_split(dir + "/split").status);
}

// Rows of a CSV export, header and metadata left out, by their first `keys` fields.
std::map<std::string, std::vector<std::string>> rows_by(const std::string& text, int keys) {
  std::map<std::string, std::vector<std::string>> out;
  std::istringstream in(text);
  std::string line;
  for (int n = 0; std::getline(in, line); ++n) {
    if (n < 2) continue;
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string v; std::getline(fields, v, ',');) f.push_back(v);
    std::string key;
    for (int k = 0; k < keys; ++k) key += f[k] + ",";
    out[key] = f;
  }
  return out;
}

struct Difference {
  int rows = 0;      // rows with a value that differs
  double worst = 0;  // largest relative difference of a value of at least `least`
};
// Compares two exports row by row from column `first` on; the columns before it (site,
// lon, lat) must be equal.
Difference compare(const std::string& want, const std::string& got, int keys, std::size_t first,
                   double least) {
  const auto a = rows_by(want, keys), b = rows_by(got, keys);
  EXPECT_EQ(a.size(), b.size());
  Difference d;
  for (const auto& [key, f] : a) {
    const std::vector<std::string>& g = b.at(key);
    for (std::size_t i = 0; i < first; ++i) EXPECT_EQ(f[i], g[i]) << key << " column " << i;
    bool differs = false;
    for (std::size_t i = first; i < f.size(); ++i) {
      const double x = std::stod(f[i]), y = std::stod(g[i]);
      differs = differs || x != y;
      if (x >= least) d.worst = std::max(d.worst, std::fabs(y / x - 1));
    }
    d.rows += differs;
  }
  return d;
}

// 10,201 grid sites under 480 quadrilaterals (bench/region_deck.py) in 16 windows: radii of
// the radial tables meet second corners within rounding, which once stopped three windows in
// OUTSID; every window now ends normally and the merged map holds every site once.
TEST(SplitAndMerge, ALargeRegionOverManyQuadrilateralsEndsNormallyInEveryWindow) {
  const std::string dir = fresh_dir("regions_large");
  const std::string out = dir + "/split";
  ASSERT_EQ(0, split_deck(deck_path("tests/regions/many_quads.deck"), "", out).status);
  const Manifest m = read_manifest(out + "/manifest.json");
  ASSERT_EQ(16u, m.windows.size());
  ASSERT_EQ(0, sh("sh " + shell_word(out + "/jobs"), dir).status);
  for (const auto& w : m.windows) {
    const std::string err = slurp(out + "/" + w.name + "/stderr.txt");
    EXPECT_TRUE(err.ends_with("\n7777\n")) << w.name << ": " << err;
  }
  const Shell merged = merge_split(out);
  ASSERT_EQ(0, merged.status) << merged.err;
  const auto map = rows_by(slurp(out + "/merged/map.csv"), 1);
  EXPECT_EQ(10201u, map.size());
  for (int site = 1; site <= 10201; ++site) {
    EXPECT_EQ(1u, map.count(std::to_string(site) + ",")) << "site " << site;
  }
}

// --slots fills the slots in even waves and --threads sets each job's threads; the options
// that do not fit together or are out of range are refused with exit status 2 and the reason.
TEST(SplitOptions, SlotsAndThreadsPerJob) {
  const std::string dir = fresh_dir("regions_options");
  const std::string deck = deck_path("tests/regions/many_quads.deck");
  ASSERT_EQ(0, split_deck(deck, "--slots 15 --threads 2", dir + "/split").status);
  EXPECT_EQ(30u, read_manifest(dir + "/split/manifest.json").windows.size());
  std::istringstream jobs(slurp(dir + "/split/jobs"));
  for (std::string line; std::getline(jobs, line);) {
    EXPECT_NE(std::string::npos, line.find(" -j 2 --export ")) << line;
  }
  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"--threads 0", "--threads needs a whole number of 1 or more, not 0"},
      {"--threads 257", "--threads needs at most 256 threads, as hazbox -j takes, not 257"},
      {"--slots 4 --rows 3", "give --slots or --rows and --cols, not both"},
      {"--slots 3 --sites 1", "no multiple of 3 windows covers"},
      // The options are read as hazbox reads its own.
      {"--sites=0", "--sites needs a whole number of 1 or more, not 0"},
      {"--rows -2", "option '--rows' needs a value (R), not the option '-2'"},
      {"--split", "unknown option '--split'"},
      {"--help=1", "option '--help' takes no value"},
  };
  for (const Case& c : cases) {
    const std::string out = dir + "/refused";
    const Shell r = split_deck(deck, c.args, out);
    EXPECT_EQ(2, r.status) << c.args;
    EXPECT_NE(std::string::npos, r.err.find(c.message)) << c.args << ": " << r.err;
  }
}

// The example's area source APN1 is smoothed (sigs 15 km, border of 2 steps of 27.8 km):
// a site near an inner window edge misses the neighbours beyond its window's border, whose
// weights are exp(-9 * 3.44 / 2) = 2e-7 and less. The README quotes the figures printed here.
TEST(SplitAndMerge, SmoothedSourcesDifferOnlyByTheNeighboursBeyondTheBorder) {
  const std::string dir = fresh_dir("regions_smoothed");
  const std::string deck = deck_path("examples/region.deck");
  single_run(deck, dir + "/single");
  ASSERT_EQ(0, split_deck(deck, "--sites 40", dir + "/split").status);
  ASSERT_EQ(0, sh("sh " + shell_word(dir + "/split/jobs"), dir).status);
  ASSERT_EQ(0, merge_split(dir + "/split").status);
  const Difference map =
      compare(slurp(dir + "/single/map.csv"), slurp(dir + "/split/merged/map.csv"), 1, 3, 0);
  // Curves by block and site; rates of at least 1e-6 a year.
  const Difference curves = compare(slurp(dir + "/single/curves.csv"),
                                    slurp(dir + "/split/merged/curves.csv"), 4, 6, 1e-6);
  std::printf(
      "smoothed example in 4 windows: %d of 148 sites differ; extreme-value levels by at most "
      "%.2g, exceedance rates of 1e-6 a year or more by at most %.2g\n",
      map.rows, map.worst, curves.worst);
  EXPECT_GT(map.rows, 0);
  EXPECT_LT(map.worst, 1e-5);
  EXPECT_LT(curves.worst, 1e-4);
}

// A split of the example in 4 windows, run one job after another, with one window spoilt.
// Files of a window changed after its run: cut, doubled, empty, or another window's.
TEST(SplitAndMerge, RefusesWindowsMissingFailedOrFromAnotherDeck) {
  struct Case {
    std::string name, refusal;
    std::function<void(const std::string& w)> spoil;  // of window 4's folder
  };
  const auto cut = [](const char* file, std::size_t keep_lines, std::size_t less) {
    return [=](const std::string& w) {
      const std::string text = slurp(w + "/" + file);
      std::size_t at = 0;
      for (std::size_t n = 0; n < keep_lines; ++n) at = text.find('\n', at) + 1;
      ASSERT_NE(0u, keep_lines == 0 ? 1 : at);
      testkit::spit(w + "/" + file, text.substr(0, keep_lines > 0 ? at : text.size() - less));
    };
  };
  const auto none = [](const std::string&) {};
  const Case cases[] = {
      {"missing", "w002: missing: its job has not run", none},
      {"failed", "w003: failed: no normal end (file error: ", none},
      {"other_deck", "w004: from another deck: its curves.csv was made from ", none},
      {"curves_cut_at_a_row", "w004: failed: curves.csv holds 25 sites of block 1, the window 26",
       cut("curves.csv", 27, 0)},
      {"sources_cut_mid_row", "w004: failed: sources.csv is cut: its last line has no line end",
       cut("sources.csv", 0, 10)},
      {"curves_row_doubled", "w004: failed: curves.csv line 4 holds site 37 a second time",
       [](const std::string& w) {
         std::string text = slurp(w + "/curves.csv");
         const std::size_t row = text.find('\n', text.find('\n') + 1) + 1;
         text.insert(row, text.substr(row, text.find('\n', row) + 1 - row));
         testkit::spit(w + "/curves.csv", text);
       }},
      {"geojson_empty",
       "w004: failed: map.geojson does not parse whole (json: unexpected end at offset 0)",
       [](const std::string& w) { testkit::spit(w + "/map.geojson", ""); }},
      {"geojson_cut",
       "w004: failed: map.geojson does not parse whole (json: ", cut("map.geojson", 3, 0)},
      {"geojson_of_another_window", "w004: failed: map.geojson holds 39 sites, map.csv 26",
       [](const std::string& w) {
         fs::copy_file(w + "/../w003/map.geojson", w + "/map.geojson",
                       fs::copy_options::overwrite_existing);
       }},
      {"geojson_moved_site",
       "w004: failed: map.geojson site 37 is not that of map.csv: the map of another run",
       [](const std::string& w) {
         std::string text = slurp(w + "/map.geojson");
         text.insert(text.find("\"coordinates\": [") + 16, "1");
         testkit::spit(w + "/map.geojson", text);
       }},
      {"no_geojson", "w002: failed: no map.geojson",
       [](const std::string& w) { fs::remove(w + "/../w002/map.geojson"); }},
      // The 7777 of a deck whose occurrences are all 0: after its stop line.
      {"stop_line", "w003: failed: no normal end (stop 7777: apparent input err",
       [](const std::string& w) {
         testkit::spit(w + "/../w003/stderr.txt",
                       slurp(testkit::tests_path("golden/src_7777_occ/stderr.txt")));
       }},
      // The first row of curves.csv moved to site 1, a corner of the window's border.
      {"outside", "w004: failed: curves.csv line 3 holds a site outside the window",
       [](const std::string& w) {
         std::string curves = slurp(w + "/curves.csv");
         std::size_t at = curves.find('\n', curves.find('\n') + 1) + 1;
         for (int comma = 0; comma < 3; ++comma) at = curves.find(',', at) + 1;
         curves.replace(at, curves.find(',', at) - at, "1");
         testkit::spit(w + "/curves.csv", curves);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = fresh_dir("regions_refusal_" + c.name);
    const std::string out = dir + "/split";
    ASSERT_EQ(0, split_deck(deck_path("examples/region.deck"), "--sites 40", out).status);
    std::vector<std::string> jobs;
    std::istringstream in(slurp(out + "/jobs"));
    for (std::string l; std::getline(in, l);) jobs.push_back(l);
    ASSERT_EQ(4u, jobs.size());
    const std::vector<std::string> all_jobs = jobs;
    if (c.name == "missing") jobs.erase(jobs.begin() + 1);
    if (c.name == "failed") fs::create_directory(out + "/w003/aux03");  // aux file 03 cannot open
    for (const std::string& job : jobs) sh(job, dir);
    c.spoil(out + "/w004");
    if (c.name == "other_deck") {
      // The same region with other rates, split alike: its window 4 copied over ours.
      std::string deck = slurp(deck_path("examples/region.deck"));
      deck.replace(deck.find("  60.0  20.0"), 12, "  90.0  30.0");
      testkit::spit(dir + "/other.deck", deck);
      ASSERT_EQ(0, split_deck(dir + "/other.deck", "--sites 40", dir + "/other").status);
      ASSERT_EQ(0, sh("sh " + shell_word(dir + "/other/jobs"), dir).status);
      for (const auto& f : fs::directory_iterator(dir + "/other/w004")) {
        if (f.path().extension() != ".deck") {
          fs::copy(f.path(), out + "/w004", fs::copy_options::overwrite_existing);
        }
      }
    }
    const Shell merged = merge_split(out);
    EXPECT_EQ(2, merged.status);
    EXPECT_NE(std::string::npos, merged.err.find("1 of 4 windows cannot be merged")) << merged.err;
    EXPECT_NE(std::string::npos, merged.err.find(c.refusal)) << merged.err;
    EXPECT_FALSE(fs::exists(out + "/merged"));
    // jobs.failed holds the job line of the window that is missing or failed (none for a
    // window of another deck); rerunning it mends the split.
    const std::size_t rerun = std::string("0123")[c.refusal[3] - '1'] - '0';
    const bool mendable = c.name != "other_deck";
    EXPECT_EQ(mendable ? all_jobs[rerun] + "\n" : "", slurp(out + "/jobs.failed"));
    if (!mendable) continue;
    if (c.name == "failed") fs::remove(out + "/w003/aux03");
    ASSERT_EQ(0, sh("sh " + shell_word(out + "/jobs.failed"), dir).status);
    const Shell again = merge_split(out);
    EXPECT_EQ(0, again.status) << again.err;
    EXPECT_FALSE(fs::exists(out + "/jobs.failed"));
  }
}

// What the merge reads before any window: the manifest and the split deck. A manifest that
// leaves out a window or lists one twice, numbers out of bounds, a document nested a million
// deep, or a split deck changed after the split: exit status 2, one message, nothing written.
TEST(SplitAndMerge, RefusesAManifestThatDoesNotTileTheDeckOrADeckChangedSinceTheSplit) {
  struct Case {
    std::string name, refusal;
    std::function<std::string(const std::string& manifest)> change;
  };
  // The manifest with the first `from` replaced by `to`.
  const auto replaced = [](std::string from, std::string to) {
    return [=](std::string m) { return m.replace(m.find(from), from.size(), to); };
  };
  const auto window = [](const std::string& m, int n) {  // the line of window n
    std::size_t at = m.find("    {\"name\": \"w00" + std::to_string(n));
    return std::make_pair(at, m.find('\n', at) + 1 - at);
  };
  const Case cases[] = {
      {"window_left_out",
       "the windows do not tile the deck's window: row 4, column 1 is in no window",
       [&](std::string m) {
         const auto [at, n] = window(m, 2);
         m.erase(at, n);
         return m;
       }},
      {"window_doubled",
       "the windows do not tile the deck's window: window 'w002' is listed twice or its name or "
       "deck is not a plain name",
       [&](std::string m) {
         const auto [at, n] = window(m, 2);
         m.insert(at, m.substr(at, n));
         return m;
       }},
      {"name_with_a_path",
       "the windows do not tile the deck's window: window '../w002' is listed twice or its name "
       "or deck is not a plain name",
       replaced("\"name\": \"w002\"", "\"name\": \"../w002\"")},
      {"rows_to_int_max",
       "not a manifest of hazbox-split (json: 2147483647 is not a whole number from 0 to 1000000)",
       replaced("\"rows\": [1, 11]", "\"rows\": [1, 2147483647]")},
      {"rows_to_600",
       "the windows do not tile the deck's window: its window, border or line-site count is not "
       "one a deck can have",
       replaced("\"rows\": [1, 11]", "\"rows\": [1, 600]")},
      {"nested_a_million_deep",
       "not a manifest of hazbox-split (json: nested more than 64 deep at offset 64)",
       [](const std::string&) { return std::string(1000000, '['); }},
      {"deck_changed",
       "was changed after the split: its windows may not be the deck's; nothing "
       "was written",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = fresh_dir("regions_manifest_" + c.name);
    fs::copy_file(deck_path("examples/region.deck"), dir + "/region.deck");
    const std::string out = dir + "/split";
    ASSERT_EQ(0, split_deck(dir + "/region.deck", "--sites 40", out).status);
    if (c.change) {
      testkit::spit(out + "/manifest.json", c.change(slurp(out + "/manifest.json")));
    } else {
      testkit::spit(dir + "/region.deck", slurp(dir + "/region.deck") + "\n");
    }
    const Shell merged = merge_split(out);
    EXPECT_EQ(2, merged.status);
    EXPECT_NE(std::string::npos, merged.err.find(c.refusal)) << merged.err;
    EXPECT_EQ(1, std::count(merged.err.begin(), merged.err.end(), '\n')) << merged.err;
    EXPECT_FALSE(fs::exists(out + "/merged"));
  }
}

// A merge over an earlier one exchanges the folders: a link planted in the folder is not
// written through, and the split's own files are made afresh too.
TEST(SplitAndMerge, PlantedLinksAreReplacedNotWrittenThrough) {
  const std::string dir = fresh_dir("regions_links");
  const std::string out = dir + "/split";
  fs::create_directories(out);
  testkit::spit(dir + "/victim", "victim");
  fs::create_symlink("../victim", out + "/jobs");
  fs::create_symlink("../victim", out + "/manifest.json.tmp");
  ASSERT_EQ(0, split_deck(deck_path("tests/decks/area_two.deck"), "--sites 3", out).status);
  EXPECT_EQ("victim", slurp(dir + "/victim"));
  EXPECT_FALSE(fs::is_symlink(out + "/jobs"));
  EXPECT_FALSE(fs::exists(out + "/manifest.json.tmp"));
  ASSERT_EQ(0, sh("sh " + shell_word(out + "/jobs"), dir).status);
  ASSERT_EQ(0, merge_split(out).status);
  const std::string first = slurp(out + "/merged/map.csv");
  fs::create_symlink("../../victim", out + "/merged/stale");
  ASSERT_EQ(0, merge_split(out).status);
  EXPECT_EQ(first, slurp(out + "/merged/map.csv"));
  EXPECT_FALSE(fs::exists(out + "/merged/stale"));
  EXPECT_FALSE(fs::exists(out + "/merged.tmp"));
  EXPECT_EQ("victim", slurp(dir + "/victim"));
}

}  // namespace
}  // namespace hazbox::regions
