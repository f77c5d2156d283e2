// Whole runs: every deck in the table below against its reviewed golden files.
// HAZBOX_REGENERATE=1 writes what a run produced to tests/golden/NAME.new/ for review;
// golden files are never overwritten.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "testkit.h"

namespace hazbox {
namespace {

using testkit::Outcome;

// One whole run to check, given by a row of kCases. The name is the key to everything on disk:
// WholeRunMatchesAtEveryThreadCount builds from it the paths of the deck, the starting aux file 03
// and the golden files, and the names of the run and of the test. A new row therefore needs its
// deck and golden files under the same name.
struct Case {
  // Also the last part of the gtest name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  // Shown in the trace of a failure only; no check depends on it.
  const char* what;
};

// Each deck is tests/decks/NAME.deck; a file tests/decks/NAME.aux03 is aux file 03 at the start.
const Case kCases[] = {
    {"grid_decimal", "grid in decimal degrees, border of 2, three exposure times"},
    {"grid_dms", "grid in degrees.minutes, ten exposure times (empty line after them)"},
    {"lines_only", "line sites only, twelve exposure times, g table with 10 magnitudes"},
    {"table_echo", "table whose first entry is 50: two decimals in row 1, five after"},
    {"line_limit", "three lines of 200 sites: 500 kept, the rest of the deck still read"},
    {"continued", "isw 1: the counts of aux file 03 come back out unchanged"},
    {"stop_5555_prob", "prob of 1.0"},
    {"stop_6666_corners", "both corners north of the new equator"},
    {"stop_4444_west", "upper-left corner at negative new longitude"},
    {"stop_3333_border", "grid step too large for sigmax"},
    {"stop_8888_rows", "window rows reversed"},
    {"stop_9999_cols", "window columns reversed"},
    {"stop_9999_sites", "20 x 20 window and 302 line sites"},
    {"stop_1111_jent", "11 magnitudes"},
    {"stop_0000_mdis", "21 distances"},
    {"stop_2222_sincos", "window beyond the 500-entry tables"},
    {"error_number", "a letter in a free-format number"},
    {"error_end", "the deck ends inside the attenuation table"},
    {"error_imode", "imode 2"},
    {"area_two", "two area sources sharing a distance table, one in two parts; iprint 0, 2, 3"},
    {"area_split", "levels split in two; iprint 4"},
    {"area_smooth", "a kind-98 area source smoothed over a bordered grid, and a line site"},
    {"area_lines", "area sources over line sites only, the first with iprint -1"},
    {"fault_mixed", "an area source, then faults: break points, kept, single and kept single"},
    {"fault_cases", "a V, a bent and a short fault: icase 0, 1 and 2, inside and outside the band"},
    {"fault_saturating", "a rock table whose motion falls from M 6.5 to 6.6 near the fault"},
    {"src_3333_parts", "an area source in 11 parts"},
    {"src_4444_lines", "51 section lines"},
    {"src_7777_occ", "all occurrences zero: 7777 without the end-of-run work"},
    {"src_fault_count", "a fault of 25 points"},
    {"src_error_yrnoc", "yrnoc 0 on a source that does not end the deck"},
    {"src_error_beta", "a zero rate at level 2: no beta"},
    {"src_error_area", "one section line: no area"},
    {"src_error_fault", "two equal consecutive fault points"},
    {"area_corner_rounding", "OUTSID unresolved at a corner sample, resolved 0.001 km inside it"},
    {"dump_inside", "an INSIDE dump shows what an earlier source and site left in its blocks"},
    {"dump_outsid", "an OUTSID dump shows the crossing points an earlier source left"},
    {"dump_outsid_grid", "the same dump after 35 sites: the crossing points of the last site"},
    {"stop_2222_last_site", "the last site passes the top box level: the stop at every count"},
    {"area_crossed", "integration warnings at all 35 sites of a window, in site order"},
    {"area_parts_lanes", "a long radial table, then a short one: nothing left from the first"},
};

// Test listings show the deck's name, not the bytes of the case.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string golden(const std::string& name, const std::string& file) {
  return testkit::tests_path("golden/" + name + "/" + file);
}

void write_new(const std::string& name, const Outcome& o) {
  const std::string dir = testkit::tests_path("golden/" + name + ".new");
  std::filesystem::create_directories(dir);
  testkit::spit(dir + "/report.txt", o.report);
  testkit::spit(dir + "/aux02", o.aux02);
  testkit::spit(dir + "/aux03", o.aux03);
  testkit::spit(dir + "/stderr.txt", o.err);
  // The line end matters: the test compares the exit file as text, with the same "\n" added.
  testkit::spit(dir + "/exit", std::to_string(o.exit_status) + "\n");
}

class Golden : public testing::TestWithParam<Case> {};

// The thread counts a deck runs at: 1, then HAZBOX_GOLDEN_THREADS (blank-separated; the
// thread sanitizer's job asks for 3 and 7), else 2 and 7.
std::vector<std::string> thread_counts() {
  // 1 has to come first, because its pass fills the screen text that the later passes are compared
  // with.
  std::vector<std::string> counts{"1"};
  const char* more = std::getenv("HAZBOX_GOLDEN_THREADS");
  // A variable that is set but empty gives no words, so the decks then run at 1 only; "3 7" gives
  // 1, 3 and 7.
  std::istringstream words(more != nullptr ? more : "2 7");
  for (std::string w; words >> w;) counts.push_back(w);
  return counts;
}

// Every deck at each of those counts: the site loop's threads must not change a byte of the
// report, the work files, the screen or the exit status.
TEST_P(Golden, WholeRunMatchesAtEveryThreadCount) {
  const Case& c = GetParam();
  SCOPED_TRACE(std::string(c.name) + ": " + c.what);
  const std::string deck =
      testkit::slurp(testkit::tests_path(std::string("decks/") + c.name + ".deck"));
  ASSERT_FALSE(deck.empty()) << "no deck for " << c.name;
  const std::string before_path = testkit::tests_path(std::string("decks/") + c.name + ".aux03");
  // Only used if the file exists; the run below gets a null pointer otherwise, which keeps a deck
  // without a starting file apart from one whose file is empty.
  const std::string before = testkit::slurp(before_path);
  // Stops before any run, and so before the regenerating step too: a new deck needs an exit file
  // in its golden directory before HAZBOX_REGENERATE can write anything.
  ASSERT_TRUE(std::filesystem::exists(golden(c.name, "exit"))) << "no golden files for " << c.name;
  std::string screen_on_one;
  for (const std::string& threads : thread_counts()) {
    SCOPED_TRACE(std::string("HAZBOX_THREADS=") + threads);
    setenv("HAZBOX_THREADS", threads.c_str(), 1);
    // The thread count is part of the run's name, as in area_two-7, so the passes of one deck have
    // different names.
    const Outcome o = testkit::run_deck(c.name + std::string("-") + threads, deck,
                                        std::filesystem::exists(before_path) ? &before : nullptr);
    unsetenv("HAZBOX_THREADS");
    // Any value of the variable turns this on, even an empty one. It comes before the comparisons,
    // which still run against the old golden files, so a changed result is written out and also
    // fails the test.
    if (std::getenv("HAZBOX_REGENERATE") != nullptr && threads == "1") write_new(c.name, o);
    // These checks are EXPECT, not ASSERT, so one pass shows every file that differs and the
    // remaining thread counts still run.
    EXPECT_EQ(testkit::slurp(golden(c.name, "exit")), std::to_string(o.exit_status) + "\n");
    EXPECT_TRUE(
        testkit::SameLines("report.txt", testkit::slurp(golden(c.name, "report.txt")), o.report));
    EXPECT_TRUE(
        testkit::SameLines("stderr.txt", testkit::slurp(golden(c.name, "stderr.txt")), o.err));
    EXPECT_TRUE(testkit::SameRecords("aux02", testkit::slurp(golden(c.name, "aux02")), o.aux02));
    EXPECT_TRUE(testkit::SameRecords("aux03", testkit::slurp(golden(c.name, "aux03")), o.aux03));
    // The screen has no golden file: the text at one thread is the reference for the other counts,
    // so a change that is the same at every count does not show here.
    if (threads == "1") {
      screen_on_one = o.out;
    } else {
      EXPECT_TRUE(testkit::SameLines("standard output", screen_on_one, o.out));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Decks, Golden, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           // Makes the test name end in the deck's name instead of an index, as in
                           // Decks/Golden.WholeRunMatchesAtEveryThreadCount/grid_dms, so a filter
                           // can pick one deck and keeps working when rows move.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace hazbox
