#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <sstream>

#include "faultgeom.h"
#include "stop.h"

namespace hazbox {
namespace {

// Table distances 10, 20, 40 km; box levels ln = -4 + 0.25 n, so bin m holds ln ground
// motions from -4 + 0.25 (m-1) up to -4 + 0.25 m. Level 2 is spread: its edges are columns 2
// and 3 of gedge; column 1 is far off so that a wrong column shows.
struct Spread {
  Atten atten;
  Boxlev boxlev;
  Mbins mbins;
  Ebox ebox{"ebox"};
  std::ostringstream out;
  ReportFile rep;

  Spread() {
    rep.attach(out);
    atten.mdis = 3;
    atten.dist(1) = 10.0f;
    atten.dist(2) = 20.0f;
    atten.dist(3) = 40.0f;
    for (std::int32_t n = 1; n <= 105; ++n) {
      boxlev.boxln(n) = -4.0f + 0.25f * static_cast<float>(n);
    }
    for (std::int32_t i = 1; i <= 101; ++i) {
      mbins.fcum(i) = static_cast<float>(i - 1) / 100.0f;  // uniform over the width
    }
    for (std::int32_t j = 1; j <= 3; ++j) mbins.gedge(j, 1) = 50.0f;
  }
  // ln ground motion at the three distances for the lower and the upper edge of level 2.
  void edges(std::array<float, 3> lower, std::array<float, 3> upper) {
    for (std::int32_t j = 1; j <= 3; ++j) {
      mbins.gedge(j, 2) = lower[j - 1];
      mbins.gedge(j, 3) = upper[j - 1];
    }
  }
  void run(float dmid, std::int32_t nstart, float srate = 1.0f) {
    SPREAD(ebox, nstart, 2, srate, dmid, atten, boxlev, mbins, rep);
  }
};

void expect_bins(const Ebox& ebox, const std::map<std::int32_t, float>& want) {
  for (std::int32_t m = 1; m <= kBins; ++m) {
    const auto it = want.find(m);
    EXPECT_NEAR(it == want.end() ? 0.0f : it->second, ebox(m), 1e-6f) << "bin " << m;
  }
}

TEST(SPREAD, SharesOfOneLevelAtOneDistance) {
  struct Case {
    const char* what;
    std::array<float, 3> lower, upper;
    float dmid;
    std::int32_t nstart;
    std::map<std::int32_t, float> bins;
    float gend1, gend2;
  };
  const float g = -1.16666663f;  // 100 f is 74.9999924: counts as the grid point 0.75
  const Case cases[] = {
      {"equal edge motions: one bin",
       {-1.1f, -1.1f, -1.1f},
       {-1.1f, -1.1f, -1.1f},
       15,
       12,
       {{12, 1.0f}},
       -1.1f,
       -1.1f},
      {"upper edge below the lower: the bin of the lower",
       {-1.1f, -1.1f, -1.1f},
       {-2, -2, -2},
       15,
       15,
       {{12, 1.0f}},
       -1.1f,
       -2.0f},
      // A table whose motion falls as the magnitude rises: the level's middle magnitude,
      // which gave nstart, has a motion two box levels below the lower edge's.
      {"upper edge below the lower, nstart below it: the bin of the lower",
       {-1.1f, -1.1f, -1.1f},
       {-1.2f, -1.2f, -1.2f},
       15,
       9,
       {{12, 1.0f}},
       -1.1f,
       -1.2f},
      {"below dist(1): extrapolated from dist(1) and dist(2)",
       {-1, -2, -4},
       {-1, -2, -4},
       5,
       15,
       {{15, 1.0f}},
       -0.5f,
       -0.5f},
      {"at dist(2): its own values; a grid point within 0.00001 of a step",
       {-1, -1.5f, -4.1f},
       {-1, g, -4.1f},
       20,
       11,
       {{11, 0.75f}, {12, 0.25f}},
       -1.5f,
       g},
      {"upper edge exactly at box level 14: nothing above it",
       {-1, -1.1f, -4},
       {0, -0.5f, -3},
       20,
       12,
       {{12, 0.16f}, {13, 0.42f}, {14, 0.42f}},
       -1.1f,
       -0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Spread s;
    s.edges(c.lower, c.upper);
    s.run(c.dmid, c.nstart);
    expect_bins(s.ebox, c.bins);
    EXPECT_EQ(c.gend1, s.mbins.gend(1));
    EXPECT_EQ(c.gend2, s.mbins.gend(2));
    EXPECT_EQ("", s.out.str());
  }
}

TEST(SPREAD, AWideLevelSharesOutItsWholeRate) {
  // Truncated exponential over the width with beta dm = ln 2, as the level tables build it.
  Spread s;
  const float bd = std::log(2.0f);
  const float c1 = 1.0f / (1.0f - std::exp(-bd)), c2 = std::exp(bd / -100.0f);
  float f = c2;
  s.mbins.fcum(1) = 0.0f;
  for (std::int32_t i = 2; i <= 101; ++i) {
    s.mbins.fcum(i) = (1.0f - f) * c1;
    f = f * c2;
  }
  s.edges({0, -3.0f, 0}, {0, 1.3f, 0});
  s.ebox(30) = 7.0f;  // added to, never overwritten
  s.run(20, 6, 0.02f);
  float sum = 0.0f;
  for (std::int32_t m = 1; m <= kBins; ++m) {
    if (m >= 5 && m <= 22) {
      EXPECT_GT(s.ebox(m), 0.0f) << m;
    } else if (m != 30) {
      EXPECT_EQ(0.0f, s.ebox(m)) << m;
    }
    if (m != 30) sum = sum + s.ebox(m);
  }
  EXPECT_NEAR(0.02f, sum, 1e-7f);
  EXPECT_EQ(7.0f, s.ebox(30));
  // Bin 5 (from -3.0 to -2.75): f = 0.25 / 4.3, at the grid point 0.05.
  EXPECT_EQ(s.mbins.fcum(6) * 0.02f, s.ebox(5));
  // Larger magnitudes are rarer: the top bin gets less than the bottom one per box level.
  EXPECT_LT(s.ebox(21), s.ebox(6));
}

TEST(SPREAD, StopsBeyondTheTableAndAboveTheLastBoxLevel) {
  struct Case {
    const char* what;
    float lower, upper, dmid;
    std::int32_t nstart, code;
    const char* lines;
  };
  const char* box =
      " spread routine needs higher acceleration level;\n"
      " rewrite BOX or increase scale factor\n";
  const Case cases[] = {
      {"beyond dist(mdis)", -1, -1, 40.5f, 12, 1111,
       " in spread, dmid= 0.40500E+02 too large-should not be here\n"},
      {"upper edge above box level 55", 9.0f, 12.0f, 20, 53, 2222, box},
      {"lower edge above box level 55", 9.9f, 10.5f, 20, 55, 2222, box},
      {"lower edge above box level 55, equal edges", 9.9f, 9.9f, 20, 55, 2222, box},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Spread s;
    s.edges({c.lower, c.lower, c.lower}, {c.upper, c.upper, c.upper});
    try {
      s.run(c.dmid, c.nstart);
      ADD_FAILURE() << "no stop";
    } catch (const Stop& e) {
      EXPECT_EQ(c.code, e.code);
    }
    EXPECT_EQ(c.lines, s.out.str());
    if (c.lower > 9.75f) expect_bins(s.ebox, {});
  }
  // At dist(mdis) itself there is no stop.
  Spread s;
  s.edges({-1, -1, -1}, {-1, -1, -1});
  s.run(40.0f, 13);
  expect_bins(s.ebox, {{13, 1.0f}});
}

}  // namespace
}  // namespace hazbox
