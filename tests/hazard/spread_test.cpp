#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "faultgeom.h"
#include "intrinsics.h"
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

// The spreading as written before its shortcuts: the distance walked from dist(2) up, every
// bin's share divided out, the upward bin search after any walk down.
void plain_spread(Ebox& ebox, std::int32_t nstart, std::int32_t l, float srate, float dmid,
                  const Atten& atten, const Boxlev& boxlev, Mbins& mb, ReportFile& rep,
                  SpreadSteps& record) {
  std::int32_t i = 2;
  while (i <= atten.mdis && atten.dist(i) < dmid) ++i;
  if (i > atten.mdis) {
    rep.write("(' in spread, dmid=',E12.5,' too large-should not be here')", dmid);
    stop(1111);
  }
  const float frac = (atten.dist(i) - dmid) / (atten.dist(i) - atten.dist(i - 1));
  const float g1 = mb.gedge(i, l) - frac * (mb.gedge(i, l) - mb.gedge(i - 1, l));
  const float g2 = mb.gedge(i, l + 1) - frac * (mb.gedge(i, l + 1) - mb.gedge(i - 1, l + 1));
  mb.gend(1) = g1;
  mb.gend(2) = g2;
  const float dg = g2 - g1;
  std::int32_t b = nstart + 1;
  while (b >= 1 && g1 < boxlev.boxln(b)) --b;
  while (b < kBins && g1 >= boxlev.boxln(b + 1)) ++b;
  std::int32_t m = b + 1;
  if (m > kBins) beyond_last_box(rep);
  record.m0 = m;
  record.count = 0;
  record.whole = dg == 0.0f;
  const auto add = [&](float inc, float share) {
    ebox(m) = ebox(m) + inc;
    record.share[record.count] = share;
    record.inc[record.count++] = inc;
  };
  if (dg == 0.0f) {
    add(srate, 1.0f);
    return;
  }
  float fprev = mb.fcum(1);
  for (;;) {
    float x = boxlev.boxln(m);
    if (g2 < boxlev.boxln(m)) x = g2;
    const float f = std::clamp((x - g1) / dg, 0.0f, 1.0f);
    const std::int32_t idx = to_int(100.0f * f + 1.00001f, "SPREAD share index idx");
    const float share = mb.fcum(idx) - fprev;
    add(share * srate, share);
    if (x == g2) return;
    fprev = mb.fcum(idx);
    m = m + 1;
    if (m > kBins) beyond_last_box(rep);
  }
}

// What one spreading left: the bins and gend bit for bit, the steps and their shares, how it
// stopped.
struct Outcome {
  std::string end, lines;
  std::array<std::uint32_t, kBins> bins{};
  std::uint32_t gend1 = 0, gend2 = 0;
  std::int32_t m0 = 0, count = 0;
  std::array<std::uint32_t, kBins + 1> inc{}, share{};
  bool whole = false;
  bool operator==(const Outcome&) const = default;
};

// A NaN's sign is not fixed by the source: of two NaN operands the processor keeps the first,
// and the compiler may put a sum's or product's operands either way round (the sanitizers'
// build does so here). The program does not show it (a NaN is written as NaN or nan, a bin
// holding one stops the run), so every NaN compares as one value.
std::uint32_t bits_of(float x) {
  return std::isnan(x) ? 0x7fc00000u : std::bit_cast<std::uint32_t>(x);
}

template <class Run>
Outcome outcome(Spread& s, Run run) {
  Outcome o;
  SpreadSteps steps;
  try {
    run(steps);
  } catch (const Stop& e) {
    o.end = "stop " + std::to_string(e.code);
  } catch (const RunError& e) {
    o.end = e.what();
  }
  o.lines = s.out.str();
  for (std::int32_t m = 1; m <= kBins; ++m) o.bins[m - 1] = bits_of(s.ebox(m));
  o.gend1 = bits_of(s.mbins.gend(1));
  o.gend2 = bits_of(s.mbins.gend(2));
  o.m0 = steps.m0;
  o.count = steps.count;
  o.whole = steps.whole;
  for (std::int32_t c = 0; c < steps.count; ++c) {
    o.inc[c] = bits_of(steps.inc[c]);
    o.share[c] = bits_of(steps.share[c]);
  }
  return o;
}

