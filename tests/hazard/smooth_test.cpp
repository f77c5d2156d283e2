#include "smooth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace hazbox {
namespace {

// A window of rows 1..7 and columns 1..9 (border 2 included), 10 km steps, and two line sites.
struct Field {
  Grid grid;
  std::unique_ptr<Bins> bins = std::make_unique<Bins>();
  SourceHeader header;
  Field() {
    grid.irow1 = 1;
    grid.irow2 = 7;
    grid.icol1 = 1;
    grid.icol2 = 9;
    grid.irows = 7;
    grid.icols = 9;
    grid.nsite = 63;
    grid.nbord = 2;
    grid.npts = 2;
    grid.dkm = 10.0f;
    header.icode = 98;
    header.sigs = 15.0f;
  }
  std::int32_t site(std::int32_t r, std::int32_t c) const { return (r - 1) * 9 + c; }
};

TEST(SMOOTH, AUniformFieldIsUnchangedAtEveryTarget) {
  Field f;
  for (std::int32_t n = 1; n <= 65; ++n) {
    for (std::int32_t m = 1; m <= kBins; ++m) f.bins->esite(m, n) = 0.25f * static_cast<float>(m);
  }
  SMOOTH(f.header, 0, f.grid, *f.bins);
  for (std::int32_t r = 1; r <= 7; ++r) {
    for (std::int32_t c = 1; c <= 9; ++c) {
      const bool target = r >= 3 && r <= 5 && c >= 3 && c <= 7;
      for (std::int32_t m = 1; m <= kBins; ++m) {
        EXPECT_EQ(0.0f, f.bins->esite(m, f.site(r, c)));
        // Weighted mean of equal values: equal to them up to the rounding of s / w.
        if (target) {
          EXPECT_NEAR(0.25f * static_cast<float>(m), f.bins->eold(m, f.site(r, c)), 1e-5f);
        } else {
          EXPECT_EQ(0.0f, f.bins->eold(m, f.site(r, c))) << "border site r=" << r << " c=" << c;
        }
      }
    }
  }
  // Line sites are neither smoothed nor cleared.
  EXPECT_EQ(0.25f, f.bins->esite(1, 64));
  EXPECT_EQ(0.0f, f.bins->eold(1, 64));
}

TEST(SMOOTH, APointIsSpreadByTheNormalisedKernel) {
  Field f;
  f.bins->esite(3, f.site(4, 5)) = 1.0f;  // the centre target
  SMOOTH(f.header, 0, f.grid, *f.bins);
  // At the centre the neighbourhood is the whole 7 x 9 window: w = sum of the weights there.
  double w = 0;
  for (int r = 1; r <= 7; ++r) {
    for (int c = 1; c <= 9; ++c) {
      const int q = (r - 4) * (r - 4) + (c - 5) * (c - 5);
      w += std::exp(-q * (10.0 / 15.0) * (10.0 / 15.0) / 2.0);
    }
  }
  EXPECT_NEAR(1.0 / w, f.bins->eold(3, f.site(4, 5)), 1e-6);
  // The neighbour one row up gets the weight of q = 1 over its own (clipped) normalisation.
  EXPECT_GT(f.bins->eold(3, f.site(3, 5)), 0.0f);
  EXPECT_LT(f.bins->eold(3, f.site(3, 5)), f.bins->eold(3, f.site(4, 5)));
  EXPECT_EQ(0.0f, f.bins->eold(2, f.site(4, 5)));
}

TEST(SMOOTH, OnlyAreaSourcesOfKind98WithASigmaOnAGrid) {
  struct Case {
    const char* what;
    std::int32_t icode, ifault, nsite;
    float sigs;
  };
  const Case cases[] = {{"kind 98 with sigs 0", 98, 0, 63, 0.0f},
                        {"an ordinary area source", 1, 0, 63, 15.0f},
                        {"a fault source of kind 98", 98, 1, 63, 15.0f},
                        {"a window without grid sites", 98, 0, 0, 15.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Field f;
    f.header.icode = c.icode;
    f.header.sigs = c.sigs;
    f.grid.nsite = c.nsite;
    f.bins->esite(7, f.site(4, 5)) = 2.0f;
    SMOOTH(f.header, c.ifault, f.grid, *f.bins);
    EXPECT_EQ(2.0f, f.bins->esite(7, f.site(4, 5)));
    EXPECT_EQ(0.0f, f.bins->eold(7, f.site(4, 5)));
  }
}

}  // namespace
}  // namespace hazbox
