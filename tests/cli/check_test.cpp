// hazbox --check: the summary, one deck per warning, no false warning on the decks of the
// tests and the example, and the messages of a run for decks that a run refuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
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
    "17.0 41.0 11.0 41.0\n"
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

// The two streams are kept apart because the tests treat them differently: the warnings in err are
// mostly compared whole, while out is only searched for lines of the summary.
struct Checked {
  int status;
  std::string out, err;
};

// Runs check_deck in this process, with string streams in place of the program's output. Tests
// that need the program's own ending, such as the stop message followed by its code, go through
// testkit::run_args instead.
Checked check(const std::string& deck_text) {
  // A folder of each test's own: ctest runs the tests of this file side by side.
  const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("check-") + t->test_suite_name() + "-" + t->name();
  // GoogleTest puts a '/' into the names of parameterised tests, which would make a subfolder of
  // the name here.
  for (char& ch : name) {
    if (ch == '/') ch = '-';
  }
  const std::string dir = testkit::fresh_dir(name);
  testkit::spit(dir + "/input.deck", deck_text);
  std::ostringstream out, err;
  const int status = check_deck(dir + "/input.deck", out, err);
  return {status, out.str(), err.str()};
}

// Replaces the first match only, so `from` must be long enough to hit the intended record. A text
// that is not found fails the test and leaves the deck as it was. The calls in kTraps are made
// while that table is initialised, outside the body of a test.
std::string with(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(std::string::npos, at) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// kBase with the table's magnitudes, and each row's ground motions with them, smallest first.
std::string rising_table() {
  // Lines of eight words are turned round after their first word, which is the table's name or the
  // distance of a row: "1.0 0.52221 ... 0.42093" becomes "1.0 0.42093 ... 0.52221". Header and
  // rows are reversed alike, so each motion stays under its own magnitude and only the order of
  // the columns changes.
  std::istringstream in(kBase);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    // The empty braces stand for the end-of-stream iterator, so the vector takes words until the
    // line runs out.
    std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    if (w.size() == 8) {
      std::reverse(w.begin() + 1, w.end());
      line = w[0];
      for (std::size_t k = 1; k < w.size(); ++k) line += " " + w[k];
    }
    // Lines of another length are copied unchanged, blanks included, since the source records are
    // read by column and would not survive being joined again with single blanks.
    out += line + "\n";
  }
  return out;
}

// kBase with a second area source before it, ARE1 smoothed (kind 98) with `sigs`, and a
// sigmax of 30 km (a border of 2).
std::string smoothed_after_another(const char* sigs) {
  return with(with(kBase, "0 0.\n", "0 30.\n"), " 1     100.0 0       0.0ARE1\n",
              " 1     100.0 0       0.0ARE0\n3 1 1\n13.2 41.8 13.8 41.8\n13.1 41.4 13.9 41.4\n"
              "13.2 41.0 13.8 41.0\n  50.0  20.0   8.0\n   5.0   5.5   6.0\n98     100.0 0       "
              "0.0ARE1 " +
                  std::string(sigs) + "\n");
}

