// Whole runs with --export: the files of every golden deck that ends normally against their
// reviewed copies, and the values read back against the report's printed numbers.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testkit.h"

namespace hazbox {
namespace {

namespace fs = std::filesystem;

const char* const kDecks[] = {"area_lines", "area_smooth", "area_split",  "area_two",
                              "continued",  "fault_cases", "fault_mixed", "grid_decimal",
                              "grid_dms",   "line_limit",  "lines_only",  "table_echo"};

// Runs tests/decks/NAME.deck with --export out --all-blocks in a folder of its own; `tag`
// keeps the folders of tests that ctest runs side by side apart.
testkit::Outcome run_export(const std::string& tag, const std::string& name) {
  const std::string dir = testkit::fresh_dir("export-" + tag + "-" + name);
  testkit::spit(dir + "/input.deck",
                testkit::slurp(testkit::tests_path("decks/" + name + ".deck")));
  const std::string aux03 = testkit::tests_path("decks/" + name + ".aux03");
  if (fs::exists(aux03)) fs::copy_file(aux03, dir + "/aux03");
  return testkit::run_args(dir, "--export out --all-blocks input.deck report.txt aux02 aux03");
}

std::set<std::string> files_in(const std::string& dir) {
  std::set<std::string> names;
  if (fs::exists(dir)) {
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  }
  return names;
}

// HAZBOX_REGENERATE=1 writes what a run exported to tests/export/runs/NAME.new/.
TEST(ExportRuns, GoldenDecksExportTheirReviewedFiles) {
  for (const char* name : kDecks) {
    SCOPED_TRACE(name);
    const testkit::Outcome o = run_export("golden", name);
    ASSERT_EQ(0, o.exit_status) << o.err;
    // The report and the work files stay those of the run without --export.
    const std::string golden = testkit::tests_path(std::string("golden/") + name);
    EXPECT_TRUE(testkit::SameLines("report.txt", testkit::slurp(golden + "/report.txt"), o.report));
    EXPECT_EQ(testkit::slurp(golden + "/aux02"), o.aux02);
    EXPECT_EQ(testkit::slurp(golden + "/aux03"), o.aux03);
    const std::string got = o.dir + "/out";
    const std::string want = testkit::tests_path(std::string("export/runs/") + name);
    if (std::getenv("HAZBOX_REGENERATE") != nullptr) {
      fs::remove_all(want + ".new");
      fs::copy(got, want + ".new");
    }
    EXPECT_EQ(files_in(want), files_in(got));
    for (const std::string& f : files_in(want)) {
      EXPECT_TRUE(
          testkit::SameLines(f, testkit::slurp(want + "/" + f), testkit::slurp(got + "/" + f)));
    }
  }
}

TEST(ExportRuns, ARunThatStopsEarlyOrCannotMakeTheFolderExportsNothing) {
  const testkit::Outcome stopped = run_export("stopped", "src_7777_occ");
  EXPECT_EQ(1, stopped.exit_status);
  EXPECT_EQ(std::set<std::string>{}, files_in(stopped.dir + "/out"));

  const std::string dir = testkit::fresh_dir("export-blocked");
  testkit::spit(dir + "/input.deck", testkit::slurp(testkit::tests_path("decks/area_two.deck")));
  testkit::spit(dir + "/out", "a file where the folder should be");
  const testkit::Outcome o =
      testkit::run_args(dir, "--export out input.deck report.txt aux02 aux03");
  EXPECT_EQ(2, o.exit_status);
  EXPECT_EQ("file error: cannot make the export folder 'out': Not a directory\n", o.err);
  EXPECT_EQ("", o.aux03);  // stopped before the sources: aux file 03 is not rewritten
}

// A continued run whose export fails at the normal end (a folder where curves.csv goes) is
// no normal end: aux file 03 keeps the counts it carried in.
TEST(ExportRuns, AnExportThatFailsAtTheEndLeavesAuxFile03AsItWas) {
  const std::string dir = testkit::fresh_dir("export-blocked-file");
  testkit::spit(dir + "/input.deck", testkit::slurp(testkit::tests_path("decks/continued.deck")));
  const std::string before = testkit::slurp(testkit::tests_path("decks/continued.aux03"));
  testkit::spit(dir + "/aux03", before);
  fs::create_directories(dir + "/out/curves.csv");
  const testkit::Outcome o =
      testkit::run_args(dir, "--export out input.deck report.txt aux02 aux03");
  EXPECT_EQ(2, o.exit_status) << o.err;
  EXPECT_NE(std::string::npos, o.err.find("curves.csv")) << o.err;
  EXPECT_TRUE(before == o.aux03) << "aux03 was rewritten";
}

TEST(ExportRuns, GeoJsonParsesWithOneFeaturePerMapRow) {
  const testkit::Outcome o = run_export("json", "area_two");
  ASSERT_EQ(0, o.exit_status) << o.err;
  for (const char* stem : {"map", "map_block1", "map_block3"}) {
    SCOPED_TRACE(stem);
    const std::string base = o.dir + "/out/" + stem;
    const std::string cmd =
        "/usr/bin/python3 -c 'import json,sys; "
        "d=json.load(open(sys.argv[1])); print(len(d[\"features\"]))' '" +
        base + ".geojson' > '" + base + ".count'";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    std::istringstream csv(testkit::slurp(base + ".csv"));
    std::string line;
    int rows = -2;  // the metadata line and the header
    while (std::getline(csv, line)) ++rows;
    EXPECT_EQ(std::to_string(rows) + "\n", testkit::slurp(base + ".count"));
    EXPECT_EQ(6, rows);
  }
}

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> f;
  std::stringstream s(line);
  for (std::string x; std::getline(s, x, ',');) f.push_back(x);
  return f;
}

std::string printed(const char* layout, const std::string& value) {
  char b[32];
  std::snprintf(b, sizeof b, layout, static_cast<double>(std::stof(value)));
  return b;
}

// Each site section of the report: its header line, table rows and extreme-value lines.
struct Section {
  std::string site;
  std::vector<std::string> rows, levels;
};

std::vector<Section> sections(const std::string& report) {
  std::vector<Section> all;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(" site at long", 0) == 0) all.push_back({line, {}, {}});
    if (all.empty()) continue;
    if (line.find("ext prob =") != std::string::npos) all.back().levels.push_back(line);
    if (line.size() == 89 && std::isdigit(static_cast<unsigned char>(line[8])) &&
        all.back().levels.empty()) {
      all.back().rows.push_back(line);
    }
  }
  return all;
}

