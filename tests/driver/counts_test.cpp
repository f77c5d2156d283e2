// A record that cannot be read because a count earlier in the deck made the reader expect it:
// the message names the count and the line it came from, for every count of the deck.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit.h"

namespace hazbox {
namespace {

// An area source in two parts and a fault source of two faults, with a site line: every count.
const char kDeck[] =
    "Counts: an area source in two parts, a fault source of two faults\n"
    "0 0.\n"
    "0.9 2 50 475\n"
    "1.0 0 0.6 0\n"
    "17.0 41.0 11.0 41.0\n"
    "13.0 42.0 14.0 40.5 0.25\n"
    "1 7 1 3\n"
    "1\n"
    "2\n"
    "13.3 41.5 13.7 41.5\n"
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
    " 1     100.0-1       0.0ARE1\n"
    "2 1 2\n"
    "13.2 41.8 13.8 41.8\n"
    "13.1 41.4 13.9 41.4\n"
    "2 2 2\n"
    "13.2 41.2 13.8 41.2\n"
    "13.2 41.0 13.8 41.0\n"
    "  50.0  20.0   8.0\n"
    "   5.0   5.5   6.0\n"
    "99    1000.0 0       5.0FLT1\n"
    "3 1 2\n"
    "13.3 41.6 13.5 41.3 13.6 41.0\n"
    "2 2 2\n"
    "13.8 41.7 13.9 41.1\n"
    "  20.0   8.0\n"
    "   6.0   6.5\n"
    "99\n";

// The deck with line `n` (from 1) replaced by `text`, or removed when `text` is null.
std::string changed(std::initializer_list<std::pair<int, const char*>> edits) {
  // The deck is split before any edit is made, so each edit counts lines of kDeck itself, whatever
  // the other edits do.
  std::vector<std::string> lines;
  std::string line;
  for (const char* p = kDeck; *p != '\0'; ++p) {
    if (*p != '\n') {
      line += *p;
      continue;
    }
    // A line is collected only when its line end is met, so kDeck must end with one or its last
    // line would be lost.
    lines.push_back(line + "\n");
    line.clear();
  }
  for (const auto& [n, text] : edits)
    lines[n - 1] = text == nullptr ? "" : std::string(text) + "\n";
  std::string out;
  for (const std::string& l : lines) out += l;
  return out;
}

// One wrong count: its label for the failure trace, the whole edited deck, and the message
// expected without its line end.
struct CountCase {
  const char* count;
  std::string deck;
  const char* message;
};

TEST(Counts, AMisreadRecordNamesTheCountThatAskedForIt) {
  const CountCase cases[] = {
      {"nexp", changed({{3, "0.9 3 50 475"}}),
       "input error: deck line 4 (in the record that begins at line 3): expected an integer for "
       "exposure time 3 (exposure record: prob, nexp, exposure times), found \"1.0\"; deck line 4 "
       "was read as exposure time 3 of the 3 that nexp = 3 at deck line 3 asks for"},
      {"nlines missing", changed({{8, nullptr}}),
       "input error: deck line 9: expected an integer for nper (sites per line: nper), found "
       "\"13.3\"; deck line 9 was read as nper, the sites per line that nlines = 2 (read from "
       "deck line 8) asks for"},
      {"nlines", changed({{8, "2"}}),
       "input error: deck line 12 (in the record that begins at line 11): expected a number for "
       "end point(3) (end points of site line 2: lon1, lat1, lon2, lat2), found \"CAMPBELL\"; "
       "deck line 12 was read as the end points of site line 2 of the 2 that nlines = 2 (read "
       "from deck line 8) asks for"},
      {"jent", changed({{11, "8 8"}}),
       "input error: deck line 22: distance 2 of row 5 is below the 300 of row 4: the distances "
       "must not decrease; deck line 22 was read as row 5 of the 8 that mdis = 8 at deck line 11 "
       "asks for, each a distance and the 8 ground motions of jent"},
      {"mdis", changed({{11, "7 9"}}),
       "input error: deck line 21: distance 1 of row 9 is below the 300 of row 8: the distances "
       "must not decrease; deck line 21 was read as row 9 of the 9 that mdis = 9 at deck line 11 "
       "asks for, each a distance and the 7 ground motions of jent, and it reads like a source "
       "header"},
      {"jseg of an area part", changed({{22, "3 1 2"}}),
       "input error: deck line 27: expected an integer for jseg (area part control record: jseg, "
       "ifr, itot), found \"13.2\"; deck line 27 was read as the control record of part 2, which "
       "the control record at deck line 22 (jseg = 3, ifr = 1, itot = 2) asks for after its 3 "
       "section lines"},
      // The section lines take the occurrence and magnitude records; the header that follows
      // cannot be read as the occurrence record.
      {"jseg of an area source in one part", changed({{22, "5 1 1"}, {25, nullptr}}),
       "input error: deck line 29: occurrence record: field 5 (F6.2, columns 25-30) is not a "
       "number: \"FLT1\"; deck line 29 reads like a source header: the lines before it may have "
       "been taken as section line 5 of the 5 that jseg = 5 at deck line 22 asks for (deck lines "
       "27-28)"},
      {"itot of an area source", changed({{22, "2 1 3"}, {25, "2 2 3"}}),
       "input error: deck line 28: expected an integer for jseg (area part control record: jseg, "
       "ifr, itot), found \"50.0\"; deck line 28 was read as the control record of part 3, which "
       "the control record at deck line 25 (jseg = 2, ifr = 2, itot = 3) asks for after its 2 "
       "section lines"},
      {"fault point count", changed({{31, "4 1 2"}}),
       "input error: deck line 34: expected an integer for jseg (fault control record: jseg, ifr, "
       "itot), found \"13.8\"; deck line 34 was read as the control record of fault 2, which the "
       "control record at deck line 31 (jseg = 4, ifr = 1, itot = 2) asks for after its 4 "
       "points"},
      {"itot of a fault source", changed({{31, "3 1 3"}, {33, "2 2 3"}}),
       "input error: deck line 35: expected an integer for jseg (fault control record: jseg, ifr, "
       "itot), found \"20.0\"; deck line 35 was read as the control record of fault 3, which the "
       "control record at deck line 33 (jseg = 2, ifr = 2, itot = 3) asks for after its 2 "
       "points"},
      {"level count", changed({{29, nullptr}}),
       "input error: deck line 29: source ARE1: the magnitude record is missing; deck line 29 was "
       "read as the magnitude record, with the magnitudes of the 3 levels that the occurrence "
       "record at deck line 28 asks for, and it reads like a source header"},
  };
  int n = 0;
  // The unchanged deck must run to its end first; otherwise a failure below could come from kDeck
  // and not from the edited count.
  const testkit::Outcome whole = testkit::run_deck("counts-whole", kDeck);
  EXPECT_EQ(0, whole.exit_status) << whole.err;
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.count);
    // The running number gives each case a run name of its own, since the labels hold blanks.
    const testkit::Outcome o = testkit::run_deck("counts-" + std::to_string(++n), c.deck);
    EXPECT_EQ(2, o.exit_status);
    // The text is compared whole, so a second message or a missing line end fails the case as
    // well.
    EXPECT_EQ(std::string(c.message) + "\n", testkit::without_deck_warnings(o.err));
  }
}

}  // namespace
}  // namespace hazbox
