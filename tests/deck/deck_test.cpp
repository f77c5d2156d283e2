/*
 * Feeds short decks held in strings to the readers and checks both what they store and what they
 * print. The tests of BOX call it directly and look at the table of levels; those of read_grid go
 * through grid_report, which sets sigmax, attaches string streams and hands back the grid and the
 * report text. Bad records must raise an InputError that names the deck line. The last test builds
 * the expected echo of read_atten piece by piece for each number of magnitudes.
 */
#include "deck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "stop.h"

namespace hazbox {
namespace {

TEST(BOX, LevelsForScaleOneAndSigmaHalf) {
  Boxlev b;
  Nbox n;
  BOX(1.0f, 0.5f, b, n);
  EXPECT_EQ(54, n.nbscl);
  EXPECT_EQ(55, n.nbox);
  EXPECT_EQ(104, n.nball);
  // Levels 5 to 54 rise in steps of 0.02 up to the scale. The four below are spread by sigma:
  // box(4) is 0.02 * exp(-0.25) = 0.015576 and box(1) is 0.02 * exp(-1) = 0.0073576.
  EXPECT_EQ(0.02f, b.box(5));
  // Compared exactly on purpose: computing the level as 50 * 0.02 would give another last digit.
  EXPECT_EQ(0.9999996f, b.box(54));  // 49 single-precision additions of 0.02
  EXPECT_NEAR(0.015576f, b.box(4), 5e-7f);
  EXPECT_NEAR(0.0073576f, b.box(1), 5e-8f);
  EXPECT_NEAR(2.71828f, b.box(79), 2e-5f);
  EXPECT_NEAR(9.02501f, b.box(104), 1e-4f);
  for (std::int32_t k = 2; k <= 104; ++k) {
    ASSERT_LT(b.box(k - 1), b.box(k)) << "levels must increase at k=" << k;
  }
  // boxln must be the logarithm of the level as stored, rounding included, hence the exact
  // comparison.
  for (std::int32_t k = 1; k <= 104; ++k) EXPECT_EQ(std::log(b.box(k)), b.boxln(k));
}

TEST(BOX, WithoutVariabilityTheOuterLevelsCoincide) {
  Boxlev b;
  Nbox n;
  BOX(0.5f, 0.0f, b, n);
  // With sigma 0 the spreading factor is exp(0) = 1, so the four lowest levels all fall on box(5).
  for (std::int32_t k = 1; k <= 4; ++k) EXPECT_EQ(b.box(5), b.box(k)) << "k=" << k;
  // From 55 on the levels stay at box(54), the scale as the additions reached it.
  for (std::int32_t k = 55; k <= 104; ++k) EXPECT_EQ(b.box(54), b.box(k)) << "k=" << k;
  EXPECT_NEAR(0.5f, b.box(54), 1e-6f);
}

// Runs the grid records of `records` (scale record onwards) and returns the report text.
std::string grid_report(const std::string& records, float sigmax, Grid& grid) {
  std::istringstream in(records);
  std::ostringstream out;
  Deck deck;
  deck.attach(in);
  ReportFile rep;
  rep.attach(out);
  auto model = std::make_unique<RunModel>();
  // Has to be set before read_grid, which derives the width of the border from it.
  model->head.sigmax = sigmax;
  read_grid(deck, rep, *model);
  // Copied out, because the model ends with this function. If read_grid throws, `grid` keeps its
  // old value.
  grid = model->grid;
  return out.str();
}

TEST(ReadGrid, BorderFollowsSigmax) {
  struct Case {
    float sigmax, increment;
    std::int32_t nbord;
  };
  // 0.1 degree is 11.13 km: 2 * 25 / 11.13 + 0.01 = 4.50, truncated to 4.
  const Case cases[] = {{0.0f, 0.1f, 0}, {25.0f, 0.1f, 4}, {11.2f, 0.1f, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sigmax=" << c.sigmax << " increment=" << c.increment);
    Grid g;
    grid_report(
        "1 0 0.5 0\n13 41 16.5 41\n13 42 14 40.5 " + std::to_string(c.increment) + "\n1 2 1 2\n0\n",
        c.sigmax, g);
    EXPECT_EQ(c.nbord, g.nbord);
    // The window has 2 rows and 2 columns, and the border is added on both sides: nbord = 4 gives
    // 10 rows and 10 * 10 = 100 sites.
    EXPECT_EQ(2 + 2 * c.nbord, g.irow2);
    EXPECT_EQ((2 + 2 * c.nbord) * (2 + 2 * c.nbord), g.nsite);
  }
}

TEST(ReadGrid, LineSitesOnlyAndOneSitePerLine) {
  // The window of zeros asks for no grid; the records after it give two lines, one site for each,
  // and the end points.
  Grid g;
  grid_report(
      "1 0 0.5 0\n13 41 16.5 41\n13 42 14 40.5 0.25\n0 0 0 0\n2\n1\n"
      "13.5 41.5 14.5 41.5\n14 40.8 14 41.8\n",
      0.0f, g);
  EXPECT_FALSE(g.has_grid());
  EXPECT_EQ(0, g.nsite);
  EXPECT_EQ(2, g.npts);
  // nper 1 puts the site at the first end point of each line.
  EXPECT_NEAR(13.5f, g.plon(1), 2e-3f);
  EXPECT_NEAR(41.5f, g.plat(1), 2e-3f);
  EXPECT_NEAR(14.0f, g.plon(2), 2e-3f);
  EXPECT_NEAR(40.8f, g.plat(2), 2e-3f);
}

TEST(ReadGrid, OneOfTheFirstRowAndColumnZeroMeansNoGridSites) {
  // A zero in either place is enough, whatever the other three numbers are. One line with two
  // sites then leaves npts = 2.
  for (const char* window : {"0 3 1 4", "1 3 0 4"}) {
    SCOPED_TRACE(window);
    Grid g;
    grid_report(std::string("1 0 0.5 0\n13 41 16.5 41\n13 42 14 40.5 0.25\n") + window +
                    "\n1\n2\n13.5 41.5 14.5 41.5\n",
                0.0f, g);
    EXPECT_FALSE(g.has_grid());
    EXPECT_EQ(0, g.nsite);
    EXPECT_EQ(2, g.npts);
  }
}

TEST(ReadGrid, BadRecordsNameTheirLine) {
  struct Case {
    const char* records;
    const char* message;
  };
  // Lines count from the scale record, the first one here. Each deck ends with its bad record, so
  // the number in the message is that of the last line.
  const Case cases[] = {
      {"1 0 0.5 0\n13 41 13 41\n",
       "input error: deck line 2: the two points of the new equator are equal or antipodal: no "
       "great circle"},
      {"1 0 0.5 0\n13 41 16.5 41\n13 42 14 40.5 0\n",
       "input error: deck line 3: increment = 0: a positive grid increment expected"},
      {"1 0 0.5 0\n13 41 16.5 41\n13 42 14 40.5 0.25\n-1 3 1 4\n",
       "input error: deck line 4: a negative row or column in the window: rows and columns count "
       "from 1, or irow1 = icol1 = 0 for line sites only"},
      {"1 0 0.5 0\n13 41 16.5 41\n13 42 14 40.5 0.25\n1 3 1 4\n-2\n",
       "input error: deck line 5: nlines = -2: 0 or more lines expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    Grid g;
    try {
      grid_report(c.records, 0.0f, g);
      ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(c.message), e.what());
    }
  }
}

// The echo of one row of a g table (first entry below 10) for jent = 1 .. 10: the distance and
// up to eight values on one line, the 9th (F10.2) and 10th (F10.5) on a second line.
TEST(ReadAtten, RowEchoTakesASecondLineOnlyForNineOrTenMagnitudes) {
  const std::string head = "   dist(km) ";
  const std::string d = "      5.00";            // the distance, F10.2
  const std::string v = "   0.30000";            // 0.3 in F10.5
  const std::string v9 = "      0.30", v10 = v;  // 9th in F10.2, 10th in F10.5
  for (std::int32_t jent = 1; jent <= 10; ++jent) {
    SCOPED_TRACE("jent=" + std::to_string(jent));
    // One distance row for `jent` magnitudes, and T as the name of the function.
    std::string records = std::to_string(jent) + " 1\nT";
    std::string mags = head + "   6.00";
    for (std::int32_t j = 1; j <= jent; ++j) {
      records += " 6";
      // The heading already holds the first magnitude in a narrower field, so only the later ones
      // are added at full width.
      if (j > 1) mags += "      6.00";
    }
    records += "\n5";
    for (std::int32_t j = 1; j <= jent; ++j) records += " 0.3";
    records += "\n";
    std::string row = " " + d;
    for (std::int32_t j = 1; j <= std::min(jent, 8); ++j) row += v;
    // With jent = 10 the first line ends after eight values, and the second holds 0.30 and then
    // 0.30000.
    if (jent >= 9) row += "\n " + v9;
    if (jent == 10) row += v10;
    std::istringstream in(records);
    std::ostringstream out;
    Deck deck;
    deck.attach(in);
    ReportFile rep;
    rep.attach(out);
    Atten atten;
    read_atten(deck, rep, atten);
    EXPECT_EQ(" attenuation function T         \n" + std::string(30, ' ') + "magnitude\n" + mags +
                  "\n" + row + "\n",
              out.str());
  }
}

}  // namespace
}  // namespace hazbox
