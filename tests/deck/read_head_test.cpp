/*
 * Checks that read_head fills a RunModel in stages and calls back after each one. steps_seen puts
 * a recording function on the three callbacks of a HeadSteps, reads a deck from memory and returns
 * the notes in call order, while the caller's RunModel keeps what was read. One test reads a whole
 * head; the other turns the table off and feeds a deck that breaks just there.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "deck.h"
#include "stop.h"
#include "testkit.h"

namespace hazbox {
namespace {

// The head of the shortest run, then a record the table cannot read.
std::string bad_table() {
  const std::string run = testkit::kEmptyRun;
  // The cut falls before the table's size record, so the x stands where its first integer is
  // expected and all records ahead of it stay readable.
  return run.substr(0, run.find("1 2\n")) + "x 2\n";
}

// Reads `text` with `steps`, each step noting how far the model is filled when it is called.
std::vector<std::string> steps_seen(const std::string& text, HeadSteps steps, RunModel& m) {
  std::istringstream in(text);
  std::ostringstream out;
  Deck deck;
  deck.attach(in);
  ReportFile rep;
  rep.attach(out);
  std::vector<std::string> seen;
  steps.run_mode_read = [&](const RunModel& r) {
    seen.push_back("run mode, exposure times " + std::to_string(r.exptim.nexp));
  };
  steps.grid_read = [&](const RunModel& r) {
    seen.push_back("grid, line sites " + std::to_string(r.grid.npts));
  };
  steps.levels_built = [&](const RunModel& r) {
    seen.push_back("levels, magnitudes " + std::to_string(r.atten.jent) + ", boxes " +
                   std::to_string(r.nbox.nbox));
  };
  read_head(deck, rep, m, steps);
  return seen;
}

TEST(ReadHead, CallsEachStepAsSoonAsItsRecordsAreIn) {
  RunModel m;
  const std::vector<std::string> seen = steps_seen(testkit::kEmptyRun, {}, m);
  const std::vector<std::string> want = {"run mode, exposure times 0", "grid, line sites 2",
                                         "levels, magnitudes 1, boxes 55"};
  EXPECT_EQ(want, seen);
  // The first step saw 0 exposure times, yet entry 1 holds 50 once the head is read.
  EXPECT_EQ(50, m.exptim.iexp(1));
  EXPECT_EQ(2, m.atten.mdis);
}

TEST(ReadHead, WithoutTheTableItEndsAtTheSiteLines) {
  RunModel m;
  HeadSteps steps;
  steps.table = false;
  const std::vector<std::string> seen = steps_seen(bad_table(), steps, m);
  const std::vector<std::string> want = {"run mode, exposure times 0", "grid, line sites 2"};
  EXPECT_EQ(want, seen);
  EXPECT_EQ(0, m.atten.jent);
  // With the table left on, the same text fails at its last record, which shows that the first
  // call stopped ahead of that record rather than accepting it.
  EXPECT_THROW(steps_seen(bad_table(), {}, m), InputError);
}

}  // namespace
}  // namespace hazbox
