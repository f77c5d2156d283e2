// Every way a run can end in an input or file error (docs/errors.md lists them): a whole run
// of a deck changed in one place, its exit status, its one message on standard error and as
// the report's last line, and aux file 03 byte for byte as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>

#include "testkit.h"

namespace hazbox {
namespace {

// One run with one edit. The struct holds pointers only, so the texts must outlive the tables
// built from it; string literals and kLongLine do.
struct Case {
  // Also the test's name and part of its run's name, so it must be unique in its table and made of
  // letters, digits and underscores.
  const char* id;       // the row of docs/errors.md
  // The first match in the deck is the one replaced, so the text must be long enough to hit the
  // intended record. An empty text leaves the deck unchanged.
  const char* find;     // the text of tests/decks/fault_mixed.deck that is replaced...
  const char* replace;  // ...by this
  // For the rows of kStops this is the report's last line instead, with its leading blank already
  // in it.
  const char* message;  // standard error, without its line end
  // Rows that give no fifth value run on this deck; a row that needs a split or smoothed source
  // names its own.
  const char* deck = "decks/fault_mixed.deck";
};

// GoogleTest finds this by the argument's type and prints the id; without it a failure would show
// the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.id; }

// Deliberately not in the record format: it only has to be recognised afterwards, so a run that
// fails must neither write to it nor empty it.
const char kAux03[] = "an aux file 03 of an earlier run";
// Longer than the 65536 characters a deck line may have. It must stay above kInputErrors, which
// takes its c_str() while the file's objects are set up in order, and it must not change
// afterwards, or that pointer would be lost.
const std::string kLongLine(70000, 'x');

const Case kInputErrors[] = {
    {"not_a_number", "   5.0 0.50059", "   5.0 0.5O059",
     "input error: deck line 12: expected a number for ground motion 1 (attenuation table row 2: "
     "distance and 7 ground motions), found \"0.5O059\""},
    {"real_overflow", "   5.0 0.50059", "   5.0 1e39",
     "input error: deck line 12: expected a number for ground motion 1 (attenuation table row 2: "
     "distance and 7 ground motions), found \"1e39\""},
    {"integer_overflow", "1 2 1 3", "1 2 1 3000000000",
     "input error: deck line 7: expected an integer for icol2 (window record: irow1, irow2, icol1, "
     "icol2), found \"3000000000\""},
    {"real_for_integer", "1 2 1 3", "1 2 1. 3",
     "input error: deck line 7: expected an integer for icol1 (window record: irow1, irow2, icol1, "
     "icol2), found \"1.\""},
    {"empty_value", "1 2 1 3", "1 2,,1 3",
     "input error: deck line 7: expected a value for icol1 (window record: irow1, irow2, icol1, "
     "icol2), found an empty value between commas"},
    {"leading_comma", "1 2 1 3", ",1 2 1 3",
     "input error: deck line 7: expected a value for irow1 (window record: irow1, irow2, icol1, "
     "icol2), found an empty value between commas"},
    {"repeat_count", "1.0 0 0.6 0", "1.0 0 3*0.6 0",
     "input error: deck line 4: expected a number for sigma (scale record: scale, imode, sigma, "
     "isplit), found \"3*0.6\""},
    {"slash", "1 2 1 3", "1 2 / 1 3",
     "input error: deck line 7: expected an integer for icol1 (window record: irow1, irow2, icol1, "
     "icol2), found \"/\""},
    {"nan", "1.0 0 0.6 0", "1.0 0 NaN 0",
     "input error: deck line 4: expected a number for sigma (scale record: scale, imode, sigma, "
     "isplit), found \"NaN\""},
    {"imode", "1.0 0 0.6 0", "1.0 2 0.6 0",
     "input error: deck line 4: imode = 2: 0 (decimal degrees) or 1 (degrees.minutes) expected"},
    {"prob_zero", "0.9 2 50 475", "0.0 2 50 475",
     "input error: deck line 3: prob = 0: a probability above 0 expected"},
    {"nexp", "0.9 2 50 475", "0.9 21 50 475",
     "input error: deck line 3: nexp = 21: between 1 and 20 exposure times expected"},
    {"jent_zero", "7 8", "0 8",
     "input error: deck line 9: jent = 0, mdis = 8: at least one magnitude and one distance "
     "expected"},
    {"table_value", "   5.0 0.50059", "   5.0 -0.50059",
     "input error: deck line 12: ground motion 1 = -0.50059: a positive value expected (the table "
     "is kept as logarithms)"},
    {"increment", "13.0 42.0 14.0 40.5 0.25", "13.0 42.0 14.0 40.5 0",
     "input error: deck line 6: increment = 0: a positive grid increment expected"},
    {"window_negative", "1 2 1 3", "1 2 -1 3",
     "input error: deck line 7: a negative row or column in the window: rows and columns count "
     "from 1, or irow1 = icol1 = 0 for line sites only"},
    {"nlines_negative", "1 2 1 3\n0\n", "1 2 1 3\n-1\n",
     "input error: deck line 8: nlines = -1: 0 or more lines expected"},
    {"equator_points", "17.0 41.0 12.5 41.0", "17.0 41.0 17.0 41.0",
     "input error: deck line 5: the two points of the new equator are equal or antipodal: no great "
     "circle"},
    {"yrnoc_zero", " 1       1.0 2       0.0FLT2", " 1       0.0 2       0.0FLT2",
     "input error: deck line 34: source FLT2: yrnoc is 0 but this header does not end the deck"},
    {"yrnoc_negative", " 1       1.0 2       0.0FLT2", " 1      -1.0 2       0.0FLT2",
     "input error: deck line 34: source FLT2: yrnoc = -1: the years the occurrences were counted "
     "over must be positive"},
    {"occurrence_negative", "  0.02 0.005", "  0.02-0.005",
     "input error: deck line 38: source FLT2: occurrence 2 = -0.005: a yearly count cannot be "
     "negative"},
    {"beta", "  50.0  20.0   8.0", "  50.0   0.0   8.0",
     "input error: deck line 25: source ARE1: levels 1 and 2 need positive occurrences for beta "
     "(50, 0)"},
    {"sigma_negative", "1.0 0 0.6 0", "1.0 0 -0.6 0",
     "input error: deck line 4: sigma = -0.6: 0 or more expected"},
    {"scale_zero", "1.0 0 0.6 0", "0.0 0 0.6 0",
     "input error: deck line 4: scale = 0: a positive scale expected"},
    {"box_not_finite", "1.0 0 0.6 0", "1.0 0 30 0",
     "input error: deck line 4: scale = 1, sigma = 30: box level 80 = inf is not a finite positive "
     "ground motion"},
    {"nper_zero", "1 2 1 3\n0\n", "1 2 1 3\n1\n0\n13.5 41.5 13.6 41.5\n",
     "input error: deck line 9: nper = 0: at least one site per line expected"},
    {"distances", "  10.0 0.44530", "   4.0 0.44530",
     "input error: deck line 13: distance 4 of row 3 is below the 5 of row 2: the distances must "
     "not decrease"},
    // The first row repeated: the area source before the faults runs on it.
    {"fault_equal_first_distances",
     "   5.0 0.50059 0.47139 0.43126 0.37735 0.31089 0.23926 0.17280",
     "   1.0 0.52221 0.50980 0.49695 0.48306 0.46708 0.44726 0.42093",
     "input error: deck line 12: source FLT1: the first two attenuation table distances are equal "
     "(1 km): a fault's ground motion nearer than the first distance is extended from the first "
     "two, so they must differ"},
    {"magnitudes_not_rising", "   5.5   6.0   6.5", "   5.5   7.0   6.5",
     "input error: deck line 33: source FLT1: magnitude record: the magnitudes of the levels must "
     "rise (or all fall) from level to level; 7 is followed by 6.5"},
    {"header_not_finite", " 1     100.0 0", " 1      1e99 0",
     "input error: deck line 19: source header: a field is not a finite number"},
    {"occurrence_not_finite", "  50.0  20.0   8.0", "  1e99  20.0   8.0",
     "input error: deck line 24: source ARE1: occurrence record: value 1 is not a finite number"},
    {"beta_equal_magnitudes", "  50.0  20.0   8.0\n   5.0   5.5   6.0",
     "  50.0  20.0\n   5.0   5.0",
     "input error: deck line 25: source ARE1: levels 1 and 2 have the same magnitude 5, so beta "
     "has no value"},
    {"area_itot", "3 1 1\n13.2 41.8", "3 1 0\n13.2 41.8",
     "input error: deck line 20: source ARE1: itot = 0, expected 1 to 10 parts"},
    {"area_jseg", "3 1 1\n13.2 41.8", "-3 1 1\n13.2 41.8",
     "input error: deck line 20: source ARE1: jseg = -3, a part has 0 or more section lines"},
    {"area_zero", "13.1 41.4 13.9 41.4\n13.2 41.0 13.8 41.0",
     "13.2 41.8 13.8 41.8\n13.2 41.8 13.8 41.8",
     "input error: deck line 25: source ARE1: the quadrilaterals add up to zero area"},
    {"area_parts_without_itot",
     "3 1 1\n13.2 41.8 13.8 41.8\n13.1 41.4 13.9 41.4\n13.2 41.0 13.8 41.0\n",
     "0 1 2\n0 1 2\n0 1 2\n0 1 2\n0 1 2\n0 1 2\n0 1 2\n0 1 2\n0 1 2\n0 1 2\n0 1 2\n",
     "input error: deck line 30: source ARE1: 11 parts read without one whose ifr equals itot (2)"},
    {"faults_without_itot", "3 1 2\n13.3 41.9 13.5 41.5 13.6 41.1\n2 2 2\n13.9 41.8\n13.8 41.0\n",
     "1 1 26\n13.3 41.9\n1 1 26\n13.3 41.9\n1 1 26\n13.3 41.9\n1 1 26\n13.3 41.9\n1 1 26\n13.3 "
     "41.9\n1 1 26\n13.3 41.9\n1 1 26\n13.3 41.9\n1 1 26\n13.3 41.9\n1 1 26\n13.3 41.9\n1 1 "
     "26\n13.3 41.9\n1 1 26\n13.3 41.9\n1 1 26\n13.3 41.9\n1 1 26\n13.3 41.9\n1 1 26\n13.3 41.9\n1 "
     "1 26\n13.3 41.9\n1 1 26\n13.3 41.9\n1 1 26\n13.3 41.9\n1 1 26\n13.3 41.9\n1 1 26\n13.3 "
     "41.9\n1 1 26\n13.3 41.9\n1 1 26\n13.3 41.9\n1 1 26\n13.3 41.9\n1 1 26\n13.3 41.9\n1 1 "
     "26\n13.3 41.9\n1 1 26\n13.3 41.9\n1 1 26\n13.3 41.9\n1 1 26\n13.3 41.9\n",
     "input error: deck line 78: source FLT1: 26 faults read without one whose ifr equals itot "
     "(26)"},
    {"fault_jseg", "3 1 2\n13.3", "0 1 2\n13.3",
     "input error: deck line 27: source FLT1: jseg = 0, a fault has 1 to 24 points"},
    {"fault_itot", "3 1 2\n13.3", "3 1 0\n13.3",
     "input error: deck line 27: source FLT1: itot = 0, expected 1 to 26 faults"},
    {"fault_equal_points", "13.3 41.9 13.5 41.5", "13.3 41.9 13.3 41.9",
     "input error: deck line 28: source FLT1: fault 1 has two equal consecutive points (1 and 2)"},
    {"fault_single_points", "4 1 1\n13.2 40.7 13.5 40.8\n13.8 40.9 13.9 41.3", "1 1 1\n13.2 40.7",
     "input error: deck line 36: source FLT2: its faults have no length (single points)"},
    // The table's faults show only once a source needs it; they name the table's line.
    {"atten_one_magnitude", "7 8\nCAMPBELL 7.5 7.0 6.5 6.0 5.5 5.0 4.5", "1 8\nCAMPBELL 7.5",
     "input error: deck line 9: source ARE1: the attenuation table needs two magnitudes or more"},
    {"atten_equal_magnitudes", "5.5 5.0 4.5", "5.5 5.0 5.0",
     "input error: deck line 10: source ARE1: attenuation magnitudes 6 and 7 are equal (5), so "
     "magnitude 5 cannot be interpolated"},
    {"atten_equal_magnitudes_next_line", "5.5 5.0 4.5", "5.5 5.0\n5.0",
     "input error: deck line 11: source ARE1: attenuation magnitudes 6 and 7 are equal (5), so "
     "magnitude 5 cannot be interpolated"},
    {"count_not_finite_or_negative", "13.1 41.4 13.9 41.4", "13.14 1.4 13.9 43.4",
     "input error: deck line 25: source SPLT: the yearly count of bin 2 at site 5 (grid row 2, "
     "column 2) came out as -0.004603779: the source's values give no finite count of 0 or more",
     "decks/area_split.deck"},
    {"name_too_long", "CAMPBELL 7.5", "CAMPBELL1981 7.5",
     "input error: deck line 10: expected a text of at most 10 characters for the attenuation "
     "function name (attenuation function name and magnitudes), found \"CAMPBELL1981\""},
    {"quote_not_closed", "CAMPBELL 7.5", "'CAMPBELL 7.5",
     "input error: deck line 10: expected a closing quote for the attenuation function name "
     "(attenuation function name and magnitudes), found \"'CAMPBELL 7.5 7.0 6.5 6.0 5.5 5.0 "
     "4.5\""},
    {"header_field_not_a_number", " 1     100.0 0       0.0ARE1", " 1     100.x 0       0.0ARE1",
     "input error: deck line 19: a source header or the end record (icode 99, yrnoc 0): field 2 "
     "(F10.0, columns 3-12) is not a number: \"     100.x\""},
    {"occurrence_field_not_a_number", "  50.0  20.0   8.0", "  50.0  2O.0   8.0",
     "input error: deck line 24: occurrence record: field 2 (F6.2, columns 7-12) is not a number: "
     "\"  2O.0\""},
    {"no_end_record", "   6.0   6.5\n99       0.0\n", "   6.0   6.5\n",
     "input error: end of deck after line 49: expected a source header or the end record (icode "
     "99, yrnoc 0)"},
    {"short_record", "1.0 0 0.6 0", "1.0 0 0.6",
     "input error: deck line 5 (in the record that begins at line 4): expected an integer for "
     "isplit (scale record: scale, imode, sigma, isplit), found \"17.0\""},
    {"sigs_too_large", "SMTH 15.00", "SMTH1.0e20",
     "input error: deck line 21: source SMTH: the smoothing sigma sigs = 1e+20 km gives a "
     "smoothing half-width of 1.796669e+19 grid steps, more than any grid has",
     "decks/area_smooth.deck"},
    {"line_too_long", "An area source, then", kLongLine.c_str(),
     "input error: deck line 1 is longer than 65536 characters: the file does not look like a "
     "deck"},
};

// Loads the case's deck and makes its one edit. Text around the match stays, so replacing the
// start of a table row, as not_a_number does with its distance and first ground motion, leaves the
// other six values in place.
std::string changed_deck(const Case& c) {
  std::string deck = testkit::slurp(testkit::tests_path(c.deck));
  // An empty text would match at position 0, and the replacement would be put in front of the
  // deck.
  if (std::string(c.find).empty()) return deck;  // a deck as it stands
  const std::size_t at = deck.find(c.find);
  // A text that no longer occurs in the deck is recorded as a failure here, so an edited deck file
  // cannot quietly turn a case into an ordinary run.
  EXPECT_NE(std::string::npos, at) << c.find;
  // The position is tested again because EXPECT does not leave the function, and replace throws
  // when it is given npos.
  if (at != std::string::npos) deck.replace(at, std::string(c.find).size(), c.replace);
  return deck;
}

// Adds the line end itself, so the line must be the very last thing in the report, with nothing
// written after the message.
testing::AssertionResult EndsWithLine(const std::string& report, const std::string& line) {
  if (report.ends_with(line + "\n")) return testing::AssertionSuccess();
  // Only the last 300 characters are shown. The size is compared before subtracting because it is
  // unsigned: for a report of 120 characters, 120 - 300 would wrap round to a huge offset.
  return testing::AssertionFailure()
         << "the report does not end with [" << line << "]; its end:\n"
         << report.substr(report.size() > 300 ? report.size() - 300 : 0);
}

// Holds no state of its own; it only ties the test body to the row type, so each row runs as a
// separate test.
class InputErrors : public testing::TestWithParam<Case> {};

// Exit status 2 marks input and file errors, against 1 for the stops further down. The message is
// checked in both places a user may look, on standard error and in the report, and aux file 03 is
// compared with what lay there before the run.
TEST_P(InputErrors, EndTheRunWithOneMessageAndLeaveAuxFile03) {
  const Case& c = GetParam();
  const std::string before = kAux03;
  const testkit::Outcome o =
      testkit::run_deck(std::string("err-") + c.id, changed_deck(c), &before);
  EXPECT_EQ(2, o.exit_status);
  // Equality, not a search: apart from deck warnings, nothing else may stand on standard error,
  // not even a closing code such as the 7777 of a finished run.
  EXPECT_EQ(std::string(c.message) + "\n", testkit::without_deck_warnings(o.err));
  // In the report the message has one blank in front, which standard error does not have.
  EXPECT_TRUE(EndsWithLine(o.report, " " + std::string(c.message)));
  EXPECT_EQ(before, o.aux03);
}

INSTANTIATE_TEST_SUITE_P(Rows, InputErrors, testing::ValuesIn(kInputErrors),
                         [](const testing::TestParamInfo<Case>& info) {
                           // The id ends the test's full name, as in
                           // Rows/InputErrors.EndTheRunWithOneMessageAndLeaveAuxFile03/nexp, so a
                           // single row can be picked with a filter.
                           return std::string(info.param.id);
                         });

// Stops checked here rather than by a golden deck: sizes that once passed the integers, and
// a ground motion above the top box level, from the area and the fault code.
struct StopCase {
  // The edit is described as for the input errors, which lets changed_deck serve both tables.
  Case change;
  // Kept as text because it is compared as text, once after the word stop and once as the last
  // line of standard error.
  const char* code;
};

// Needed beside the one for Case: GoogleTest looks for a function that takes the row type itself.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.change.id; }

const StopCase kStops[] = {
    {{"window_rows_2147483647", "1 2 1 3", "1 2147483647 1 3",
      " irows=**** icols=   3 pts on line=   0 exceeds maxdim of  701"},
     "9999"},
    {{"window_border_sigmax", "0 0.\n", "0 1e30\n",
      " irows=**** icols=**** pts on line=   0 exceeds maxdim of  701"},
     "9999"},
    // A border of 2 past row 2147483647: five rows, but beyond the sine and cosine tables.
    {{"window_border_row_2147483647",
      "0 0.\n0.9 2 50 475\n1.0 0 0.6 0\n17.0 41.0 12.5 41.0\n13.0 42.0 14.0 40.5 0.25\n1 2 1 3",
      "0 30.\n0.9 2 50 475\n1.0 0 0.6 0\n17.0 41.0 12.5 41.0\n13.0 42.0 14.0 40.5 0.25\n"
      "2147483647 2147483647 1 3",
      " need to increase dimension"},
     "2222"},
    {{"area_top_box", "1.0 0 0.6 0", "0.1 0 0.6 0", " rewrite BOX or increase scale factor"},
     "2222"},
    // Found by the fuzz target: a fault far off the table's distances, whose share index fell
    // below 1 (fcum(-230)); the shares now stay within the level.
    {{"fuzz_spread_extrapolated", "", "", " rewrite BOX or increase scale factor",
      "decks/fuzz/spread_extrapolated.deck"},
     "2222"},
    {{"fault_top_box", "   5.5   6.0   6.5\n", "   5.5   6.0   8.5\n",
      " rewrite BOX or increase scale factor"},
     "2222"},
    // Found by the fuzz target: a level so far above the table that its motion is not a
    // float; the search for a scale that is enough ran for ever.
    {{"area_top_box_infinite", "   5.0   5.5   6.0", "   5.0   5.5 9000.",
      " rewrite BOX or increase scale factor"},
     "2222"},
};

// A second fixture is needed because TestWithParam is bound to one row type, here the one with a
// code.
class Stops : public testing::TestWithParam<StopCase> {};

// A stop differs from an input error in three ways checked here: exit status 1, an explanation on
// standard error that begins with the code, and the code again on a line of its own at the end.
TEST_P(Stops, EndWithTheirCodeAndReportLines) {
  const Case& c = GetParam().change;
  const std::string before = kAux03;
  const testkit::Outcome o =
      testkit::run_deck(std::string("stop-") + c.id, changed_deck(c), &before);
  EXPECT_EQ(1, o.exit_status);
  const std::string code = GetParam().code;
  // rfind with start 0 can match only at position 0, so this tests how the text begins without
  // searching the rest. What follows the colon is not compared.
  EXPECT_EQ(0u, testkit::without_deck_warnings(o.err).rfind("stop " + code + ": ", 0)) << o.err;
  // Taken from the unfiltered text: whatever warnings come first, the blank line and the code must
  // close it.
  EXPECT_TRUE(o.err.ends_with("\n\n" + code + "\n")) << o.err;
  // No blank is added here, unlike for input errors, because the rows hold the report line
  // complete.
  EXPECT_TRUE(EndsWithLine(o.report, c.message));
  EXPECT_EQ(before, o.aux03);
}

INSTANTIATE_TEST_SUITE_P(Rows, Stops, testing::ValuesIn(kStops),
                         [](const testing::TestParamInfo<StopCase>& info) {
                           return std::string(info.param.change.id);
                         });

// One record of aux file 03 as the runtime frames it: `bytes` of data, 220 for 55 reals.
std::string record(std::size_t bytes, float count = 0.0f) {
  // The length is written byte by byte, lowest first, so it does not depend on the byte order of
  // the machine: 220 is 0xdc and gives dc 00 00 00.
  std::string length(4, '\0');
  for (int k = 0; k < 4; ++k) length[k] = static_cast<char>((bytes >> (8 * k)) & 0xff);
  std::string data(bytes, '\0');
  // Repeats the count through all the data, so a bad value is met at bin 1 already. Copying the
  // bytes carries nan and inf over unchanged. If the size were no multiple of 4, the bytes left
  // over would stay zero.
  for (std::size_t i = 0; i + 4 <= bytes; i += 4) std::memcpy(&data[i], &count, 4);
  // The same length closes the record, so the result is 8 bytes longer than its data: record(220)
  // has 228 bytes.
  return length + data + length;
}

struct Aux03Case {
  const char* id;
  // A std::string rather than a pointer, because the records are full of zero bytes and the length
  // must be kept with them.
  std::string aux03;
  // The number in the message for aux03_text is the first four characters read as a length: "a te"
  // is 61 20 74 65, lowest byte first 0x65742061, or 1702109281. For aux03_sites the window of
  // rows 1 to 2 and columns 1 to 3 gives 2 x 3 = 6 sites, so a seventh record is one too many.
  const char* message;
};

void PrintTo(const Aux03Case& c, std::ostream* os) { *os << c.id; }

// A continued run (isw 1) of the deck, which has 6 grid sites.
const Aux03Case kAux03Errors[] = {
    {"aux03_text", "a text file, not records\n",
     "file error: aux file 03 'aux03': broken record 1: its length 1702109281 runs past the end of "
     "the file (not a file of records?)"},
    {"aux03_frame", record(220).substr(0, 224) + std::string("\x07\0\0\0", 4),
     "file error: aux file 03 'aux03': broken record 1: its closing length does not match its "
     "opening length"},
    {"aux03_short", record(8),
     "file error: aux file 03 'aux03': record 1 holds 8 bytes, 220 expected (55 reals)"},
    {"aux03_long", record(220) + record(224),
     "file error: aux file 03 'aux03': record 2 holds 224 bytes, 220 expected (55 reals)"},
    {"aux03_nan", record(220, std::nanf("")),
     "file error: aux file 03 'aux03': record 1, bin 1 holds nan: a yearly count must be finite "
     "and 0 or more"},
    {"aux03_infinite", record(220, HUGE_VALF),
     "file error: aux file 03 'aux03': record 1, bin 1 holds inf: a yearly count must be finite "
     "and 0 or more"},
    {"aux03_negative", record(220, -0.5f),
     "file error: aux file 03 'aux03': record 1, bin 1 holds -0.5: a yearly count must be finite "
     "and 0 or more"},
    {"aux03_sites",
     record(220) + record(220) + record(220) + record(220) + record(220) + record(220) +
         record(220),
     "file error: aux file 03 'aux03' holds 7 site records but this run has 6 sites (6 grid sites "
     "with the border, plus 0 line sites): it belongs "
     "to another window or other site lines"},
};

// Here the row is the aux file rather than an edit, since the deck is the same for all of them.
class Aux03Errors : public testing::TestWithParam<Aux03Case> {};

// The file is both the input under test and the thing to be preserved: it is handed to the run as
// aux file 03 and must come back unchanged, even where its records are broken.
TEST_P(Aux03Errors, AreRefusedBeforeAnythingIsAllocatedAndLeaveTheFile) {
  const Aux03Case& c = GetParam();
  // Turns isw from 0 to 1 so that the run continues from the file and has to read it. The deck
  // member is left out and takes its default, whose six sites the messages count on.
  const Case isw1{c.id, "0 0.\n", "1 0.\n", c.message};
  const testkit::Outcome o =
      testkit::run_deck(std::string("err-") + c.id, changed_deck(isw1), &c.aux03);
  EXPECT_EQ(2, o.exit_status);
  // A file error is reported like an input error, with status 2 and a single message, but the text
  // names the aux file and its record instead of a deck line.
  EXPECT_EQ(std::string(c.message) + "\n", testkit::without_deck_warnings(o.err));
  EXPECT_EQ(c.aux03, o.aux03);
}

INSTANTIATE_TEST_SUITE_P(Rows, Aux03Errors, testing::ValuesIn(kAux03Errors),
                         [](const testing::TestParamInfo<Aux03Case>& info) {
                           // These runs share the err- prefix with the input errors, so the ids
                           // must differ from those as well; their aux03_ beginning sees to that.
                           return std::string(info.param.id);
                         });

}  // namespace
}  // namespace hazbox
