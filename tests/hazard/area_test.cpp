#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cellgeom.h"
#include "deck_reader.h"
#include "intrinsics.h"
#include "sources.h"
#include "stop.h"

namespace hazbox {
namespace {

struct Pt {
  float x, y;
};

// An area source as the preparation leaves it: section lines in km, edge lines and areas.
struct Source {
  std::unique_ptr<hazbox::Source> src = std::make_unique<hazbox::Source>();
  Quads& quads = src->quads;
  Area& area = src->area;
  Edges& edges = src->edges;
  Recur& recur = src->recur;
  Dtable* const dt = &src->dtable;
  SourceHeader& header = src->header;
  std::ostringstream out;
  ReportFile rep;
  Ebox ebox{"ebox"};
  AreaBlocks blocks;

  Source() {
    rep.attach(out);
    header.aname = "ZONE";
  }
  void line(Pt a, Pt b) {
    area.nlin = area.nlin + 1;
    quads.xq(1, area.nlin) = a.x;
    quads.yq(1, area.nlin) = a.y;
    quads.xq(2, area.nlin) = b.x;
    quads.yq(2, area.nlin) = b.y;
  }
  void prepare() {
    Deck deck;
    std::ostringstream area_line;
    ReportFile prep;
    prep.attach(area_line);
    quadrilaterals(deck, prep, header, recur, quads, area, edges);
  }
  // Level ll with its yearly rate and the distances at which it reaches box levels 1, 2, ..
  void level(std::int32_t ll, float occ, const std::vector<float>& rdist) {
    recur.nlev = std::max(recur.nlev, ll);
    recur.occ(ll) = occ;
    for (std::int32_t n = 1; n <= 105; ++n) dt->rdist(n, ll) = 0.0f;
    for (std::size_t n = 0; n < rdist.size(); ++n) {
      dt->rdist(static_cast<std::int32_t>(n) + 1, ll) = rdist[n];
    }
    dt->jmax(ll) = static_cast<std::int32_t>(rdist.size());
    dt->dmax = std::max(dt->dmax, rdist.empty() ? 0.0f : rdist[0]);
  }
  void run(float xs, float ys) {
    AreaLevels levels;
    area_levels(area, recur, *dt, levels);
    AREA(xs, ys, 3, 4, *src, SiteWork{rep, std::cout, src->mbins, ebox, blocks, levels});
  }
  std::int32_t stop_code(float xs, float ys) {
    try {
      run(xs, ys);
    } catch (const Stop& s) {
      return s.code;
    }
    return -1;
  }
  float total() const {
    float s = 0.0f;
    for (std::int32_t m = 1; m <= kBins; ++m) s = s + ebox(m);
    return s;
  }
};

// The 10 km square with corners (0,0) and (10,10) as quadrilateral 1.
void ten_km_square(Source& s) {
  s.line({0, 0}, {10, 0});
  s.line({0, 10}, {10, 10});
  s.prepare();
}

TEST(AREA, TenKmSquareSiteAtTheCentre) {
  // Band 0..3 km lies between the entries (0, 0) and (rc = 5, 10 pi) of the radial table,
  // where the interpolated arc length is exactly 2 pi r.
  Source s;
  ten_km_square(s);
  s.level(1, 2.0f, {3.0f});
  s.run(5.0f, 5.0f);
  const float dens = 2.0f / 100.0f;
  EXPECT_FLOAT_EQ(9.0f * kPi * dens, s.ebox(2));
  EXPECT_FLOAT_EQ((100.0f - 9.0f * kPi) * dens, s.ebox(1));
  for (std::int32_t m = 3; m <= kBins; ++m) EXPECT_EQ(0.0f, s.ebox(m)) << "bin " << m;
  EXPECT_EQ("", s.out.str());
}

TEST(AREA, WholeQuadrilateralToOneBin) {
  struct Case {
    const char* what;
    float xs, ys;
    std::vector<float> rdist;
    std::int32_t bin;
  };
  const Case cases[] = {
      // rf = 7.07 km is within the top band.
      {"inside, rf within the band of jmax", 5.0f, 5.0f, {40.0f, 30.0f, 20.0f}, 4},
      {"jmax 0: no box level reached", 5.0f, 5.0f, {}, 1},
      {"outside, nearest point beyond rdist(1)", 40.0f, 5.0f, {25.0f, 10.0f}, 1},
      // rc = 5 lies between rdist(2) and rdist(1), and rf = 15.8 within rdist(1).
      {"outside, whole quadrilateral within rdist(1)", 15.0f, 5.0f, {40.0f, 4.0f}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Source s;
    ten_km_square(s);
    s.level(1, 3.0f, c.rdist);
    s.dt->dmax = 100.0f;  // no far shortcut here
    s.run(c.xs, c.ys);
    for (std::int32_t m = 1; m <= kBins; ++m) {
      EXPECT_FLOAT_EQ(m == c.bin ? 3.0f : 0.0f, s.ebox(m)) << "bin " << m;
    }
  }
}

TEST(AREA, FarQuadrilateralsGoToBinOneByTheirShare) {
  // Two squares of 100 and 50 square km; dmax below the nearest point of both. rdist is made
  // to reach them, so only the shortcut keeps everything in bin 1.
  Source s;
  s.line({0, 0}, {0, 10});
  s.line({10, 0}, {10, 10});
  s.line({15, 0}, {15, 10});
  s.prepare();
  s.level(1, 3.0f, {500.0f});
  s.level(2, 1.5f, {500.0f});
  s.dt->dmax = 50.0f;
  s.ebox(1) = 0.5f;
  s.run(100.0f, 5.0f);
  EXPECT_FLOAT_EQ(0.5f + 4.5f, s.ebox(1));
  EXPECT_EQ(0.0f, s.ebox(2));
  EXPECT_EQ("", s.out.str());
}

TEST(AREA, QuadrilateralAcrossAPartBoundaryIsSkipped) {
  // Quadrilateral 1 joins two parts: its column keeps an earlier source's area and no edge
  // lines (their norms are 0, so using them would spread NaN).
  Source s;
  s.line({500, 500}, {510, 500});
  s.line({0, 0}, {10, 0});
  s.line({0, 10}, {10, 10});
  s.area.npart = 1;
  s.area.ipart(1) = 1;
  s.prepare();
  s.quads.qarea(1) = 50.0f;
  ASSERT_EQ(100.0f, s.area.area);
  s.level(1, 2.0f, {3.0f});
  s.run(5.0f, 5.0f);
  EXPECT_FLOAT_EQ(2.0f, s.total());
  EXPECT_FLOAT_EQ(9.0f * kPi * 0.02f, s.ebox(2));
}

TEST(AREA, IntegrationCheckAndTheRestBeyondTheBands) {
  struct Case {
    const char* what;
    std::vector<float> rdist;
    float qarea;
    std::string report;
    bool rest_dropped;
  };
  const Case cases[] = {
      // The last band closes at rf: asum is about 100 against a stated qarea of 1000.
      {"last band reaches rf, area off by 90%",
       {8.0f, 3.0f},
       1000.0f,
       " int err=-0.900 row  3 col  4 rc=   5.00 rf=   7.07 k= 1 ll= 1 in=1 ZONE\n",
       false},
      {"last band reaches rf, true area", {8.0f, 3.0f}, 100.0f, "", false},
      // The bands end at 6 km < rf: the rest goes to bin 1, unless it is negative.
      {"bands end short of rf", {6.0f, 3.0f}, 100.0f, "", false},
      {"bands end short of rf, integrated more than qarea", {6.0f, 3.0f}, 50.0f, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Source s;
    ten_km_square(s);
    s.quads.qarea(1) = c.qarea;
    s.area.area = c.qarea;
    s.level(1, c.qarea, c.rdist);  // one earthquake a year per square km
    s.run(5.0f, 5.0f);
    EXPECT_EQ(c.report, s.out.str());
    EXPECT_NEAR(9.0f * kPi, s.ebox(3), 1e-4f);
    if (c.rdist[0] >= std::sqrt(50.0f)) {
      EXPECT_EQ(0.0f, s.ebox(1));
      EXPECT_NEAR(100.0f, s.ebox(2) + s.ebox(3), 1.0f);
    } else if (c.rest_dropped) {
      EXPECT_EQ(0.0f, s.ebox(1));
    } else {
      EXPECT_FLOAT_EQ(c.qarea, s.total());
      EXPECT_GT(s.ebox(1), 0.0f);
    }
  }
}

TEST(AREA, LevelReachingTheTopBoxLevelStopsBeforeBin56) {
  struct Case {
    const char* what;
    float xs, ys;
    std::int32_t code;
  };
  const Case cases[] = {
      {"inside", 5.0f, 5.0f, 2222},
      {"outside within rdist(55)", 20.0f, 5.0f, 2222},
      // rc = 49.5 is beyond rdist(55) = 45: box levels up to 50 are reached.
      {"outside beyond rdist(55)", 59.5f, 5.0f, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Source s;
    ten_km_square(s);
    std::vector<float> rdist;
    for (std::int32_t n = 1; n <= kBins; ++n) rdist.push_back(100.0f - static_cast<float>(n));
    s.level(1, 1.0f, rdist);
    EXPECT_EQ(c.code, s.stop_code(c.xs, c.ys));
    if (c.code == 2222) {
      EXPECT_EQ(
          " spread routine needs higher acceleration level;\n"
          " rewrite BOX or increase scale factor\n",
          s.out.str());
    } else {
      EXPECT_NEAR(1.0f, s.total(), 0.05f);
      EXPECT_GT(s.ebox(51), 0.0f);
      EXPECT_EQ(0.0f, s.ebox(52));
    }
  }
}

TEST(AreaBetween, PiecewiseLinearIntegralThatStopsAtTheLastEntry) {
  RadialTable t;
  const float r[4] = {0, 1, 2, 4}, a[4] = {0, 2, 0, 6};
  for (std::int32_t n = 1; n <= 3; ++n) {
    t.rtab(n) = r[n - 1];
    t.atab(n) = a[n - 1];
  }
  t.ntab = 3;
  // Past ntab the table holds garbage that must not be read.
  t.rtab(4) = std::nanf("");
  t.atab(4) = std::nanf("");
  RadialPieces p;
  radial_pieces(t, p);
  std::ostringstream out;
  ReportFile rep;
  rep.attach(out);
  std::int32_t j = 0;
  EXPECT_FLOAT_EQ(1.5f, area_between(0.5f, 1.5f, 2, j, p, rep));
  EXPECT_EQ(3, j);
  EXPECT_FLOAT_EQ(0.25f, area_between(1.5f, 1.5f + 0.5f, 3, j, p, rep));
  EXPECT_EQ("", out.str());
  // A band beyond the last radius ends there, with the warning.
  EXPECT_FLOAT_EQ(1.75f, area_between(0.5f, 5.0f, 2, j, p, rep));
  EXPECT_EQ(3, j);
  EXPECT_EQ(" err in arc area computation\n", out.str());
}

// The band sums on rising tables, counted, against the walk bit for bit: tables with equal
// radii, zero and negative arc lengths, bands across up to the whole table, bands of zero
// width and bands that start where an entry sits.
TEST(AreaBetween, CountedBandsAreTheWalkedOnesBitForBit) {
  std::mt19937 gen(14);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  std::ostringstream out;
  ReportFile rep;
  rep.attach(out);
  std::uint32_t bands = 0;
  for (std::int32_t trial = 0; trial < 4000; ++trial) {
    RadialTable t;
    t.ntab = 2 + static_cast<std::int32_t>(u(gen) * (kTab - 2));
    float r = u(gen) < 0.3f ? 0.0f : 100.0f * u(gen);
    for (std::int32_t n = 1; n <= t.ntab; ++n) {
      t.rtab(n) = r;
      t.atab(n) = u(gen) < 0.1f ? -u(gen) : 50.0f * u(gen);
      if (u(gen) > 0.1f) r = r + 10.0f * u(gen) * u(gen);
    }
    RadialPieces p;
    radial_pieces(t, p);
    ASSERT_TRUE(p.rising);
    // Band ends rising from the first entry to the last, some on entries.
    const float rlast = t.rtab(t.ntab);
    float lo = t.rtab(1);
    std::int32_t js = 2;
    std::size_t jc = 2;
    while (true) {
      float hi = lo + (rlast - t.rtab(1)) * u(gen) * u(gen);
      if (u(gen) < 0.2f)
        hi = t.rtab(std::min(t.ntab, 2 + static_cast<std::int32_t>(u(gen) * t.ntab)));
      if (u(gen) < 0.1f) hi = lo;
      if (!(hi < rlast)) hi = rlast;
      if (hi < lo) hi = lo;
      std::int32_t jw = 0;
      std::size_t jn = 0;
      const float walked = area_between(lo, hi, js, jw, p, rep);
      const float counted = area_counted(lo, hi, jc, jn, p);
      ASSERT_EQ(static_cast<std::size_t>(jw), jn) << trial;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(walked), std::bit_cast<std::uint32_t>(counted))
          << trial << " " << lo << " " << hi;
      ++bands;
      js = jw;
      jc = jn;
      lo = hi;
      if (hi == rlast) break;
    }
  }
  EXPECT_EQ("", out.str());
  EXPECT_GT(bands, 20000u);
}

// Bands that end on a zero of the other sign than the entry there (the end of a band past
// its first entry is taken as rhi itself), across pieces of zero width (their sums NaN), up to
// the largest radii (sums that overflow) and past eight pieces at once, counted against the
// walk bit for bit.
TEST(AreaBetween, CountedBandsOnSignedZerosAndExtremesAreTheWalkedOnes) {
  struct Case {
    const char* what;
    std::vector<float> r, a, ends;
  };
  const float big = std::numeric_limits<float>::max();
  std::vector<float> many_r, many_a;
  for (std::int32_t n = 0; n <= 20; ++n) {
    many_r.push_back(static_cast<float>(n));
    many_a.push_back(n % 3 == 0 ? -1.5f : 2.0f * static_cast<float>(n));
  }
  const std::vector<Case> cases = {
      {"-0 ends past an entry +0", {-3, -1, 0.0f, 2}, {1, -2, 4, 3}, {-3, -0.0f, 1, 2}},
      {"+0 ends past an entry -0", {-3, -1, -0.0f, 2}, {1, -2, 4, 3}, {-3, 0.0f, 0.0f, 2}},
      {"entries +0 and -0 side by side",
       {-2, 0.0f, -0.0f, 1},
       {-1, 2, -2, -3},
       {-2, -0.0f, 0.0f, -0.0f, 0.5f, 1}},
      {"zero-width pieces", {0, 1, 1, 1, 2, 2, 3}, {0, 5, -5, 5, 1, 1, 0}, {0, 0.5f, 1, 1, 2, 3}},
      {"the largest radii",
       {0, 1e38f, 2e38f, big, big},
       {0, 1e30f, -1e30f, big, 0},
       {0, 1e38f, 1.5e38f, 3e38f, big}},
      {"more than eight pieces in one band", many_r, many_a, {0, 0.5f, 9.5f, 9.5f, 19.75f, 20}},
  };
  std::ostringstream out;
  ReportFile rep;
  rep.attach(out);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RadialTable t;
    t.ntab = static_cast<std::int32_t>(c.r.size());
    for (std::int32_t n = 1; n <= t.ntab; ++n) {
      t.rtab(n) = c.r[static_cast<std::size_t>(n - 1)];
      t.atab(n) = c.a[static_cast<std::size_t>(n - 1)];
    }
    RadialPieces p;
    radial_pieces(t, p);
    ASSERT_TRUE(p.rising);
    std::int32_t js = 2;
    std::size_t jc = 2;
    for (std::size_t b = 1; b < c.ends.size(); ++b) {
      const float lo = c.ends[b - 1], hi = c.ends[b];
      std::int32_t jw = 0;
      std::size_t jn = 0;
      const float walked = area_between(lo, hi, js, jw, p, rep);
      const float counted = area_counted(lo, hi, jc, jn, p);
      ASSERT_EQ(static_cast<std::size_t>(jw), jn) << lo << " " << hi;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(walked), std::bit_cast<std::uint32_t>(counted))
          << lo << " " << hi << ": " << walked << " " << counted;
      js = jw;
      jc = jn;
    }
  }
  EXPECT_EQ("", out.str());
}

// The pieces as the plain loop takes them, one entry at a time.
RadialPieces plain_pieces(const RadialTable& t) {
  RadialPieces p;
  p.ntab = t.ntab;
  p.r[1] = t.rtab(1);
  p.rising = true;
  for (std::int32_t j = 2; j <= t.ntab; ++j) {
    const auto u = static_cast<std::size_t>(j);
    p.r[u] = t.rtab(j);
    p.rlow[u] = t.rtab(j - 1);
    p.rstep[u] = t.rtab(j) - t.rtab(j - 1);
    p.alow[u] = t.atab(j - 1);
    p.astep[u] = t.atab(j) - t.atab(j - 1);
    const float mid = (p.r[u] + p.rlow[u]) / 2.0f;
    const float w = p.r[u] - p.rlow[u];
    const float f = (mid - p.rlow[u]) / p.rstep[u];
    p.whole[u] = (p.alow[u] + p.astep[u] * f) * w;
    p.whole_flipped[u] = -p.whole[u];
    p.ups[u - 2] = p.r[u];
    if (j > 2 && !(p.r[u - 1] <= p.r[u])) p.rising = false;
  }
  if (t.ntab >= 2 && std::isnan(p.r[2])) p.rising = false;
  for (std::size_t g = 0; g < 8; ++g) {
    p.ups[static_cast<std::size_t>(t.ntab - 1) + g] = std::numeric_limits<float>::infinity();
  }
  return p;
}

// radial_pieces against the plain loop bit for bit, entries 1..ntab of every array and the
// eight +inf behind: every table length (the last four pieces overlap the four before them),
// rising and falling tables, NaN (at the second entry too, which alone decides rising there),
// signed zeros, equal radii (zero-width pieces, their sums NaN) and the largest values (steps
// and sums that overflow).
TEST(RadialPieces, FourAtOnceAreThePlainLoopBitForBit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float big = std::numeric_limits<float>::max();
  const float specials[] = {nan, -0.0f, 0.0f, big, -big, 1e-45f, 3.0f};
  std::mt19937 gen(27);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  // A NaN's sign is not fixed by the source: of two NaN operands the processor keeps the
  // first, and the compiler may put a sum's or product's operands either way round (the
  // sanitizers' build does so here). The program does not show it (a NaN is written as NaN or nan,
  // a bin holding one stops the run), so every NaN compares as one value.
  const auto bits = [](float x) {
    return std::isnan(x) ? 0x7fc00000u : std::bit_cast<std::uint32_t>(x);
  };
  for (std::int32_t trial = 0; trial < 3000; ++trial) {
    RadialTable t;
    t.ntab = 2 + trial % (kTab - 1);
    const bool wild = trial % 3 == 0;
    float r = u(gen) < 0.3f ? 0.0f : 100.0f * u(gen);
    for (std::int32_t n = 1; n <= t.ntab; ++n) {
      t.rtab(n) = r;
      t.atab(n) = 50.0f * u(gen) - 5.0f;
      if (wild && u(gen) < 0.15f) t.rtab(n) = specials[static_cast<std::size_t>(u(gen) * 6.99f)];
      if (wild && u(gen) < 0.15f) t.atab(n) = specials[static_cast<std::size_t>(u(gen) * 6.99f)];
      if (trial % 7 == 1 && n == 2) t.rtab(n) = nan;
      if (u(gen) > 0.1f) r = r + (trial % 5 == 2 ? -1.0f : 1.0f) * 10.0f * u(gen);
    }
    RadialPieces p;
    radial_pieces(t, p);
    const RadialPieces q = plain_pieces(t);
    SCOPED_TRACE(testing::Message() << "trial " << trial << " ntab " << t.ntab);
    ASSERT_EQ(q.ntab, p.ntab);
    ASSERT_EQ(q.rising, p.rising);
    ASSERT_EQ(bits(q.r[1]), bits(p.r[1]));
    for (std::size_t j = 2; j <= static_cast<std::size_t>(t.ntab); ++j) {
      ASSERT_EQ(bits(q.r[j]), bits(p.r[j])) << j;
      ASSERT_EQ(bits(q.rlow[j]), bits(p.rlow[j])) << j;
      ASSERT_EQ(bits(q.rstep[j]), bits(p.rstep[j])) << j;
      ASSERT_EQ(bits(q.alow[j]), bits(p.alow[j])) << j;
      ASSERT_EQ(bits(q.astep[j]), bits(p.astep[j])) << j;
      ASSERT_EQ(bits(q.whole[j]), bits(p.whole[j])) << j;
      ASSERT_EQ(bits(q.whole_flipped[j]), bits(p.whole_flipped[j])) << j;
    }
    for (std::size_t g = 0; g < static_cast<std::size_t>(t.ntab) + 7; ++g) {
      ASSERT_EQ(bits(q.ups[g]), bits(p.ups[g])) << g;
    }
  }
}

// ---- Many sites and random quadrilaterals against an exact area of the disk ----

struct Dpt {
  double x, y;
};

// Signed area of the disk of radius rr around the origin intersected with the triangle
// (origin, a, b): the edge is cut where it crosses the circle; its pieces inside add
// triangles, those outside add circular sectors.
double disk_triangle(Dpt a, Dpt b, double rr) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double qa = dx * dx + dy * dy, qb = 2.0 * (a.x * dx + a.y * dy);
  const double qc = a.x * a.x + a.y * a.y - rr * rr;
  std::vector<double> ts{0.0, 1.0};
  const double disc = qb * qb - 4.0 * qa * qc;
  if (disc > 0.0) {
    for (double t : {(-qb - std::sqrt(disc)) / (2.0 * qa), (-qb + std::sqrt(disc)) / (2.0 * qa)}) {
      if (t > 0.0 && t < 1.0) ts.push_back(t);
    }
  }
  std::sort(ts.begin(), ts.end());
  double sum = 0.0;
  for (std::size_t i = 0; i + 1 < ts.size(); ++i) {
    const Dpt p{a.x + ts[i] * dx, a.y + ts[i] * dy}, q{a.x + ts[i + 1] * dx, a.y + ts[i + 1] * dy};
    const double tm = (ts[i] + ts[i + 1]) / 2.0;
    const double mx = a.x + tm * dx, my = a.y + tm * dy;
    const double cr = p.x * q.y - p.y * q.x, dt = p.x * q.x + p.y * q.y;
    sum += (mx * mx + my * my <= rr * rr) ? cr / 2.0 : rr * rr / 2.0 * std::atan2(cr, dt);
  }
  return sum;
}

// Area of the quadrilateral (boundary b[0..3]) within distance rr of the site.
double disk_area(const Dpt b[4], Dpt site, double rr) {
  if (rr <= 0.0) return 0.0;
  double s = 0.0;
  for (int i = 0; i < 4; ++i) {
    const Dpt p{b[i].x - site.x, b[i].y - site.y};
    const Dpt q{b[(i + 1) % 4].x - site.x, b[(i + 1) % 4].y - site.y};
    s += disk_triangle(p, q, rr);
  }
  return std::fabs(s);
}

bool inside_convex(const Dpt b[4], Dpt p) {
  int pos = 0, neg = 0;
  for (int i = 0; i < 4; ++i) {
    const Dpt a = b[i], c = b[(i + 1) % 4];
    const double cr = (c.x - a.x) * (p.y - a.y) - (c.y - a.y) * (p.x - a.x);
    if (cr > 0) ++pos;
    if (cr < 0) ++neg;
  }
  return pos == 0 || neg == 0;
}

// Length of the circle of radius rr around the site inside the quadrilateral: the circle is
// cut at its crossings with the boundary, and each piece whose midpoint is inside counts.
double exact_arc(const Dpt b[4], Dpt site, double rr) {
  std::vector<double> th{0.0, 2.0 * M_PI};
  for (int i = 0; i < 4; ++i) {
    const Dpt a{b[i].x - site.x, b[i].y - site.y};
    const double dx = b[(i + 1) % 4].x - b[i].x, dy = b[(i + 1) % 4].y - b[i].y;
    const double qa = dx * dx + dy * dy, qb = 2.0 * (a.x * dx + a.y * dy);
    const double disc = qb * qb - 4.0 * qa * (a.x * a.x + a.y * a.y - rr * rr);
    if (disc < 0.0) continue;
    for (double t : {(-qb - std::sqrt(disc)) / (2.0 * qa), (-qb + std::sqrt(disc)) / (2.0 * qa)}) {
      if (t < 0.0 || t > 1.0) continue;
      double w = std::atan2(a.y + t * dy, a.x + t * dx);
      th.push_back(w < 0.0 ? w + 2.0 * M_PI : w);
    }
  }
  std::sort(th.begin(), th.end());
  double len = 0.0;
  for (std::size_t i = 0; i + 1 < th.size(); ++i) {
    const double m = (th[i] + th[i + 1]) / 2.0;
    if (inside_convex(b, {site.x + rr * std::cos(m), site.y + rr * std::sin(m)})) {
      len += (th[i + 1] - th[i]) * rr;
    }
  }
  return len;
}

// Uniform in [0, 1) from 24 bits of a fixed-seed generator (the same on every library).
struct Uniform {
  std::mt19937 g{20240611u};
  double operator()() { return static_cast<double>(g() >> 8) / 16777216.0; }
};

// A convex quadrilateral: four points on an ellipse, at least 0.6 rad apart, either turn,
// rounded to the floats the source holds.
void random_convex(Uniform& u, Dpt b[4]) {
  const double cx = -20.0 + 40.0 * u(), cy = -20.0 + 40.0 * u();
  const double ax = 4.0 + 26.0 * u(), ay = 4.0 + 26.0 * u(), phi = M_PI * u();
  double w[4], ws = 0.0;
  for (double& x : w) ws += (x = 0.1 + u());
  double th = 2.0 * M_PI * u();
  const bool turn = u() < 0.5;
  for (int i = 0; i < 4; ++i) {
    const double ex = ax * std::cos(th), ey = ay * std::sin(th);
    b[turn ? 3 - i : i] = {static_cast<float>(cx + ex * std::cos(phi) - ey * std::sin(phi)),
                           static_cast<float>(cy + ex * std::sin(phi) + ey * std::cos(phi))};
    th += 0.6 + w[i] / ws * (2.0 * M_PI - 2.4);
  }
}

Pt to_pt(Dpt p) { return Pt{static_cast<float>(p.x), static_cast<float>(p.y)}; }

// Quadrilateral k of the source as AREA hands it to the geometry routines.
Quadc corners(const Quads& quads, std::int32_t k) {
  Quadc q;
  const std::int32_t to[5] = {0, 2, 4, 1, 3};
  for (std::int32_t e = 1; e <= 4; ++e) {
    q.xa(e) = quads.xq(2 - e % 2, k + (e - 1) / 2);
    q.ya(e) = quads.yq(2 - e % 2, k + (e - 1) / 2);
  }
  for (std::int32_t e = 1; e <= 4; ++e) {
    q.xb(e) = q.xa(to[e]);
    q.yb(e) = q.ya(to[e]);
  }
  return q;
}

TEST(RadialTable, RingsAndSamplesJustInsideTheKinks) {
  struct Case {
    const char* what;
    float width, height, xs, ys;
    std::int32_t ntab;
    std::vector<float> samples;
  };
  const float c34 = std::sqrt(34.0f) - 0.001f;
  const Case cases[] = {
      // Feet of edges 2 and 3 both at 5 km (the second is dropped), of edge 4 at 7; corners 1
      // and 2 both at sqrt(34); corners 3 and 4 at rf.
      {"inside", 10, 10, 5, 3, 2 + 7 + 1 + 3, {4.999f, c34, 6.999f}},
      // Edge 4's foot at 13 km, clear of every corner distance.
      {"outside",
       20,
       10,
       5,
       -3,
       1 + 7 + 1 + 4,
       {c34, std::sqrt(234.0f) - 0.001f, std::sqrt(194.0f) - 0.001f, 12.999f}},
      // Edge 4's foot at the distance of corner 1 leaves the kink to the corner sample.
      {"outside, foot at a corner distance", 20, 2.831f, 5, -3, 1 + 7 + 1 + 3, {c34}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Source s;
    s.line({0, 0}, {c.width, 0});
    s.line({0, c.height}, {c.width, c.height});
    s.prepare();
    AreaBlocks blocks;
    blocks.quadc = corners(s.quads, 1);
    QuadSite site{c.xs, c.ys, 1, -1};
    RRISK(c.xs, c.ys, site.in, 1, site.r1, site.rc, site.rf, site.nr, blocks.quadc, s.edges,
          blocks.edged, blocks.ring);
    const std::int32_t in = site.in;
    const float rc = site.rc, rf = site.rf;
    RadialTable t;
    radial_table(site, s.edges, blocks, s.rep, t);
    ASSERT_EQ(c.ntab, t.ntab);
    EXPECT_EQ(in == 1 ? 0.0f : rc, t.rtab(1));
    EXPECT_EQ(rf, t.rtab(t.ntab));
    EXPECT_EQ(0.0f, t.atab(t.ntab));
    for (std::int32_t n = 2; n <= t.ntab; ++n) EXPECT_LT(t.rtab(n - 1), t.rtab(n)) << n;
    for (float re : c.samples) {
      bool found = false;
      for (std::int32_t n = 1; n <= t.ntab; ++n) found = found || t.rtab(n) == re;
      EXPECT_TRUE(found) << "sample at " << re;
    }
    const Dpt b[4] = {{0, 0}, {c.width, 0}, {c.width, c.height}, {0, c.height}};
    for (std::int32_t n = 1; n < t.ntab; ++n) {
      EXPECT_NEAR(exact_arc(b, {c.xs, c.ys}, t.rtab(n)), t.atab(n), 0.025) << "r=" << t.rtab(n);
    }
  }
}

// 40 quadrilaterals, 12 sites inside and 12 outside each, two distance tables.
TEST(AREA, RandomConvexQuadrilateralsAgainstExactArcsAndAreas) {
  const std::vector<float> tables[2] = {{60, 45, 30, 20, 12, 6, 2}, {25, 8}};
  Uniform u;
  for (int quad = 0; quad < 40; ++quad) {
    Dpt b[4];
    random_convex(u, b);
    Dpt lo = b[0], hi = b[0];
    for (const Dpt& p : b) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    for (int site = 0; site < 24; ++site) {
      Dpt sp;
      if (site < 12) {
        double w[4], ws = 0.0;
        for (double& x : w) ws += (x = u());
        sp = {0.0, 0.0};
        for (int i = 0; i < 4; ++i) sp = {sp.x + w[i] / ws * b[i].x, sp.y + w[i] / ws * b[i].y};
      } else {
        do {
          sp = {lo.x - 40.0 + (hi.x - lo.x + 80.0) * u(), lo.y - 40.0 + (hi.y - lo.y + 80.0) * u()};
        } while (inside_convex(b, sp));
      }
      const float xs = static_cast<float>(sp.x), ys = static_cast<float>(sp.y);
      const Dpt sf{xs, ys};
      SCOPED_TRACE(testing::Message()
                   << "quad " << quad << " site " << site << " at " << xs << "," << ys);
      Source s;
      // Boundary P1 P2 P4 P3: section lines (b0, b1) and (b3, b2).
      s.line(to_pt(b[0]), to_pt(b[1]));
      s.line(to_pt(b[3]), to_pt(b[2]));
      s.prepare();
      const float qarea = s.quads.qarea(1);

      // The arc routines at radii across the quadrilateral. A foot close to a corner comes from
      // dsq - hsq in single precision, which cancels: crossing points can be ~10 m off.
      Quadc q = corners(s.quads, 1);
      Edged ed;
      Ring ring;
      std::int32_t in = -1, nr = 0;
      float r1 = 0, rc = 0, rf = 0;
      RRISK(xs, ys, in, 1, r1, rc, rf, nr, q, s.edges, ed, ring);
      ASSERT_EQ(site < 12 ? 1 : 0, in);
      for (int n = 1; n <= 6; ++n) {
        const float r = rc + (rf - rc) * static_cast<float>(0.02 + 0.96 * u());
        float angle = 0.0f;
        if (in == 1) {
          INSIDE(xs, ys, 1, r, angle, s.edges, ed, ring, q, s.rep);
        } else {
          OUTSID(xs, ys, 1, r, angle, s.edges, ed, ring, q, s.rep);
        }
        EXPECT_NEAR(exact_arc(b, sf, r), angle * r, 0.025) << "r=" << r;
      }

      // The bins against the exact areas between the distances of each table. Seven rings
      // and the samples at the kinks leave an integration error of a few percent.
      for (const std::vector<float>& rd : tables) {
        SCOPED_TRACE(testing::Message() << "table of " << rd.size());
        s.ebox.fill(0.0f);
        s.level(1, s.area.area, rd);  // one earthquake a year per square km: bins in sq km
        s.dt->dmax = rd[0];
        s.run(xs, ys);
        ASSERT_EQ("", s.out.str());
        EXPECT_NEAR(qarea, s.total(), 0.05 * qarea);
        // Whatever reaches bin 1 closes the account exactly.
        if (s.ebox(1) > 0.0f) {
          EXPECT_NEAR(qarea, s.total(), 1e-5 * qarea);
        }
        const std::int32_t jm = static_cast<std::int32_t>(rd.size());
        for (std::int32_t i = 1; i <= jm; ++i) {
          const double rlo = i < jm ? rd[static_cast<std::size_t>(i)] : 0.0;
          const double want =
              disk_area(b, sf, rd[static_cast<std::size_t>(i - 1)]) - disk_area(b, sf, rlo);
          EXPECT_NEAR(want, s.ebox(i + 1), 0.05 * qarea) << "bin " << i + 1;
        }
        EXPECT_NEAR(disk_area(b, sf, 1.0e4) - disk_area(b, sf, rd[0]), s.ebox(1), 0.05 * qarea);
      }
    }
  }
}

}  // namespace
}  // namespace hazbox