TEST(SPREAD, GivesThePlainSpreadingBitForBit) {
  // Edge motions, distances and box levels drawn from values that sit on or beside the box
  // levels and the grid of shares, zeros of both signs, the largest floats, infinities and
  // NaNs; tables rising, falling and flat; every table length.
  const float inf = std::numeric_limits<float>::infinity();
  const float big = std::numeric_limits<float>::max();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::mt19937 gen(20270102);
  const auto pick = [&](std::int32_t n) {
    return std::uniform_int_distribution<std::int32_t>(0, n - 1)(gen);
  };
  const auto motion = [&]() -> float {
    const float level = -4.0f + 0.25f * static_cast<float>(pick(60));
    switch (pick(12)) {
      case 0:
        return level;
      case 1:
        return std::nextafter(level, -inf);
      case 2:
        return std::nextafter(level, inf);
      case 3:
        return pick(2) == 0 ? 0.0f : -0.0f;
      case 4:
        return pick(2) == 0 ? big : -big;
      case 5:
        return pick(2) == 0 ? inf : -inf;
      case 6:
        return nan;
      case 7:
        return level + 0.0025f * static_cast<float>(pick(100));  // near a grid share
      default:
        return std::uniform_real_distribution<float>(-5.0f, 11.0f)(gen);
    }
  };
  for (std::int32_t trial = 0; trial < 30000; ++trial) {
    SCOPED_TRACE(trial);
    Spread a, b;
    const std::int32_t mdis = 1 + pick(kDistances);
    const std::int32_t l = 1 + pick(kSourceLevels - 1);
    float d = std::uniform_real_distribution<float>(0.0f, 20.0f)(gen);
    for (Spread* s : {&a, &b}) s->atten.mdis = mdis;
    for (std::int32_t j = 1; j <= kDistances; ++j) {
      const std::int32_t kind = pick(20);
      d = kind == 0 ? d : (kind == 1 ? nan : (kind == 2 ? d - 5.0f : d + 10.0f * (pick(4) + 1)));
      for (Spread* s : {&a, &b}) s->atten.dist(j) = d;
    }
    std::array<float, 2 * kDistances> g{};
    for (float& v : g) v = motion();
    if (pick(3) == 0) {
      // Edges rising with the level and falling with distance, as most tables have them.
      const float base = -2.0f + 0.5f * static_cast<float>(pick(20));
      for (std::int32_t j = 0; j < kDistances; ++j) {
        g[j] = base - 0.3f * static_cast<float>(j);
        g[kDistances + j] = g[j] + 0.1f * static_cast<float>(pick(30));
      }
    }
    for (Spread* s : {&a, &b}) {
      for (std::int32_t j = 1; j <= kDistances; ++j) {
        s->mbins.gedge(j, l) = g[j - 1];
        s->mbins.gedge(j, l + 1) = g[kDistances + j - 1];
      }
      if (trial % 7 == 0) s->boxlev.boxln(1 + trial % 50) = 0.0f;  // a table out of order
    }
    float dmid;
    switch (pick(6)) {
      case 0:
        dmid = a.atten.dist(1 + pick(mdis));
        break;
      case 1:
        dmid = pick(2) == 0 ? nan : -0.0f;
        break;
      default:
        dmid = std::uniform_real_distribution<float>(-10.0f, 300.0f)(gen);
    }
    const std::int32_t nstart = 1 + pick(kBins + 2);
    const float srate = std::uniform_real_distribution<float>(0.0f, 2.0f)(gen);
    const Outcome want = outcome(a, [&](SpreadSteps& st) {
      plain_spread(a.ebox, nstart, l, srate, dmid, a.atten, a.boxlev, a.mbins, a.rep, st);
    });
    const Outcome got = outcome(b, [&](SpreadSteps& st) {
      SPREAD(b.ebox, nstart, l, srate, dmid, b.atten, b.boxlev, b.mbins, b.rep, &st);
    });
    ASSERT_TRUE(want == got) << "want " << want.end << " got " << got.end << " (mdis " << mdis
                             << ", dmid " << dmid << ", nstart " << nstart << ")";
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
