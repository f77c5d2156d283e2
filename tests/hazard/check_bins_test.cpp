/*
 * Fills the yearly-count bins of one source by hand and runs check_bins over them, expecting
 * either silence or an InputError. The error text has to identify the deck line, source, bin and
 * site, with the site also given as a grid position or line site. The bins are indexed by bin
 * first, then site.
 */
#include "check_bins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>

#include "stop.h"

namespace hazbox {
namespace {

TEST(CheckBins, ANaNInfinityOrNegativeCountNamesTheSourceSiteAndBin) {
  struct Case {
    std::int32_t isite, bin;
    // The reported count is the sum of the two parts, so 0.5 and -1 are expected as -0.5.
    float esite, eold;
    const char* message;
  };
  const Case cases[] = {
      {1, 1, std::nanf(""), 0.0f,
       "input error: deck line 0: source FLT1: the yearly count of bin 1 at site 1 (grid row 2, "
       "column 3) came out as nan: the source's values give no finite count of 0 or more"},
      {5, 55, HUGE_VALF, 0.0f,
       "input error: deck line 0: source FLT1: the yearly count of bin 55 at site 5 (grid row 4, "
       "column 3) came out as inf: the source's values give no finite count of 0 or more"},
      {7, 3, 0.5f, -1.0f,
       "input error: deck line 0: source FLT1: the yearly count of bin 3 at site 7 (line site 1) "
       "came out as -0.5: the source's values give no finite count of 0 or more"},
      {8, 2, -1e-7f, 0.0f,
       "input error: deck line 0: source FLT1: the yearly count of bin 2 at site 8 (line site 2) "
       "came out as -1e-07: the source's values give no finite count of 0 or more"},
      // Two finite counts whose sum overflows.
      {2, 9, 3e38f, 3e38f,
       "input error: deck line 0: source FLT1: the yearly count of bin 9 at site 2 (grid row 2, "
       "column 4) came out as inf: the source's values give no finite count of 0 or more"},
  };
  // Sites run along a row before moving to the next: site 5 is row 2 + 4/2 = 4, column 3 + 4%2 =
  // 3. Numbers above nsite are line sites, so 7 becomes 7 - 6 = 1.
  Grid grid;  // rows 2..4, columns 3..4 and two line sites
  grid.irow1 = 2;
  grid.icol1 = 3;
  grid.irows = 3;
  grid.icols = 2;
  grid.nsite = 6;
  grid.npts = 2;
  SourceHeader header;
  header.aname = "FLT1";
  std::istringstream none;
  Deck deck;
  deck.attach(none);
  for (const Case& c : cases) {
    // Fresh bins for each case, since the NaN left at site 1 would otherwise be named in the later
    // ones.
    auto bins = std::make_unique<Bins>();
    check_bins(deck, header, grid, *bins);  // all zero: sound
    bins->esite(c.bin, c.isite) = c.esite;
    bins->eold(c.bin, c.isite) = c.eold;
    try {
      check_bins(deck, header, grid, *bins);
      ADD_FAILURE() << c.message;
    } catch (const InputError& e) {
      EXPECT_EQ(c.message, std::string(e.what()));
    }
  }
}

// -0 and the largest float are sound; of two unsound bins the one of the earlier site is
// named, whatever their bins.
TEST(CheckBins, MinusZeroIsSoundAndTheFirstSiteInOrderIsNamed) {
  Grid grid;
  grid.irow1 = 1;
  grid.icol1 = 1;
  grid.irows = 2;
  grid.icols = 2;
  grid.nsite = 4;
  SourceHeader header;
  header.aname = "AR1";
  std::istringstream none;
  Deck deck;
  deck.attach(none);
  auto bins = std::make_unique<Bins>();
  bins->esite(5, 2) = -0.0f;
  bins->eold(54, 2) = -0.0f;
  bins->esite(6, 1) = std::numeric_limits<float>::max();
  EXPECT_NO_THROW(check_bins(deck, header, grid, *bins));
  // The later site gets the lower bin, so a search going bin by bin would name site 4 instead.
  // Site 3 is row 1 + 2/2 = 2, column 1 + 2%2 = 1.
  bins->esite(1, 4) = -1.0f;
  bins->eold(55, 3) = std::nanf("");
  try {
    check_bins(deck, header, grid, *bins);
    ADD_FAILURE() << "no error";
  } catch (const InputError& e) {
    EXPECT_NE(std::string::npos,
              std::string(e.what()).find("bin 55 at site 3 (grid row 2, column 1)"))
        << e.what();
  }
}

}  // namespace
}  // namespace hazbox
