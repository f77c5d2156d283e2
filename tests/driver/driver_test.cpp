// The run driver: prompts, file names, and the runs that end before the deck is read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testkit.h"

namespace hazbox {
namespace {

// Prompts go to standard output, the closing code to standard error after a blank line. The code
// 7777 comes with exit status 0, so a code on standard error does not by itself mean a failed run.
TEST(Driver, PromptsOneLineEachAndEndsWithTheCode) {
  const testkit::Outcome o = testkit::run_deck("prompts", testkit::kEmptyRun);
  EXPECT_EQ(0, o.exit_status);
  EXPECT_EQ(
      "Enter input file name  \nEnter output file name  \nEnter auxilliary file name 02  \n"
      "Enter auxilliary file name 03  \n",
      o.out);
  EXPECT_EQ("\n7777\n", o.err);
  // One record for each of the two sites: 55 reals of 4 bytes make 220, with a 4-byte length
  // before and after, so 2 x 228 = 456 bytes.
  EXPECT_EQ(2u * (4 + 220 + 4), o.aux03.size());
}

// 0 and 257 lie just outside the range. 0004 is refused although its value would be 4, and an
// empty value counts as given, not as unset. The message must quote the text exactly as set,
// blanks included.
TEST(Driver, AThreadCountThatIsNotAWholeNumberIsRefused) {
  // One rule with -j: digits only, so a blank or a sign on either side is refused alike.
  for (const char* bad : {"0", "-2", "4x", "", "257", " 4", "+4", "4 ", "0004"}) {
    SCOPED_TRACE(std::string("HAZBOX_THREADS=") + bad);
    setenv("HAZBOX_THREADS", bad, 1);
    const testkit::Outcome o = testkit::run_deck("threads", testkit::kEmptyRun);
    // Removed before the checks, so that the setting does not reach later tests in this process.
    unsetenv("HAZBOX_THREADS");
    EXPECT_EQ(2, o.exit_status);
    EXPECT_EQ("error: HAZBOX_THREADS = \"" + std::string(bad) +
                  "\": a whole number of threads from 1 to 256 expected\n",
              o.err);
  }
}

TEST(Driver, NamesAreTheFirstSixtyCharactersWithoutTrailingBlanks) {
  const std::string dir = testkit::fresh_dir("names");
  // The file's name is exactly 60 letters long, so the run finds it only if the IGNORED typed
  // after it is cut off. The report name is typed with three trailing blanks, which must not
  // become part of the file's name.
  const std::string deck(60, 'd');
  testkit::spit(dir + "/" + deck, testkit::kEmptyRun);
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
    // The typed input ends after the deck's name. The deck opens, so the error is about the next
    // name asked for, the report's.
    const testkit::Outcome o =
        testkit::run_deck("no-names", testkit::kEmptyRun, nullptr, "input.deck\n");
    EXPECT_EQ(2, o.exit_status);
    EXPECT_EQ("file error: no file name given for the report\n", o.err);
  }
}

TEST(Driver, DeckIsOpenedAsSoonAsItsNameIsTyped) {
  // Only the deck's name is typed: the run stops at it, without asking the other three.
  const testkit::Outcome o = testkit::run_deck("deck-first", "", nullptr, "absent.deck\n");
  EXPECT_EQ(2, o.exit_status);
  // One prompt on standard output proves the order: had the names been collected first, the other
  // three prompts would be here too.
  EXPECT_EQ("Enter input file name  \n", o.out);
  EXPECT_EQ("file error: cannot open input deck 'absent.deck': No such file or directory\n", o.err);
}

TEST(Driver, ANameLongerThanThePromptTakesSaysSo) {
  // A 79-character path: the prompt reads its first 60 characters, which name no file.
  const std::string dir = testkit::fresh_dir("long-name");
  const std::string sub = "a-folder-whose-name-makes-the-path-long/and-longer";
  std::filesystem::create_directories(dir + "/" + sub);
  // The folder part has 50 characters, the slash and .deck take 6, so 23 letters d bring the path
  // to 79. Its first 60 characters end after nine of those letters, and no file has that name.
  const std::string deck = sub + "/" + std::string(79 - sub.size() - 6, 'd') + ".deck";
  ASSERT_EQ(79u, deck.size());
  testkit::spit(dir + "/" + deck, testkit::kEmptyRun);
  const testkit::Outcome o = testkit::run_in_dir(dir, deck + "\nreport.txt\naux02\naux03\n");
  EXPECT_EQ(2, o.exit_status);
  EXPECT_EQ("file error: file name longer than 60 characters at the prompt: '" + deck +
                "'; give the names as arguments instead\n",
            o.err);
  // A report name cut to 60 characters still opens: the run goes on, and says so.
  testkit::spit(dir + "/input.deck", testkit::kEmptyRun);
  // Unlike an input deck, a report is created, so a cut name cannot show itself by failing to
  // open: 70 letters become a file of 60, and only the warning tells the user where the report
  // went.
  const std::string report(70, 'r');
  const testkit::Outcome w = testkit::run_in_dir(dir, "input.deck\n" + report + "\naux02\naux03\n");
  EXPECT_EQ(0, w.exit_status);
  EXPECT_EQ("warning: file name longer than 60 characters at the prompt: '" + report +
                "' is read as '" + report.substr(0, 60) +
                "'; give the names as arguments instead\n\n7777\n",
            w.err);
  EXPECT_TRUE(std::filesystem::exists(dir + "/" + report.substr(0, 60)));
}

TEST(Driver, ContinuationWithoutAnAuxFile03BehavesAsANewRun) {
  std::string deck = testkit::kEmptyRun;
  // The first number of this record is isw; 1 makes the run a continuation.
  deck.replace(deck.find("0 0.\n"), 5, "1 0.\n");
  const testkit::Outcome o = testkit::run_deck("continue-empty", deck);
  EXPECT_EQ(0, o.exit_status) << o.err;
  EXPECT_NE(std::string::npos, o.report.find(" isw=1: run continuation; add to previous results"));
  // Both sites are still written, 228 bytes each, although no earlier record was there to add to.
  EXPECT_EQ(std::string(2 * 228, '\0').size(), o.aux03.size());
  EXPECT_EQ(
      "warning: aux file 03 'aux03' holds 0 site records but this run has 2 sites (0 grid sites "
      "with the border, plus 2 line sites): sites 1 to 2 start from zero\n\n7777\n",
      o.err);
}

TEST(Driver, AuxFile03ThatDoesNotFitTheRunIsRefusedAndKept) {
  std::string deck = testkit::kEmptyRun;
  deck.replace(deck.find("0 0.\n"), 5, "1 0.\n");
  // The frame bytes are 220 as a 4-byte integer, low byte first. The explicit count of 4 keeps the
  // zero bytes, at which a plain C string would end.
  std::string three;  // three records of 55 zeros for a run of two sites
  for (int r = 0; r < 3; ++r) {
    three += std::string("\xdc\0\0\0", 4) + std::string(220, '\0') + std::string("\xdc\0\0\0", 4);
  }
  const testkit::Outcome o = testkit::run_deck("aux03-too-long", deck, &three);
  EXPECT_EQ(2, o.exit_status);
  EXPECT_EQ(
      "file error: aux file 03 'aux03' holds 3 site records but this run has 2 sites (0 grid "
      "sites with the border, plus 2 line sites): it belongs to another window or other site "
      "lines\n",
      o.err);
  // A refused file may hold the counts of another run, so it must come back byte for byte.
  EXPECT_EQ(three, o.aux03);
  std::string many;  // more records than any run has sites
  // 702 is one above the limit of 701. The count does not fit two sites either, so the message
  // shows that the limit is reported ahead of the comparison with this run's sites.
  for (int r = 0; r < 702; ++r) many += three.substr(0, 228);
  const testkit::Outcome m = testkit::run_deck("aux03-702", deck, &many);
  EXPECT_EQ(2, m.exit_status);
  EXPECT_EQ(
      "file error: aux file 03 'aux03' holds more than 701 site records, the most a run can "
      "have\n",
      m.err);
  EXPECT_EQ(many, m.aux03);
  // Opening and closing lengths agree here, so the frame is sound and only the size is wrong: 8
  // bytes are 2 reals, not 55.
  const std::string short_record =
      std::string("\x08\0\0\0", 4) + std::string(8, '\0') + std::string("\x08\0\0\0", 4);
  const testkit::Outcome s = testkit::run_deck("aux03-short", deck, &short_record);
  EXPECT_EQ(2, s.exit_status);
  EXPECT_EQ("file error: aux file 03 'aux03': record 1 holds 8 bytes, 220 expected (55 reals)\n",
            s.err);
}

}  // namespace
}  // namespace hazbox