// Each trap in one place, and its warning. The frame's trap is kBase's orientation as most
// decks of the tests have it, its new origin 40 km west of the grid.
struct Trap {
  // Shown when a case fails, but also read by the run test: a name with "scale" in it makes that
  // test expect the 2222 ending with the figures of the small scale, so no other trap may use the
  // word.
  const char* what;
  std::string deck;
  // Whole lines with their line ends, in the order they are printed, because they are joined and
  // compared with the entire output. An empty list means that the deck must give no warning at
  // all.
  std::vector<const char*> warnings;
  std::size_t in_run = 0;  // how many of the warnings, from the first, a run gives too
  int run_status = 0;      // the run's exit status
};
const Trap kTraps[] = {
    {"table magnitudes that rise",
     rising_table(),
     {"warning: deck line 10: the attenuation table's magnitudes rise from 4.5 (column 1) to 5 "
      "(column 2): the table is searched for the first column whose magnitude is below a "
      "level's, so a level is read off columns 1 and 2 (below the magnitude of column 2, off the "
      "last two), extrapolated; list the magnitudes largest first, each row's ground motions in "
      "the same order\n"},
     1},
    {"a fixed-column real without its point",
     with(kBase, "  50.0  20.0   8.0\n", "    50  20.0     8\n"),
     {"warning: deck line 24, columns 1-6 (F6.2 of the occurrence record): \"50\" has no "
      "decimal point, so it reads with 2 implied decimals as 0.5; write \"50.\" for 50\n",
      "warning: deck line 24, columns 13-18 (F6.2 of the occurrence record): \"8\" has no "
      "decimal point, so it reads with 2 implied decimals as 0.08; write \"8.\" for 8\n",
      "warning: deck line 24: source ARE1: the occurrences do not fall from level 1 (magnitude "
      "5: 0.5) to level 2 (magnitude 5.5: 20)\n"},
     2},
    {"a scale below the table's motions",
     with(kBase, "1.0 0 0.6 0\n", "0.1 0 0.6 0\n"),
     {"warning: deck line 19: source ARE1: its ground motion at the table's first distance (1 "
      "km) reaches 0.48306, at or above box level 55 (0.1092804 with scale 0.1 and sigma 0.6): a "
      "site that near stops the run with 2222; a scale of 0.45 is enough there\n"},
     1,
     1},
    {"a window past the corners",
     with(kBase, "1 7 1 3\n", "1 9 1 3\n"),
     {"warning: deck line 7: the window (rows 1-9, columns 1-3) reaches past the corners of the "
      "grid (rows 1-7, columns 1-3): its rows 8-9 lie outside the region the corners define, "
      "where the grid goes on with the same spacing\n"},
     1},
    {"points near the new origin",
     with(kBase, "17.0 41.0 11.0 41.0\n", "17.0 41.0 12.5 41.0\n"),
     {"warning: deck line 6: the sites: 1 point lies near new longitude 0, where the "
      "single-precision arc cosine of the new frame places points up to 27 m off, the most at "
      "the upper-left corner (new longitude 44.26201 km); move the second point of the "
      "orientation record (deck line 5) away from the region: at more than 121 km from it the "
      "error is below 10 m\n",
      "warning: deck line 19: source ARE1: 6 points lie near new longitude 0, where the "
      "single-precision arc cosine of the new frame places points up to 24 m off, the most at "
      "section line 2 point 1 (new longitude 51.26729 km); move the second point of the "
      "orientation record (deck line 5) away from the region: at more than 121 km from it the "
      "error is below 10 m\n"},
     2},
    {"a motion that falls by more than 10% as the magnitude rises",
     with(kBase, "   1.0 0.52221 0.50980", "   1.0 0.52221 0.60000"),
     {"warning: deck line 11: attenuation table row 1 (1.0 km): the ground motion falls by 13% "
      "from magnitude 7 (0.6) to 7.5 (0.52221); a level whose upper edge has the smaller "
      "motion counts all its earthquakes at the motion of its lower edge\n"},
     1},
    {"a saturating fall of less than 10%", with(kBase, "   1.0 0.52221", "   1.0 0.50900"), {}, 0},
    {"a step at the first distance",
     with(kBase, "   5.0 0.50059", "   1.0 0.50059"),
     {"warning: deck lines 11-12: attenuation table rows 1 and 2 share the distance 1.0 km "
      "with other ground motions: every box level above the motions of row 2 counts as "
      "reached out to 1.0 km, so an area source stops the run with 2222 at a site that near; "
      "give the first distance once\n"},
     1,
     1},
    {"a quadrilateral that is not convex",
     with(kBase, "13.1 41.4 13.9 41.4\n", "13.6 41.7 13.9 41.4\n"),
     {"warning: deck lines 21-22: source ARE1: quadrilateral 1 (section lines 1 and 2) is not "
      "convex, or its points cross: the area integration assumes convex quadrilaterals, so its "
      "areas are not to be trusted and a run may stop with a debug dump\n"},
     1},
    {"blanks inside fixed-column fields",
     with(kBase, "  50.0  20.0   8.0\n", "30 10 3 1\n"),
     {"warning: deck line 24, columns 1-6 (F6.2 of the occurrence record): \"30 10\" has blanks "
      "between its digits, which are ignored: it reads as 30.1\n",
      "warning: deck line 24, columns 7-12 (F6.2 of the occurrence record): \"3 1\" has blanks "
      "between its digits, which are ignored: it reads as 0.31\n"},
     2},
    {"a number across two fields",
     with(kBase, "  50.0  20.0   8.0\n", "  50.0   20.0\n"),
     {"warning: deck line 24, columns 10-13 (the occurrence record): \"20.0\" runs from one "
      "field into the next (F6.2 in columns 7-12, F6.2 in columns 13-18): it reads as 20 and "
      "0\n"},
     1},
    {"minutes of 60 or more",
     with(with(with(kBase, "1.0 0 0.6 0\n", "1.0 1 0.6 0\n"), "13.0 42.0 14.0 40.5 0.25\n",
               "13.0 42.0 14.0 40.30 0.15\n"),
          "13.2 41.8 13.8 41.8\n13.1 41.4 13.9 41.4\n13.2 41.0 13.8 41.0\n",
          "13.12 41.48 13.48 41.48\n13.06 41.24 13.54 41.24\n13.12 41.00 13.75 41.00\n"),
     {"warning: deck line 23: longitude 2 of section line 3 is 13.75, degrees.minutes with imode "
      "1, and has 75 minutes: hazbox takes it as 14.25 degrees; the minutes run from 0 to 59.99 "
      "(13.45 is 13 degrees 45 minutes)\n"},
     1},
    {"a smoothed source after another",
     smoothed_after_another("10.00"),
     {"warning: deck line 26: source ARE1 (kind 98) smooths the hazard of the source before it "
      "as well (ARE0): put the smoothed sources first\n"},
     1},
    {"sigs above sigmax",
     smoothed_after_another("40.00"),
     {"warning: deck line 26: source ARE1 (kind 98) smooths the hazard of the source before it "
      "as well (ARE0): put the smoothed sources first\n",
      "warning: deck line 26: source ARE1: sigs = 40 km is above sigmax = 30 km, whose border "
      "gives the sites near the window's edge their neighbours: raise sigmax to 40 or more\n"},
     2},
};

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
    // Each line is looked for on its own, so neither the order of the summary nor further lines in
    // it are tested here. The whole output is shown on a failure.
    EXPECT_NE(std::string::npos, c.out.find(line)) << line << c.out;
  }
}

