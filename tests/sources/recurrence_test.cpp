/*
 * Feeds small two-record decks, a line of counts and a line of magnitudes, to read_recurrence and
 * pins what comes back. Reads that succeed go through a fixture that does the reading in its
 * constructor, after which the tests compare the report text, the bits of the yearly rates and the
 * slope beta. Reads that must fail call the function directly on a Harness, so that the report and
 * the deck position can still be looked at after the throw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "harness.h"

namespace hazbox {
namespace {

using namespace testing_sources;

// Runs the two 12F6.2 records `records` as the recurrence of source `aname`.
struct Levels {
  // The read happens here, so this suits only decks that succeed: a throw would leave no object
  // whose report could be checked. h is declared first and therefore holds the deck before the
  // body uses it.
  Levels(const std::string& records, float yrnoc, std::int32_t isplit, const char* aname = "R3  ")
      : h(records) {
    header.aname = aname;
    header.yrnoc = yrnoc;
    read_recurrence(h.deck, h.rep, header, isplit, recur);
  }
  Harness h;
  SourceHeader header;
  Recur recur;
};

// The size check comes first because it keeps want[i - 1] in range. A failed ASSERT leaves only
// this helper, and the calling test goes on.
void expect_occ_bits(const Recur& rc, const std::vector<std::uint32_t>& want) {
  ASSERT_EQ(static_cast<std::int32_t>(want.size()), rc.nlev);
  for (std::int32_t i = 1; i <= rc.nlev; ++i) EXPECT_EQ(want[i - 1], bits(rc.occ(i))) << i;
}

// Report lines and bits from tests/sources/oracle/sources_oracle.f90.

TEST(Recurrence, FallingMagnitudesAreReversedNormalisedAndSplit) {
  // The magnitudes fall, so the levels are turned round and 16 goes with 5.5. Dividing by yrnoc
  // 100 gives 0.16, 0.04 and 0.01. The split then halves each 0.5 wide level, with centres 0.125
  // either side of the old one, and shares the rate by the slope: 0.16 becomes 0.106667 and
  // 0.053333, a ratio of exp(2.7726 * 0.25) = 2.
  Levels r("   1.0   4.0  16.0\n   6.5   6.0   5.5\n", 100.0f, 1);
  EXPECT_EQ(
      " nr of levels of seismicity =  3\n"
      " R3   beta= -2.7726\n"
      " before normalizing to rate/year\n"
      " occurrences= 16.000000  4.000000  1.000000\n"
      " earthquake rate / year\n"
      " occurrences=  0.160000  0.040000  0.010000\n"
      "  magnitudes=      5.50      6.00      6.50\n"
      " total eqs= 0.21000E+00 0.21000E+00\n"
      " occurrences=  0.106667  0.053333  0.026667  0.013333  0.006667  0.003333\n"
      "  magnitudes=      5.38      5.62      5.88      6.12      6.38      6.62\n",
      r.h.report());
  expect_occ_bits(r.recur,
                  {0x3DDA740D, 0x3D5A740D, 0x3CDA740D, 0x3C5A740D, 0x3BDA740D, 0x3B5A740D});
  // After the split has doubled the levels, beta is still the slope of the input ones, ln(4 / 16)
  // over 0.5.
  EXPECT_EQ(std::log(0.25f) / 0.5f, r.recur.beta);
  EXPECT_EQ(0.21f, r.recur.tot1);
}

TEST(Recurrence, OneLevelGetsBetaMinusTwoAndAWidthOfSixTenths) {
  {
    Levels r("   0.5\n   6.0\n", 1.0f, 0, "ONE ");
    EXPECT_EQ(
        " nr of levels of seismicity =  1\n"
        " ONE  beta= -2.0000\n"
        " earthquake rate / year\n"
        " occurrences=  0.500000\n"
        "  magnitudes=      6.00\n",
        r.h.report());
    EXPECT_EQ(1, r.recur.nlev);
    // Slot 2 is filled although nlev is 1, so that xmag(2) - xmag(1) still yields a width.
    EXPECT_EQ(6.0f + 0.6f, r.recur.xmag(2));
  }
  {
    // The halves sit 0.15 either side of 6.0 and their rates differ by exp(-2 * 0.3) = 0.5488, so
    // the lower one gets 0.5 / 1.5488 = 0.322828 and the upper one the remaining 0.177172.
    Levels r("   0.5\n   6.0\n", 1.0f, 1, "ONE ");
    const std::string split =
        " total eqs= 0.50000E+00 0.50000E+00\n"
        " occurrences=  0.322828  0.177172\n"
        "  magnitudes=      5.85      6.15\n";
    EXPECT_EQ(split, r.h.report().substr(r.h.report().size() - split.size()));
    expect_occ_bits(r.recur, {0x3EA549BB, 0x3E356C8A});
    EXPECT_NEAR(5.85f, r.recur.xmag(1), 1e-6f);
    EXPECT_NEAR(6.15f, r.recur.xmag(2), 1e-6f);
  }
}

// Here beta shows which levels it comes from: the first two give ln(32 / 40) / 0.25 = -0.8926, the
// last two would give about -0.883.
TEST(Recurrence, TwelveLevelsSplitIntoTwentyFourPrintTwelveALine) {
  Levels r(
      "  40.0  32.0  25.6 20.48 16.38 13.11 10.49  8.39  6.71  5.37  4.29  3.44\n"
      "  4.50  4.75  5.00  5.25  5.50  5.75  6.00  6.25  6.50  6.75  7.00  7.25\n",
      1.0f, 1, "TWLV");
  EXPECT_EQ(
      " nr of levels of seismicity = 12\n"
      " TWLV beta= -0.8926\n"
      " earthquake rate / year\n"
      " occurrences= 40.000000 32.000000 25.600000 20.480000 16.379999 13.110000 10.490000  "
      "8.390000  6.710000  5.370000  4.290000  3.440000\n"
      "  magnitudes=      4.50      4.75      5.00      5.25      5.50      5.75      6.00      "
      "6.25      6.50      6.75      7.00      7.25\n"
      " total eqs= 0.18626E+03 0.18626E+03\n"
      " occurrences= 21.114563 18.885439 16.891649 15.108350 13.513319 12.086679 10.810655  "
      "9.669343  8.648523  7.735474  6.918818  6.188379\n"
      " occurrences=  5.535055  4.950703  4.428043  3.960562  3.542434  3.168450  2.833947  "
      "2.534760  2.267158  2.027807  1.813726  1.622246\n"
      "  magnitudes=      4.44      4.56      4.69      4.81      4.94      5.06      5.19      "
      "5.31      5.44      5.56      5.69      5.81\n"
      "  magnitudes=      5.94      6.06      6.19      6.31      6.44      6.56      6.69      "
      "6.81      6.94      7.06      7.19      7.31\n",
      r.h.report());
  expect_occ_bits(r.recur,
                  {0x41A8EAA0, 0x41971561, 0x41872219, 0x4171BBCD, 0x4158368E, 0x4141630A,
                   0x412CF871, 0x411AB5A1, 0x410A605A, 0x40F78901, 0x40DD66F6, 0x40C60734,
                   0x40B11F2B, 0x409E6C29, 0x408DB288, 0x407D79DA, 0x4062B73F, 0x404AC7E1,
                   0x40355F65, 0x40223980, 0x4011191D, 0x4001C799, 0x3FE8282D, 0x3FCFA5C1});
}

TEST(Recurrence, LevelsRunToTheLastNonzeroOccurrence) {
  {
    Levels r("  50.0  20.0   8.0\n   5.0   5.5   6.0\n", 1.0f, 0);
    // The blank fields after 8.0 count as zero and add no levels.
    EXPECT_EQ(3, r.recur.nlev);
  }
  {
    // A zero inside the table stays a level.
    Levels r("  50.0  20.0   0.0   8.0\n   5.0   5.5   6.0   6.5\n", 1.0f, 0);
    EXPECT_EQ(4, r.recur.nlev);
    EXPECT_EQ(0.0f, r.recur.occ(3));
  }
}

TEST(Recurrence, AllOccurrencesZeroStops7777) {
  Harness h("\n   6.0\n");
  SourceHeader header;
  Recur rc;
  EXPECT_EQ(7777, stop_code([&] { read_recurrence(h.deck, h.rep, header, 0, rc); }));
  EXPECT_EQ(" apparent input err for no of occurrences at each level\n", h.report());
  EXPECT_EQ(1, h.deck.line());
}

TEST(Recurrence, LevelsWithoutABetaAreInputErrors) {
  struct Case {
    const char* records;
    const char* message;
  };
  const Case cases[] = {
      {"  50.0   0.0   8.0\n   5.0   5.5   6.0\n",
       "input error: deck line 2: source AREA: levels 1 and 2 need positive occurrences for "
       "beta (50, 0)"},
      // A negative count at any level would come out as a negative yearly rate.
      {"  -5.0   1.0\n   5.0   5.5\n",
       "input error: deck line 1: source AREA: occurrence 1 = -5: a yearly count cannot be "
       "negative"},
      {"  50.0  20.0  -8.0\n   5.0   5.5   6.0\n",
       "input error: deck line 1: source AREA: occurrence 3 = -8: a yearly count cannot be "
       "negative"},
      {"  50.0  20.0   0.0  -1.0   0.0\n   5.0   5.5   6.0   6.5\n",
       "input error: deck line 1: source AREA: occurrence 4 = -1: a yearly count cannot be "
       "negative"},
      // Equal magnitudes are first exchanged: occurrence 1.0 becomes level 1.
      {"   5.0   1.0\n   6.0   6.0\n",
       "input error: deck line 2: source AREA: levels 1 and 2 have the same magnitude 6, so "
       "beta has no value"},
      {"  1e99\n   6.0\n",
       "input error: deck line 1: source AREA: occurrence record: value 1 is not a finite "
       "number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    Harness h(c.records);
    SourceHeader header;
    header.aname = "AREA";
    // With yrnoc 1 a rate equals its count, so the numbers in the messages are the ones in the
    // records.
    header.yrnoc = 1.0f;
    Recur rc;
    EXPECT_EQ(c.message, input_error([&] { read_recurrence(h.deck, h.rep, header, 0, rc); }));
  }
}

}  // namespace
}  // namespace hazbox
