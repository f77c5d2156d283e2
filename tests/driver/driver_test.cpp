// The run driver: prompts, file names, and the runs that end before the deck is read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testkit.h"

namespace hazbox {
namespace {

const char kEmptyRun[] =
    "Sites on one line, no sources\n"
    "0 0.\n"
    "0.9 1 50\n"
    "1.0 0 0.5 0\n"
    "13.0 41.0 16.5 41.0\n"
    "13.0 42.0 14.0 40.5 0.25\n"
    "0 0 0 0\n"
    "1\n"
    "2\n"
    "13.5 41.5 14.5 41.5\n"
    "1 2\n"
    "T 6.0\n"
    "10 0.1\n"
    "100 0.01\n"
    "99\n";

TEST(Driver, PromptsOneLineEachAndEndsWithTheCode) {
  const testkit::Outcome o = testkit::run_deck("prompts", kEmptyRun);
  EXPECT_EQ(0, o.exit_status);
  EXPECT_EQ(
      "Enter input file name  \nEnter output file name  \nEnter auxilliary file name 02  \n"
      "Enter auxilliary file name 03  \n",
      o.out);
  EXPECT_EQ("\n7777\n", o.err);
  EXPECT_EQ(2u * (4 + 220 + 4), o.aux03.size());
}

TEST(Driver, AThreadCountThatIsNotAWholeNumberIsRefused) {
  for (const char* bad : {"0", "-2", "4x", "", "257"}) {
    SCOPED_TRACE(std::string("HAZBOX_THREADS=") + bad);
    setenv("HAZBOX_THREADS", bad, 1);
    const testkit::Outcome o = testkit::run_deck("threads", kEmptyRun);
    unsetenv("HAZBOX_THREADS");
    EXPECT_EQ(2, o.exit_status);
    EXPECT_EQ("error: HAZBOX_THREADS = \"" + std::string(bad) +
                  "\": a whole number of threads from 1 to 256 expected\n",
              o.err);
  }
}

TEST(Driver, NamesAreTheFirstSixtyCharactersWithoutTrailingBlanks) {
  const std::string dir = testkit::fresh_dir("names");
  const std::string deck(60, 'd');
  testkit::spit(dir + "/" + deck, kEmptyRun);
  const testkit::Outcome o =
      testkit::run_in_dir(dir, deck + "IGNORED\nreport.txt   \naux02\naux03\n");
  EXPECT_EQ(0, o.exit_status) << o.err;
  EXPECT_NE(std::string::npos, o.report.find("no sources"));
}

TEST(Driver, MissingDeckOrMissingNamesEndWithStatusTwo) {
  {
    const testkit::Outcome o =
        testkit::run_deck("missing-deck", "", nullptr, "absent.deck\nreport.txt\naux02\naux03\n");
    EXPECT_EQ(2, o.exit_status);
    EXPECT_EQ("file error: cannot open input deck 'absent.deck': No such file or directory\n",
              o.err);
  }
  {
    const testkit::Outcome o = testkit::run_deck("no-names", kEmptyRun, nullptr, "input.deck\n");
    EXPECT_EQ(2, o.exit_status);
    EXPECT_EQ("file error: no file name given for the report\n", o.err);
  }
}

TEST(Driver, ContinuationWithoutAnAuxFile03BehavesAsANewRun) {
  std::string deck = kEmptyRun;
  deck.replace(deck.find("0 0.\n"), 5, "1 0.\n");
  const testkit::Outcome o = testkit::run_deck("continue-empty", deck);
  EXPECT_EQ(0, o.exit_status) << o.err;
  EXPECT_NE(std::string::npos, o.report.find(" isw=1: run continuation; add to previous results"));
  EXPECT_EQ(std::string(2 * 228, '\0').size(), o.aux03.size());
}

TEST(Driver, AuxFile03ThatDoesNotFitTheRunIsRefusedAndKept) {
  std::string deck = kEmptyRun;
  deck.replace(deck.find("0 0.\n"), 5, "1 0.\n");
  std::string three;  // three records of 55 zeros for a run of two sites
  for (int r = 0; r < 3; ++r) {
    three += std::string("\xdc\0\0\0", 4) + std::string(220, '\0') + std::string("\xdc\0\0\0", 4);
  }
  const testkit::Outcome o = testkit::run_deck("aux03-too-long", deck, &three);
  EXPECT_EQ(2, o.exit_status);
  EXPECT_EQ(
      "file error: aux file 03 'aux03' holds 3 site records but this run has 2 sites: it belongs "
      "to another window or other site lines\n",
      o.err);
  EXPECT_EQ(three, o.aux03);
  std::string many;  // more records than any run has sites
  for (int r = 0; r < 702; ++r) many += three.substr(0, 228);
  const testkit::Outcome m = testkit::run_deck("aux03-702", deck, &many);
  EXPECT_EQ(2, m.exit_status);
  EXPECT_EQ(
      "file error: aux file 03 'aux03' holds more than 701 site records, the most a run can "
      "have\n",
      m.err);
  EXPECT_EQ(many, m.aux03);
  const std::string short_record =
      std::string("\x08\0\0\0", 4) + std::string(8, '\0') + std::string("\x08\0\0\0", 4);
  const testkit::Outcome s = testkit::run_deck("aux03-short", deck, &short_record);
  EXPECT_EQ(2, s.exit_status);
  EXPECT_EQ("file error: aux file 03 'aux03': record 1 holds 8 bytes, 220 expected (55 reals)\n",
            s.err);
}

}  // namespace
}  // namespace hazbox