TEST(Check, EachLikelyMistakeHasItsWarning) {
  // These cases go through --check alone, so in_run and run_status keep their defaults. Several
  // are pairs around a limit: equal occurrences in two levels count as not falling, but equal
  // motions at two distances are accepted, and so is a first row repeated with the same motions.
  // The source out of reach lies 3 degrees north of the grid, at about 111.2 km a degree 333.6 km,
  // past the table's last 300 km. The smaller window uses 6 x 2 = 12 of the 21 sites and leaves 9.
  const Trap cases[] = {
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
       {"warning: deck line 19: source ARE1: its nearest part is 333.6 km from the nearest site, "
        "beyond the last distance of the attenuation table (300.0 km): it reaches no box level "
        "at any site\n"}},
      {"a flat step with distance", with(kBase, "  40.0 0.17085", "  40.0 0.31979"), {}},
      {"a first row given twice",
       with(kBase, "   5.0 0.50059 0.47139 0.43126 0.37735 0.31089 0.23926 0.17280\n",
            "   1.0 0.52221 0.50980 0.49695 0.48306 0.46708 0.44726 0.42093\n"),
       {}},
      // No run-on warning; the -1 written without its decimal point has its own.
      {"a number that ends where a signed one begins",
       with(kBase, "0.0ARE1\n", "0.0ARE1   0.0 0.389-1\n"),
       {"warning: deck line 19, columns 41-45 (F5.2 of the source header or the end record "
        "(icode 99, yrnoc 0)): \"-1\" has no decimal point, so it reads with 2 implied decimals "
        "as -0.01; write \"-1.\" for -1\n"}},
      {"a window that leaves sites unused",
       with(kBase, "1 7 1 3\n", "2 7 1 2\n"),
       {"warning: the window (rows 2-7, columns 1-2 with the border) leaves 9 of the 21 sites "
        "of the grid unused (rows 1-7, columns 1-3 with a border of 0)\n"}},
  };
  // The shared traps are appended to the local cases so that their full lists of warnings are
  // compared here; the run test looks only at the first in_run of each.
  std::vector<Trap> all(std::begin(cases), std::end(cases));
  all.insert(all.end(), std::begin(kTraps), std::end(kTraps));
  for (const Trap& c : all) {
    SCOPED_TRACE(c.what);
    const Checked r = check(c.deck);
    // Warnings do not change the status of a check. That holds here even for the traps whose run
    // stops with status 1.
    EXPECT_EQ(0, r.status) << r.err;
    std::string want;
    for (const char* w : c.warnings) want += w;
    // Comparing the whole text also catches an extra warning, a changed order or a lost line end,
    // which a search for each warning would miss.
    EXPECT_EQ(want, r.err);
    EXPECT_NE(std::string::npos, r.out.find("warnings: " + std::to_string(c.warnings.size())));
  }
}