// curves.csv read back gives the report's exc/yr columns (F9.5) and the map gives its
// extreme-value lines (F7.3), site by site, for the blocks that print a table.
TEST(ExportRuns, ValuesReadBackAsTheReportPrintsThem) {
  for (const char* name : {"area_two", "fault_mixed"}) {
    SCOPED_TRACE(name);
    const testkit::Outcome o = run_export("read", name);
    ASSERT_EQ(0, o.exit_status) << o.err;
    const std::vector<Section> report = sections(o.report);
    std::istringstream curves(testkit::slurp(o.dir + "/out/curves.csv"));
    std::string line;
    std::getline(curves, line);
    std::getline(curves, line);
    const std::size_t levels = (split(line).size() - 6) / 2;
    std::size_t checked = 0;
    for (const Section& s : report) {
      ASSERT_TRUE(std::getline(curves, line));
      const std::vector<std::string> f = split(line);
      SCOPED_TRACE(s.site);
      EXPECT_EQ(s.site,
                " site at long " + printed("%8.3f", f[4]) + ", lat " + printed("%8.3f", f[5]));
      for (std::size_t r = 0; r < s.rows.size(); ++r) {
        EXPECT_EQ(s.rows[r].substr(18, 9), printed("%9.5f", f[6 + r])) << s.rows[r];
        EXPECT_EQ(s.rows[r].substr(64, 9), printed("%9.5f", f[6 + levels + r])) << s.rows[r];
        ++checked;
      }
    }
    EXPECT_GT(checked, 100u);
    // Both decks have 6 sites and print their blocks first: the map of the last printed
    // block against its extreme-value lines.
    const std::size_t sites = 6;
    const std::string block = std::to_string(report.size() / sites);
    std::istringstream map(testkit::slurp(o.dir + "/out/map_block" + block + ".csv"));
    std::getline(map, line);
    std::getline(map, line);
    const std::size_t nexp = (split(line).size() - 3) / 2;
    for (std::size_t i = report.size() - sites; i < report.size(); ++i) {
      ASSERT_TRUE(std::getline(map, line));
      const std::vector<std::string> f = split(line);
      ASSERT_EQ(nexp, report[i].levels.size());
      for (std::size_t j = 0; j < nexp; ++j) {
        EXPECT_EQ(report[i].levels[j].substr(21, 7), printed("%7.3f", f[3 + j]));
        EXPECT_EQ(report[i].levels[j].substr(63, 7), printed("%7.3f", f[3 + nexp + j]));
      }
    }
  }
}

}  // namespace
}  // namespace hazbox
