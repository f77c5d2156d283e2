// hazbox --check: the summary, one deck per warning, no false warning on the decks of the
// tests and the example, and the messages of a run for decks that a run refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "testkit.h"

namespace hazbox {
namespace {

// A window over the whole grid (7 rows, 3 columns, no border) and one area source near it.
const char kBase[] =
    "Check: one area source over the whole grid\n"
    "0 0.\n"
    "0.9 2 50 475\n"
    "1.0 0 0.6 0\n"
    "17.0 41.0 12.5 41.0\n"
    "13.0 42.0 14.0 40.5 0.25\n"
    "1 7 1 3\n"
    "0\n"
    "7 8\n"
    "CAMPBELL 7.5 7.0 6.5 6.0 5.5 5.0 4.5\n"
    "   1.0 0.52221 0.50980 0.49695 0.48306 0.46708 0.44726 0.42093\n"
    "   5.0 0.50059 0.47139 0.43126 0.37735 0.31089 0.23926 0.17280\n"
    "  10.0 0.44530 0.38664 0.31553 0.24050 0.17231 0.11780 0.07809\n"
    "  20.0 0.31979 0.24144 0.17166 0.11673 0.07713 0.05010 0.03224\n"
    "  40.0 0.17085 0.11560 0.07615 0.04938 0.03174 0.02031 0.01296\n"
    "  80.0 0.07516 0.04866 0.03125 0.01999 0.01275 0.00812 0.00517\n"
    " 150.0 0.03348 0.02141 0.01366 0.00871 0.00554 0.00353 0.00225\n"
    " 300.0 0.01344 0.00857 0.00545 0.00347 0.00221 0.00141 0.00090\n"
    " 1     100.0 0       0.0ARE1\n"
    "3 1 1\n"
    "13.2 41.8 13.8 41.8\n"
    "13.1 41.4 13.9 41.4\n"
    "13.2 41.0 13.8 41.0\n"
    "  50.0  20.0   8.0\n"
    "   5.0   5.5   6.0\n"
    "99       0.0\n";

struct Checked {
  int status;
  std::string out, err;
};

Checked check(const std::string& deck_text) {
  // A folder of each test's own: ctest runs the tests of this file side by side.
  const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("check-") + t->test_suite_name() + "-" + t->name();
  for (char& ch : name) {
    if (ch == '/') ch = '-';
  }
  const std::string dir = testkit::fresh_dir(name);
  testkit::spit(dir + "/input.deck", deck_text);
  std::ostringstream out, err;
  const int status = check_deck(dir + "/input.deck", out, err);
  return {status, out.str(), err.str()};
}

std::string with(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(std::string::npos, at) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(Check, SummaryOfAValidDeckWithoutWarnings) {
  const Checked c = check(kBase);
  EXPECT_EQ(0, c.status);
  EXPECT_EQ("", c.err);
  for (const char* line :
       {"title: Check: one area source over the whole grid\n",
        "grid: 7 rows x 3 columns with a border of 0; window rows 1-7, columns 1-3 with the "
        "border (as read: rows 1-7, columns 1-3): 21 grid sites\n",
        "line sites: 0\n", "in all: 21 sites (21 grid sites with the border, plus 0 line sites)\n",
        "attenuation table: 7 magnitudes x 8 distances (CAMPBELL), 1 to 300 km\n",
        "source 1: area, ARE1, 3 levels, yearly rates 0.5 (magnitude 5) to 0.08 (magnitude 6), "
        "2 quadrilaterals\n",
        "sources: 1, end record at deck line 26\n", "warnings: 0\n"}) {
    EXPECT_NE(std::string::npos, c.out.find(line)) << line << c.out;
  }
}

TEST(Check, EachLikelyMistakeHasItsWarning) {
  struct Case {
    const char* what;
    std::string deck;
    std::vector<const char*> warnings;
  };
  const Case cases[] = {
      {"blanks inside fixed-column fields",
       with(kBase, "  50.0  20.0   8.0\n", "30 10 3 1\n"),
       {"warning: deck line 24, columns 1-6 (F6.2 of the occurrence record): \"30 10\" has blanks "
        "between its digits, which are ignored: it reads as 30.1\n",
        "warning: deck line 24, columns 7-12 (F6.2 of the occurrence record): \"3 1\" has blanks "
        "between its digits, which are ignored: it reads as 0.31\n"}},
      {"a number across two fields",
       with(kBase, "  50.0  20.0   8.0\n", "  50.0   20.0\n"),
       {"warning: deck line 24, columns 10-13 (the occurrence record): \"20.0\" runs from one "
        "field into the next (F6.2 in columns 7-12, F6.2 in columns 13-18): it reads as 20 and "
        "0\n"}},
      {"rates that rise",
       with(kBase, "  50.0  20.0   8.0\n", "  50.0  20.0  28.0\n"),
       {"warning: deck line 24: source ARE1: the occurrences do not fall from level 2 "
        "(magnitude 5.5: 20) to level 3 (magnitude 6: 28)\n"}},
      {"equal rates",
       with(kBase, "  50.0  20.0   8.0\n", "  50.0  50.0   8.0\n"),
       {"warning: deck line 24: source ARE1: the occurrences do not fall from level 1 "
        "(magnitude 5: 50) to level 2 (magnitude 5.5: 50)\n"}},
      {"a table that rises with distance",
       with(kBase, "  40.0 0.17085", "  40.0 0.35000"),
       {"warning: attenuation table: at magnitude 7.5 the ground motion rises with distance, "
        "from 0.31979 at 20.0 km to 0.35 at 40.0 km\n"}},
      {"a source out of reach",
       with(kBase, "13.2 41.8 13.8 41.8\n13.1 41.4 13.9 41.4\n13.2 41.0 13.8 41.0\n",
            "13.2 45.8 13.8 45.8\n13.1 45.4 13.9 45.4\n13.2 45.0 13.8 45.0\n"),
       {"warning: deck line 19: source ARE1: its nearest part is 333.1 km from the nearest site, "
        "beyond the last distance of the attenuation table (300.0 km): it reaches no box level "
        "at any site\n"}},
      {"a motion that falls by more than 10% as the magnitude rises",
       with(kBase, "   1.0 0.52221 0.50980", "   1.0 0.52221 0.60000"),
       {"warning: deck line 11: attenuation table row 1 (1.0 km): the ground motion falls by 13% "
        "from magnitude 7 (0.6) to 7.5 (0.52221); a level whose upper edge has the smaller "
        "motion counts all its earthquakes at the motion of its lower edge\n"}},
      {"a saturating fall of less than 10%", with(kBase, "   1.0 0.52221", "   1.0 0.50900"), {}},
      {"a flat step with distance", with(kBase, "  40.0 0.17085", "  40.0 0.31979"), {}},
      {"a first row given twice",
       with(kBase, "   5.0 0.50059 0.47139 0.43126 0.37735 0.31089 0.23926 0.17280\n",
            "   1.0 0.52221 0.50980 0.49695 0.48306 0.46708 0.44726 0.42093\n"),
       {}},
      {"a number that ends where a signed one begins",
       with(kBase, "0.0ARE1\n", "0.0ARE1   0.0 0.389-1\n"),
       {}},
      {"a step at the first distance",
       with(kBase, "   5.0 0.50059", "   1.0 0.50059"),
       {"warning: deck lines 11-12: attenuation table rows 1 and 2 share the distance 1.0 km "
        "with other ground motions: every box level above the motions of row 2 counts as "
        "reached out to 1.0 km, so an area source stops the run with 2222 at a site that near; "
        "give the first distance once\n"}},
      {"a quadrilateral that is not convex",
       with(kBase, "13.1 41.4 13.9 41.4\n", "13.6 41.7 13.9 41.4\n"),
       {"warning: deck lines 21-22: source ARE1: quadrilateral 1 (section lines 1 and 2) is not "
        "convex, or its points cross: the area integration assumes convex quadrilaterals, so its "
        "areas are not to be trusted and a run may stop with a debug dump\n"}},
      {"a window that leaves sites unused",
       with(kBase, "1 7 1 3\n", "2 7 1 2\n"),
       {"warning: the window (rows 2-7, columns 1-2 with the border) leaves 9 of the 21 sites "
        "of the grid unused (rows 1-7, columns 1-3 with a border of 0)\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Checked r = check(c.deck);
    EXPECT_EQ(0, r.status) << r.err;
    std::string want;
    for (const char* w : c.warnings) want += w;
    EXPECT_EQ(want, r.err);
    EXPECT_NE(std::string::npos, r.out.find("warnings: " + std::to_string(c.warnings.size())));
  }
}

// The warnings that the valid decks of the tests (golden exit status 0) and the example give,
// each read by hand: the fixtures keep their windows small, and area_two's ARE3 has its highest
// rate at its highest magnitude. A deck not in the table must give none.
TEST(Check, TestDecksAndTheExampleGiveOnlyTheirTrueWarnings) {
  const char* window = "warning: the window ";
  const std::map<std::string, std::vector<const char*>> known = {
      {"area_corner_rounding", {window}},
      {"area_crossed",
       {"warning: deck lines 21-22: source ARE1: quadrilateral 1",
        "warning: deck lines 22-23: source ARE1: quadrilateral 2"}},
      {"area_parts_lanes", {window}},
      {"area_smooth", {window}},
      {"area_split", {window}},
      {"area_two", {window, "warning: deck line 39: source ARE3: the occurrences"}},
      {"fault_cases", {window}},
      {"fault_mixed", {window}},
      {"grid_decimal", {window}},
      {"grid_dms", {window}},
      {"table_echo", {window}},
  };
  std::vector<std::string> decks = {testkit::tests_path("../examples/region.deck")};
  for (const auto& entry : std::filesystem::directory_iterator(testkit::tests_path("decks"))) {
    const std::string exit =
        testkit::tests_path("golden/" + entry.path().stem().string() + "/exit");
    if (entry.path().extension() == ".deck" && testkit::slurp(exit) == "0\n") {
      decks.push_back(entry.path().string());
    }
  }
  EXPECT_GT(decks.size(), 12u);
  for (const std::string& deck : decks) {
    SCOPED_TRACE(deck);
    const auto it = known.find(std::filesystem::path(deck).stem().string());
    const std::vector<const char*> want =
        it == known.end() ? std::vector<const char*>{} : it->second;
    std::ostringstream out, err;
    EXPECT_EQ(0, check_deck(deck, out, err));
    std::istringstream lines(err.str());
    std::string line;
    std::size_t n = 0;
    while (std::getline(lines, line)) {
      ASSERT_LT(n, want.size()) << "unexpected: " << line;
      EXPECT_EQ(0u, line.find(want[n++])) << line;
    }
    EXPECT_EQ(want.size(), n);
  }
}

// Decks that a run refuses: the same status and the same message (warnings aside), and the
// check writes no file.
TEST(Check, RefusedDecksEndAsTheirRunsDoAndNothingIsWritten) {
  int refused = 0;
  for (const auto& entry : std::filesystem::directory_iterator(testkit::tests_path("decks"))) {
    if (entry.path().extension() != ".deck") continue;
    const std::string name = entry.path().stem().string();
    const std::string golden = testkit::tests_path("golden/" + name + "/");
    if (!std::filesystem::exists(golden + "exit")) continue;
    const int want = std::stoi(testkit::slurp(golden + "exit"));
    if (want == 0) continue;
    SCOPED_TRACE(name);
    const std::string dir = testkit::fresh_dir("check-" + name);
    std::filesystem::copy_file(entry.path(), dir + "/input.deck");
    const testkit::Outcome o = testkit::run_args(dir, "--check input.deck");
    std::string err;
    std::istringstream lines(o.err);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("warning: ", 0) != 0) err += line + "\n";
    }
    // Stops met while the hazard is computed are beyond a check.
    if (name.rfind("dump_", 0) == 0 || name == "stop_2222_last_site") {
      EXPECT_EQ(0, o.exit_status) << o.err;
      continue;
    }
    ++refused;
    EXPECT_EQ(want, o.exit_status);
    EXPECT_EQ(testkit::slurp(golden + "stderr.txt"), err);
    std::vector<std::string> files;
    for (const auto& f : std::filesystem::directory_iterator(dir)) {
      files.push_back(f.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ((std::vector<std::string>{"input.deck", "stderr.txt", "stdout.txt"}), files);
  }
  EXPECT_GT(refused, 20);
}

}  // namespace
}  // namespace hazbox