// A run warns of the traps in the words of --check, before its own ending, and its report and
// work files are those of the same run without the warnings; the 2222 stop of a scale too
// small names the source and what it reaches.
TEST(Check, ARunWarnsOfTheTrapsInTheSameWords) {
  // The folders are numbered, as the names of the traps hold blanks, apostrophes and a percent
  // sign.
  int n = 0;
  for (const Trap& c : kTraps) {
    SCOPED_TRACE(c.what);
    const std::string dir = testkit::fresh_dir("check-run-" + std::to_string(++n));
    testkit::spit(dir + "/t.deck", c.deck);
    // Only the deck is named, so the run derives t.report, t.aux02 and t.aux03 from it; the
    // comparison below relies on those names.
    const testkit::Outcome o = testkit::run_args(dir, "t.deck");
    std::string want, got;
    // Only the leading in_run warnings are expected, so a trap must list those that a run gives
    // before those that only --check gives.
    for (std::size_t k = 0; k < c.in_run; ++k) want += c.warnings[k];
    std::istringstream lines(o.err);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("warning: ", 0) == 0) got += line + "\n";
    }
    // Two comparisons are needed. This one shows that the run gives exactly these warnings
    // anywhere in its error output, and the next that nothing is printed before or between them.
    EXPECT_EQ(want, got);
    EXPECT_EQ(want, o.err.substr(0, want.size())) << "the warnings come first";
    EXPECT_EQ(c.run_status, o.exit_status) << o.err;
    // The reference run reads the same deck through run_program, in this process and with default
    // options, and writes to names of its own so that the files of the first run stay for the
    // comparison.
    const Files quiet{dir + "/t.deck", dir + "/q.report", dir + "/q.aux02", dir + "/q.aux03"};
    EXPECT_EQ(c.run_status, run_program(quiet, RunOptions{}));
    for (const char* ext : {"report", "aux02", "aux03"}) {
      // The contents are compared inside EXPECT_TRUE so that a difference prints the extension and
      // not two whole files. The traps that stop with status 1 are compared as well, so the
      // warnings must not alter what a stopped run leaves behind either.
      EXPECT_TRUE(testkit::slurp(dir + "/t." + ext) == testkit::slurp(dir + "/q." + ext)) << ext;
    }
    if (std::string(c.what).find("scale") != std::string::npos) {
      // The figures can be followed through enough_scale. The top level has magnitude 6, whose
      // motion in the table's first row is 0.48306. Box level 55 is 0.1092804 at scale 0.1, so
      // about 1.0928 at scale 1, and the first guess is 0.48306 / 1.0928 = 0.442. Rounded up to
      // two digits that is 0.45, whose level 55 of about 0.492 lies above the motion, while 0.44
      // would give only 0.481.
      EXPECT_TRUE(o.err.ends_with(
          "stop 2222: spread routine needs higher acceleration level; source ARE1 (deck line "
          "19) reaches 0.48306 at the table's first distance (1 km), above box level 55 "
          "(0.1092804): a scale of 0.45 is enough there\n\n2222\n"))
          << o.err;
    }
  }
}

// More sites than one run holds: the whole deck is read, the split that fits is shown, and
// the check ends as the run would, with 9999 naming hazbox-split.
TEST(Check, AWindowBeyondOneRunIsReadWholeWithItsSplit) {
  const Checked c = check(with(with(kBase, "1 7 1 3\n", "1 7 1 120\n"), "  50.0  20.0   8.0\n",
                               "    50  20.0   8.0\n"));
  EXPECT_EQ(1, c.status);
  for (const char* line :
       {"grid: 7 rows x 3 columns with a border of 0; window rows 1-7, columns 1-120 with the "
        "border (as read: rows 1-7, columns 1-120): 840 grid sites\n",
        "in all: 840 sites (840 grid sites with the border, plus 0 line sites)\n",
        "one run holds 701 sites: hazbox-split DECK OUTDIR cuts the window into 2 windows of up "
        "to 420 inner sites (up to 420 sites of a run with the border and the line sites)\n",
        "sources: 1, end record at deck line 26\n"}) {
    EXPECT_NE(std::string::npos, c.out.find(line)) << line << c.out;
  }
  // The sources past the window are checked too.
  EXPECT_NE(std::string::npos, c.err.find("\"50\" has no decimal point")) << c.err;
  // The ending with the stop message and its code is tested on the program itself, with a deck
  // that has only the large window. Only the end of the error output is compared, so warnings may
  // come before it.
  const std::string dir = testkit::fresh_dir("check-beyond-one-run");
  testkit::spit(dir + "/t.deck", with(kBase, "1 7 1 3\n", "1 7 1 120\n"));
  const testkit::Outcome o = testkit::run_args(dir, "--check t.deck");
  EXPECT_EQ(1, o.exit_status);
  EXPECT_TRUE(
      o.err.ends_with("stop 9999: irows=   7 icols= 120 pts on line=   0 exceeds maxdim "
                      "of  701; hazbox-split cuts the window into runs that fit (hazbox "
                      "--check DECK says how)\n\n9999\n"))
      << o.err;
}

// The warnings that the valid decks of the tests (golden exit status 0) and the example give,
// each read by hand: the fixtures keep their windows small, area_two's ARE3 has its highest
// rate at its highest magnitude, most have their new origin 30 to 45 km west of the grid,
// and the windows of grid_decimal and the example reach past their corners. A deck not in the
// table must give none.
TEST(Check, TestDecksAndTheExampleGiveOnlyTheirTrueWarnings) {
  const char* window = "warning: the window ";
  const char* sites = "warning: deck line 6: the sites: ";
  // The key is the deck's file name without its extension. The beginnings must stand in the order
  // in which the warnings are printed, because they are matched one by one. A new deck needs an
  // entry only if it gives warnings.
  const std::map<std::string, std::vector<const char*>> known = {
      {"area_corner_rounding", {window, sites}},
      {"area_crossed",
       {"warning: deck line 7: the window (rows 1-7, columns 1-5) reaches past the corners", sites,
        "warning: deck lines 21-22: source ARE1: quadrilateral 1",
        "warning: deck lines 22-23: source ARE1: quadrilateral 2",
        "warning: deck line 19: source ARE1: 3 points lie near new longitude 0"}},
      {"area_parts_lanes", {window, sites}},
      {"area_lines",
       {sites, "warning: deck line 22: source QUIE: 4 points lie near new longitude 0",
        "warning: deck line 28: source ARE1: 6 points lie near new longitude 0"}},
      {"area_smooth",
       {window, sites, "warning: deck line 21: source SMTH: 6 points lie near new longitude 0"}},
      {"area_split",
       {window, sites, "warning: deck line 19: source SPLT: 6 points lie near new longitude 0"}},
      {"area_two",
       {window, sites, "warning: deck line 19: source ARE1: 6 points lie near new longitude 0",
        "warning: deck line 26: source ARE2: 4 points lie near new longitude 0",
        "warning: deck line 32: source ARE3: 6 points lie near new longitude 0",
        "warning: deck line 39: source ARE3: the occurrences"}},
      {"fault_cases",
       {window, sites, "warning: deck line 19: source VFLT: 6 points lie near new longitude 0"}},
      {"fault_mixed",
       {window, sites, "warning: deck line 19: source ARE1: 6 points lie near new longitude 0",
        "warning: deck line 26: source FLT1: 5 points lie near new longitude 0",
        "warning: deck line 34: source FLT2: 4 points lie near new longitude 0",
        "warning: deck line 40: source FLT3: 1 point lies near new longitude 0",
        "warning: deck line 45: source FLT4: 2 points lie near new longitude 0"}},
      {"grid_decimal",
       {window,
        "warning: deck line 7: the window (rows 1-3, columns 1-4) reaches past the corners of "
        "the grid (rows 1-7, columns 1-3): its column 4 lies outside"}},
      {"grid_dms", {window, sites}},
      {"table_echo", {window}},
      {"region",
       {"warning: deck line 7: the window (rows 1-11, columns 1-13) reaches past the corners of "
        "the grid (rows 1-11, columns 1-10): its columns 11-13 lie outside",
        sites, "warning: deck line 28: source APN1: 3 points lie near new longitude 0",
        "warning: deck line 36: source TYRR: 5 points lie near new longitude 0",
        "warning: deck line 52: source FLT1: 2 points lie near new longitude 0"}},
  };
  // The example is listed by hand because it lies outside the decks folder and is taken without
  // looking for a golden exit status.
  std::vector<std::string> decks = {testkit::tests_path("../examples/region.deck")};
  for (const auto& entry : std::filesystem::directory_iterator(testkit::tests_path("decks"))) {
    const std::string exit =
        testkit::tests_path("golden/" + entry.path().stem().string() + "/exit");
    // Only decks whose golden run ended with status 0 belong here; those with another status are
    // left to the test of refused decks. The file must hold exactly the digit and a line end.
    if (entry.path().extension() == ".deck" && testkit::slurp(exit) == "0\n") {
      decks.push_back(entry.path().string());
    }
  }
  // Guards against a loop over nothing: if the folder or the golden files were not found as
  // expected, the test would otherwise pass with the example alone.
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
      // This must be an ASSERT, since the next line would read past the end of the list. It leaves
      // the whole test, so the decks that follow are not looked at after an unexpected warning.
      ASSERT_LT(n, want.size()) << "unexpected: " << line;
      // Position 0 means that the warning begins with the expected text. The rest of the line,
      // such as distances and counts of points, is not compared.
      EXPECT_EQ(0u, line.find(want[n++])) << line;
    }
    // Catches the opposite case, a listed warning that was no longer given.
    EXPECT_EQ(want.size(), n);
  }
}

// Decks that a run refuses: the same status and the same message (warnings aside), and the
// check writes no file.
TEST(Check, RefusedDecksEndAsTheirRunsDoAndNothingIsWritten) {
  // Counts the decks that were really compared, so that the last line of the test can tell a full
  // pass from one in which every deck was skipped.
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
    // The deck is copied into an empty folder of its own, so that the listing at the end shows
    // whatever the check may have written.
    std::filesystem::copy_file(entry.path(), dir + "/input.deck");
    const testkit::Outcome o = testkit::run_args(dir, "--check input.deck");
    // Applied to both the golden text and the output of the check, since a check may warn of more
    // than a run does. Using one function for both also evens out a missing line end after the
    // last line.
    const auto without_warnings = [](const std::string& text) {
      std::string kept;
      std::istringstream lines(text);
      for (std::string line; std::getline(lines, line);) {
        if (line.rfind("warning: ", 0) != 0) kept += line + "\n";
      }
      return kept;
    };
    const std::string err = without_warnings(o.err);
    // Stops met while the hazard is computed are beyond a check.
    if (name.rfind("dump_", 0) == 0 || name == "stop_2222_last_site") {
      // For these decks the check must succeed although the golden run stopped. They are not
      // counted as refused, and their messages and files are not compared.
      EXPECT_EQ(0, o.exit_status) << o.err;
      continue;
    }
    ++refused;
    EXPECT_EQ(want, o.exit_status);
    EXPECT_EQ(without_warnings(testkit::slurp(golden + "stderr.txt")), err);
    std::vector<std::string> files;
    for (const auto& f : std::filesystem::directory_iterator(dir)) {
      files.push_back(f.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    // The two text files are the output captured by run_args, so anything else beside the deck
    // would come from the check. The names are sorted first because a directory is listed in no
    // fixed order.
    EXPECT_EQ((std::vector<std::string>{"input.deck", "stderr.txt", "stdout.txt"}), files);
  }
  EXPECT_GT(refused, 20);
}

#if !defined(__SANITIZE_ADDRESS__)
// A device without line ends (the zero device) is read up to the longest line a deck may have,
// not into memory whole: one input error, under a memory limit that a whole read would pass.
TEST(Check, ADeviceWithoutLineEndsIsRefusedAsNoDeck) {
  const std::string dir = testkit::fresh_dir("check-zero");
  // The device never ends and never gives a line end, so a reader without a limit would grow until
  // it fails. The limit of ulimit -v is in units of 1024 bytes, about 1 GB of address space.
  // AddressSanitizer reserves far more than that for itself, which is why the test is left out of
  // such builds.
  const std::string cmd = "cd '" + dir + "' && ulimit -v 1000000 && timeout 60 '" + HAZBOX_EXE +
                          "' --check /dev/zero > stdout.txt 2> stderr.txt";
  const int raw = std::system(cmd.c_str());
  // std::system returns a wait status, so the exit code may be read only once WIFEXITED holds. A
  // check that hangs ends with the 124 of timeout and cannot pass for the 2 of an input error.
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << raw;
  EXPECT_EQ(
      "input error: deck line 1 is longer than 65536 characters: the file does not look like a "
      "deck\n",
      testkit::slurp(dir + "/stderr.txt"));
}
#endif

}  // namespace
}  // namespace hazbox
