#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "faultgeom.h"
#include "indpt.h"
#include "stop.h"

namespace hazbox {
namespace {

struct Pt {
  float x, y;
};

// A fault source made by hand. Ground motion: ln g = c(i) - d/10 at edge magnitude i with
// c(i) = c0 + dc (i-1), so a level's edges differ by dc (0: no spread inside the level); table
// distances 0 and dmax km; box levels ln = -10 + step (n-1); rdist from the level centres.
struct World {
  std::unique_ptr<RunModel> head = std::make_unique<RunModel>();  // the deck's, as a run has it
  std::unique_ptr<Source> src = std::make_unique<Source>();
  Faults& faults = src->faults;
  Recur& recur = src->recur;
  Breaks& breaks = src->breaks;
  Dtable& dtable = src->dtable;
  Mbins& mbins = src->mbins;
  Atten& atten = head->atten;
  Boxlev& boxlev = head->boxlev;
  SourceHeader& header = src->header;
  Bins bins;
  Ebox ebox{"ebox"};
  std::ostringstream out;
  ReportFile rep;
  std::unique_ptr<SourceBreaks> tables;

  World() {
    rep.attach(out);
    bins.sdmin.fill(9999.999f);
  }

  std::int32_t add_fault(const std::vector<Pt>& p) {
    const std::int32_t k = ++faults.nflt;
    const std::int32_t n = static_cast<std::int32_t>(p.size());
    faults.npt(k) = n;
    for (std::int32_t j = 1; j <= n; ++j) {
      faults.fx(j, k) = p[j - 1].x;
      faults.fy(j, k) = p[j - 1].y;
    }
    faults.flen(k) = 0.0f;
    for (std::int32_t j = 1; j < n; ++j) {
      const float dx = faults.fx(j + 1, k) - faults.fx(j, k);
      const float dy = faults.fy(j + 1, k) - faults.fy(j, k);
      faults.slsq(j, k) = dx * dx + dy * dy;
      faults.slen(j, k) = std::sqrt(faults.slsq(j, k));
      faults.fcos(j, k) = dx / faults.slen(j, k);
      faults.fsin(j, k) = dy / faults.slen(j, k);
      faults.flen(k) = faults.flen(k) + faults.slen(j, k);
    }
    faults.tlen = faults.tlen + faults.flen(k);
    return k;
  }

  void model(std::int32_t nlev, float dc, float step, float dmax = 1000.0f, float c0 = 0.0f) {
    recur.nlev = nlev;
    atten.mdis = 2;
    atten.dist(1) = 0.0f;
    atten.dist(2) = dmax;
    for (std::int32_t n = 1; n <= 105; ++n) {
      boxlev.boxln(n) = -10.0f + step * static_cast<float>(n - 1);
    }
    for (std::int32_t i = 1; i <= nlev + 1; ++i) {
      const float c = c0 + dc * static_cast<float>(i - 1);
      mbins.gedge(1, i) = c;
      mbins.gedge(2, i) = c - dmax / 10.0f;
    }
    for (std::int32_t i = 1; i <= 101; ++i) mbins.fcum(i) = static_cast<float>(i - 1) / 100.0f;
    for (std::int32_t l = 1; l <= nlev; ++l) {
      const float cm = c0 + dc * (static_cast<float>(l) - 0.5f);
      dtable.jmax(l) = 0;
      for (std::int32_t n = 1; n <= 55; ++n) {
        const float r = 10.0f * (cm - boxlev.boxln(n));
        dtable.rdist(n, l) = std::min(dmax, std::max(0.0f, r));
        if (dtable.rdist(n, l) != 0.0f) dtable.jmax(l) = n;
      }
      recur.occ(l) = 0.0f;
    }
  }

  // Break lengths per level, longest first, with the normal-distribution weights for five.
  void set_breaks(const std::vector<std::vector<float>>& rl) {
    static const float w5[5] = {0.1151f, 0.2295f, 0.3108f, 0.2295f, 0.1151f};
    breaks.nbrk = static_cast<std::int32_t>(rl[0].size());
    for (std::int32_t n = 1; n <= breaks.nbrk; ++n) {
      breaks.wbrk(n) = breaks.nbrk == 1 ? 1.0f : w5[n - 1];
      for (std::int32_t l = 1; l <= static_cast<std::int32_t>(rl.size()); ++l) {
        breaks.rl(n, l) = rl[l - 1][n - 1];
      }
    }
  }

  // FAULT as the site loop calls it: with the break tables and rupture positions placed once
  // for the source. The same site walked without them must give every bin bit for bit (and
  // stops alike: a set that would run off the fault is never tabulated).
  void run(Pt s, std::int32_t isite = 1) {
    if (tables == nullptr) tables = std::make_unique<SourceBreaks>();
    fault_breaks(faults, recur, breaks, dtable, *tables);
    const Ebox before = ebox;
    const float sdmin = bins.sdmin(isite);
    AreaBlocks area;
    AreaLevels levels;
    const SiteWork w{rep, std::cout, mbins, ebox, area, levels};
    FAULT(s.x, s.y, *head, *src, w, bins.sdmin(isite), tables.get());
    const Ebox tabulated = ebox;
    const float tabulated_sdmin = bins.sdmin(isite);
    ebox = before;
    bins.sdmin(isite) = sdmin;
    FAULT(s.x, s.y, *head, *src, w, bins.sdmin(isite));
    EXPECT_EQ(tabulated_sdmin, bins.sdmin(isite));
    for (std::int32_t m = 1; m <= kBins; ++m) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(tabulated(m)), std::bit_cast<std::uint32_t>(ebox(m)))
          << "bin " << m << " at " << s.x << "," << s.y << ": tables " << tabulated(m)
          << ", walked " << ebox(m);
    }
  }
  float total() const {
    float t = 0.0f;
    for (std::int32_t m = 1; m <= kBins; ++m) t = t + ebox(m);
    return t;
  }
  // Yearly rate of events that reach box level j: bins j+1 .. 55.
  float reach(std::int32_t j) const {
    float t = 0.0f;
    for (std::int32_t m = j + 1; m <= kBins; ++m) t = t + ebox(m);
    return t;
  }
  std::int32_t icase(std::int32_t k, Pt s) const {
    Fdist fd;
    Fproj fp;
    CLDIS(s.x, s.y, k, faults, fd, fp);
    return fd.icase;
  }
};

// Closest distance from s to the stretch of the polyline from s0 to s1 km along it.
double stretch_distance(const std::vector<Pt>& p, Pt s, double s0, double s1) {
  double best = 1e30, at = 0.0;
  for (std::size_t j = 0; j + 1 < p.size(); ++j) {
    const double ax = p[j].x, ay = p[j].y, bx = p[j + 1].x, by = p[j + 1].y;
    const double len = std::hypot(bx - ax, by - ay);
    const double lo = std::max(s0, at), hi = std::min(s1, at + len);
    if (lo <= hi) {
      const double ux = (bx - ax) / len, uy = (by - ay) / len;
      double t = (s.x - ax) * ux + (s.y - ay) * uy;
      t = std::clamp(t, lo - at, hi - at);
      best = std::min(best, std::hypot(s.x - (ax + t * ux), s.y - (ay + t * uy)));
    }
    at += len;
  }
  return best;
}

TEST(FAULT, EveryLevelGainsItsWholeRateAtEverySite) {
  auto w = std::make_unique<World>();
  w->add_fault({{0, 0}, {20, 5}, {45, 5}, {60, -10}, {80, -12}});
  w->add_fault({{100, 40}, {130, 60}, {150, 60}});
  w->model(3, 0.5f, 0.25f);
  // Level 1 breaks are all shorter than both faults; the longest ones of levels 2 and 3
  // merge into whole-fault ruptures, more of them on the short fault.
  w->set_breaks({{40, 25, 15, 9, 5}, {120, 70, 45, 28, 16}, {300, 180, 110, 70, 42}});
  std::vector<Pt> sites = {{30, 6}, {30, 8}, {45, 5}, {85, -13}, {120, 55}, {-5, -1}};
  for (float x = -40.0f; x <= 190.0f; x += 9.7f) {
    for (float y = -60.0f; y <= 100.0f; y += 8.3f) sites.push_back({x, y});
  }
  std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> seen;  // (fault, icase)
  for (const Pt& s : sites) {
    for (std::int32_t k = 1; k <= 2; ++k) ++seen[{k, w->icase(k, s)}];
  }
  for (const float ddum : {0.0f, 6.0f}) {
    w->header.ddum = ddum;
    for (std::int32_t lev = 1; lev <= 3; ++lev) {
      for (std::int32_t l = 1; l <= 3; ++l) w->recur.occ(l) = l == lev ? 0.03f : 0.0f;
      for (const Pt& s : sites) {
        w->ebox.fill(0.0f);
        w->run(s);
        ASSERT_NEAR(0.03f, w->total(), 3e-7f)
            << "ddum " << ddum << " level " << lev << " site " << s.x << "," << s.y;
      }
    }
  }
  for (std::int32_t k = 1; k <= 2; ++k) {
    for (std::int32_t ic = k == 1 ? 0 : 1; ic <= 2; ++ic) {
      EXPECT_GE(seen[std::make_pair(k, ic)], 5) << "fault " << k << " icase " << ic;
    }
  }
}

TEST(FAULT, RatesWithinEachDistanceMatchACountOverRupturePositions) {
  // A straight fault of 100 km, the site opposite its middle; ruptures counted in the test
  // every 0.001 km of their start, their distance taken directly.
  struct Case {
    const char* what;
    float ys, ddum;
    std::vector<float> rl;
  };
  const Case cases[] = {
      {"one break length", 7.0f, 0.0f, {30}},
      {"one break length, band outside the site", 8.0f, 4.0f, {30}},
      {"one break length, site inside the band", 1.5f, 4.0f, {30}},
      {"five lengths, the longest over the fault", 7.0f, 0.0f, {120, 60, 30, 18, 10}},
      {"five lengths, site inside the band", 1.5f, 4.0f, {120, 60, 30, 18, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto w = std::make_unique<World>();
    w->add_fault({{0, 0}, {30, 0}, {45, 0}, {70, 0}, {100, 0}});
    w->model(1, 0.0f, 0.25f);
    w->set_breaks({c.rl});
    w->recur.occ(1) = 0.01f;
    w->header.ddum = c.ddum;
    w->run({50, c.ys});
    ASSERT_EQ(1, w->icase(1, {50, c.ys}));

    const double ys = c.ys, hd = c.ddum / 2.0;
    // Share of the ruptures through the closest point that lie within r.
    auto covering = [&](double r) {
      if (c.ddum <= 0.0f) return ys <= r ? 1.0 : 0.0;
      return std::max(0.0, std::min(hd, ys + r) - std::max(-hd, ys - r)) / c.ddum;
    };
    for (std::int32_t j = 1; j <= w->dtable.jmax(1); ++j) {
      const double r = w->dtable.rdist(j, 1);
      double want = 0.0;
      for (std::int32_t n = 1; n <= w->breaks.nbrk; ++n) {
        const double rate = 0.01 * w->breaks.wbrk(n);
        const double rlen = w->breaks.rl(n, 1);
        if (rlen >= 100.0) {
          want += rate * covering(r);
          continue;
        }
        const std::int32_t steps = static_cast<std::int32_t>((100.0 - rlen) * 1000.0);
        for (std::int32_t i = 0; i < steps; ++i) {
          const double x0 = (i + 0.5) / 1000.0;
          const double gap = x0 > 50.0 ? x0 - 50.0 : std::max(0.0, 50.0 - (x0 + rlen));
          const double share = gap == 0.0 ? covering(r) : (std::hypot(ys, gap) <= r ? 1.0 : 0.0);
          want += rate * share / steps;
        }
      }
      EXPECT_NEAR(want, w->reach(j), 0.01 * want + 1e-9) << "within rdist(" << j << ")=" << r;
    }
    EXPECT_NEAR(0.01f, w->total(), 1e-7f);
  }
}

TEST(FAULT, GeneralCaseSpreadsEachIntervalOverItsDistances) {
  // A hook of two segments; the site sees the second alongside but lies behind the first,
  // nearest to the fault's first point (or, with the points in reverse, its last). Box
  // levels every km of distance. Between consecutive rupture positions the rate is spread
  // evenly over the distances; positions are 5, 10 or 20 km apart by the closest distance.
  auto hook = [](float s) { return std::vector<Pt>{{0, 0}, {10 * s, 0}, {10 * s, 10 * s}}; };
  auto back = [](float s) { return std::vector<Pt>{{10 * s, 10 * s}, {10 * s, 0}, {0, 0}}; };
  auto near = [](float s) { return Pt{-3 * s, 5 * s}; };
  struct Case {
    const char* what;
    std::vector<Pt> pts;
    Pt site;
    float extra;        // break length less the fault length
    std::int32_t npos;  // positions wanted; 0 for one whole-fault rupture
    float dmax, c0;
  };
  const Case cases[] = {
      {"two positions moving away", hook(1), near(1), -2, 2, 1000, -6},
      {"two positions moving closer", back(1), near(1), -2, 2, 1000, -6},
      {"5 km apart within 15 km", hook(1), near(1), -8, 3, 1000, -6},
      {"10 km apart up to 100 km", back(10), near(10), -24, 3, 1000, 0},
      {"20 km apart beyond 100 km", hook(20), near(20), -50, 4, 1000, 2},
      {"whole fault at the closest distance", hook(1), near(1), 5, 0, 1000, -6},
      {"whole fault beyond the table: bin 1", back(1), near(1), 5, 0, 5, -6},
      {"two positions beyond the table: bin 1", hook(1), near(1), -2, 2, 5, -6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto w = std::make_unique<World>();
    const std::int32_t k = w->add_fault(c.pts);
    const float flen = w->faults.flen(k);
    w->model(1, 0.0f, 0.1f, c.dmax, c.c0);
    w->set_breaks({{flen + c.extra}});
    w->recur.occ(1) = 0.01f;
    ASSERT_EQ(0, w->icase(k, c.site));
    w->run(c.site);
    EXPECT_EQ("", w->out.str());
    EXPECT_NEAR(0.01f, w->total(), 1e-7f);
    if (c.dmax < 10.0f) {
      EXPECT_EQ(w->total(), w->ebox(1));
      continue;
    }
    if (c.npos == 0) {
      std::int32_t ib = 0;
      const double dc = stretch_distance(c.pts, c.site, 0.0, flen);
      INDPT(ib, w->dtable.rdist.col(1), static_cast<float>(dc), w->dtable.jmax(1));
      EXPECT_NEAR(0.01f, w->ebox(ib + 1), 1e-9f);
      continue;
    }
    const double free = -c.extra, rlen = flen + c.extra;
    std::vector<double> d;
    for (std::int32_t p = 0; p < c.npos; ++p) {
      const double s0 = free * p / (c.npos - 1);
      d.push_back(stretch_distance(c.pts, c.site, s0, s0 + rlen));
    }
    EXPECT_EQ(c.pts[0].x == 0.0f, d.back() > d.front());
    for (std::int32_t j = 1; j <= w->dtable.jmax(1); ++j) {
      const double r = w->dtable.rdist(j, 1);
      double want = 0.0;
      for (std::size_t p = 0; p + 1 < d.size(); ++p) {
        const double lo = std::min(d[p], d[p + 1]), hi = std::max(d[p], d[p + 1]);
        want += 0.01 / (c.npos - 1) * std::clamp((r - lo) / (hi - lo), 0.0, 1.0);
      }
      EXPECT_NEAR(want, w->reach(j), 2e-6) << "within rdist(" << j << ")=" << r;
    }
  }
}

TEST(FAULT, NegativeIncrementsAreShownOnTheScreenAndAddedAllTheSame) {
  // A negative rate makes every increment of the distance-interval rules negative.
  auto w = std::make_unique<World>();
  std::vector<Pt> arc;
  for (std::int32_t a = 200; a <= 340; a += 20) {
    const float r = static_cast<float>(a) * 3.1415927f / 180.0f;
    arc.push_back({100.0f * std::cos(r), 100.0f * std::sin(r)});
  }
  w->add_fault(arc);
  w->model(1, 0.0f, 0.1f);
  w->set_breaks({{60}});
  w->recur.occ(1) = -0.01f;
  ASSERT_EQ(0, w->icase(1, {0, -10}));
  testing::internal::CaptureStdout();
  w->run({0, -10});
  const std::string screen = testing::internal::GetCapturedStdout();
  std::istringstream lines(screen);
  std::set<std::string> kinds;
  for (std::string line; std::getline(lines, line);) kinds.insert(line);
  EXPECT_EQ((std::set<std::string>{"        2740", "        2750", "        2780", "        2790"}),
            kinds);
  EXPECT_NEAR(-0.01f, w->total(), 1e-7f);
}

TEST(FAULT, OutOfReachAndTheShortestDistance) {
  auto w = std::make_unique<World>();
  w->model(3, 0.5f, 0.25f);
  w->set_breaks({{20}, {20}, {20}});
  // No faults: nothing changes.
  w->ebox(3) = 0.5f;
  w->run({10, 10}, 4);
  EXPECT_EQ(0.5f, w->total());
  EXPECT_EQ(9999.999f, w->bins.sdmin(4));

  w->add_fault({{0, 0}, {100, 0}});
  w->add_fault({{0, 50}, {30, 80}});
  for (std::int32_t l = 1; l <= 3; ++l) w->recur.occ(l) = 0.01f * static_cast<float>(l);
  // Beyond rdist(1) of every level from both faults: all of it in bin 1.
  w->ebox.fill(0.0f);
  w->run({400, 0}, 1);
  EXPECT_NEAR(0.06f, w->ebox(1), 1e-8f);
  EXPECT_EQ(w->ebox(1), w->total());
  EXPECT_EQ(300.0f, w->bins.sdmin(1));
  // Lowered to the nearest fault, and never raised.
  w->run({50, 30}, 2);
  EXPECT_FLOAT_EQ(30.0f, w->bins.sdmin(2));
  w->bins.sdmin(3) = 1.0f;
  w->run({50, 30}, 3);
  EXPECT_EQ(1.0f, w->bins.sdmin(3));
}

TEST(FAULT, BranchWalkAtADistanceTiedWithTheSiteKeepsItsBins) {
  // The site 5 km off the end of a segment, where rounding puts its line just farther than
  // the end point: with rdist(5) = that distance the walk's square root meets a negative
  // argument. Nothing but the end point itself reaches box level 5.
  auto w = std::make_unique<World>();
  w->add_fault({{0, 0}, {20, 29}});
  const Faults& f = w->faults;
  const Pt site{f.fx(2, 1) - 5.0f * f.fsin(1, 1), f.fy(2, 1) + 5.0f * f.fcos(1, 1)};
  Fdist fd;
  Fproj fp;
  CLDIS(site.x, site.y, 1, f, fd, fp);
  const float dclose = std::sqrt(fd.dmin2);
  ASSERT_EQ(2, fd.icase);
  ASSERT_LT(dclose * dclose - fp.perpsq(1), 0.0f);

  w->model(1, 0.0f, 0.25f);
  const float rd[6] = {60, 40, 20, 10, dclose, 1};
  for (std::int32_t j = 1; j <= 55; ++j) w->dtable.rdist(j, 1) = j <= 6 ? rd[j - 1] : 0.0f;
  w->dtable.jmax(1) = 6;
  w->set_breaks({{12, 8, 6, 4, 2}});
  w->recur.occ(1) = 0.01f;
  w->run(site);
  for (std::int32_t m = 1; m <= kBins; ++m) ASSERT_TRUE(std::isfinite(w->ebox(m))) << m;
  EXPECT_NEAR(0.0f, w->reach(5), 1e-8f);
  EXPECT_NEAR(0.01f, w->total(), 1e-7f);
}

TEST(FAULT, GeometryFailuresAndBinsPastTheLast) {
  const char* box =
      " spread routine needs higher acceleration level;\n"
      " rewrite BOX or increase scale factor\n";
  const std::vector<Pt> line = {{0, 0}, {100, 0}};
  const std::vector<Pt> hook = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};  // site inside: icase 0
  struct Case {
    const char* what;
    std::vector<Pt> pts;
    float flen;  // 0: as measured; otherwise forced, as rounding could leave it
    float step, rl, ddum;
    Pt site;
    std::int32_t code;
    const char* lines;
  };
  const Case cases[] = {
      {"branch walk within rdist(55)", line, 0, 0.1f, 30, 0, {110, 5}, 2222, box},
      {"band within rdist(55)", line, 0, 0.1f, 30, 4, {50, 5}, 2222, box},
      {"sampled positions within rdist(55)", hook, 0, 0.1f, 2, 0, {5, 5}, 2222, box},
      {"branch shorter than its range",
       {{0, 0}, {10, 0}},
       13,
       0.25f,
       1,
       0,
       {20, 3},
       6666,
       " error for fault line dlen= 0.10000E+02 ibeg=  1 ifin=  1 cuml= 0.12000E+02\n"},
      {"rupture start past the last segment",
       hook,
       33,
       0.25f,
       2,
       0,
       {5, 5},
       7777,
       " apparent error fault dist--dst= 0.10000E+01  j=   1\n"},
      {"rupture running past the last segment",
       hook,
       31,
       0.25f,
       2,
       0,
       {5, 5},
       8888,
       " i too large i= 4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto w = std::make_unique<World>();
    w->add_fault(c.pts);
    if (c.flen > 0.0f) w->faults.flen(1) = w->faults.tlen = c.flen;
    w->model(1, 0.0f, c.step);
    w->set_breaks({{c.rl}});
    w->recur.occ(1) = 0.01f;
    w->header.ddum = c.ddum;
    try {
      w->run(c.site);
      ADD_FAILURE() << "no stop";
    } catch (const Stop& e) {
      EXPECT_EQ(c.code, e.code);
    }
    EXPECT_EQ(c.lines, w->out.str());
  }
}

// The sampled rupture positions placed once per source (where each starts, the whole
// segments it covers, the length left in the last) against those walked for each site: run()
// compares every bin bit for bit, here over random bent, zig-zag, doubling-back, short and
// long faults, five break lengths a level (some longer than a fault), and sites near and far
// enough for all three spacings of the positions, each of which must be met on the tables.
TEST(FAULT, TabulatedRupturePositionsGiveTheWalkedBinsBitForBit) {
  std::uint32_t seed = 2027u;
  const auto uniform = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  std::int32_t tabulated[3] = {0, 0, 0};  // icase-0 site-faults on the tables, by spacing
  for (int world = 0; world < 24; ++world) {
    auto w = std::make_unique<World>();
    const int nflt = 1 + world % 3;
    for (int k = 0; k < nflt; ++k) {
      const int npt = 2 + static_cast<int>(uniform(0.0f, 11.0f));
      const float seg = world % 4 == 0 ? uniform(0.5f, 3.0f) : uniform(4.0f, 40.0f);
      float x = uniform(-50.0f, 50.0f), y = uniform(-50.0f, 50.0f), dir = uniform(0.0f, 6.28f);
      std::vector<Pt> p = {{x, y}};
      for (int j = 1; j < npt; ++j) {
        // Bends, zig-zags and now and then a turn back on itself.
        dir += world % 3 == 1 ? (j % 2 == 0 ? 2.2f : -2.2f) : uniform(-0.8f, 0.8f);
        if (uniform(0.0f, 1.0f) < 0.1f) dir += 3.0f;
        x += seg * std::cos(dir);
        y += seg * std::sin(dir);
        p.push_back({x, y});
      }
      w->add_fault(p);
    }
    w->model(3, 0.4f, 0.25f);
    const float flen = w->faults.flen(1);
    // Longest first, as the five lengths of a normal law always come.
    std::vector<std::vector<float>> rl = {
        {1.2f * flen, 0.6f * flen, 0.3f * flen, 9.0f, 2.0f},
        {0.8f * flen, 0.5f * flen, 20.0f, 7.0f, 3.0f},
        {2.0f * flen, 1.1f * flen, 0.9f * flen, 0.4f * flen, 5.0f}};
    for (auto& lengths : rl) std::sort(lengths.begin(), lengths.end(), std::greater<float>());
    w->set_breaks(rl);
    for (std::int32_t l = 1; l <= 3; ++l) w->recur.occ(l) = 0.01f * static_cast<float>(l);
    for (int n = 0; n < 60; ++n) {
      const float r = n % 3 == 0 ? uniform(0.0f, 15.0f) : uniform(15.0f, 260.0f);
      const float a = uniform(0.0f, 6.28f);
      const Pt site{w->faults.fx(1, 1) + r * std::cos(a), w->faults.fy(1, 1) + r * std::sin(a)};
      w->ebox.fill(0.0f);
      try {
        w->run(site);
      } catch (const Stop& e) {
        FAIL() << "stop " << e.code << " world " << world << " site " << n << ": " << w->out.str();
      }
      if (testing::Test::HasFatalFailure()) return;
      for (std::int32_t k = 1; k <= w->faults.nflt; ++k) {
        Fdist fd;
        Fproj fp;
        CLDIS(site.x, site.y, k, w->faults, fd, fp);
        const float dclose = std::sqrt(fd.dmin2);
        const int sp = dclose > 100.0f ? 2 : (dclose < 15.0f ? 0 : 1);
        const FaultBreaks& brk = w->tables->per_fault[static_cast<std::size_t>(k - 1)];
        bool placed = false;
        for (std::int32_t l = 1; l <= 3; ++l) {
          for (std::int32_t b = 1; b <= brk.nbrkf(l); ++b) {
            placed = placed || brk.placed(break_spacing(b, sp), l) >= 0;
          }
        }
        if (fd.icase == 0 && placed) ++tabulated[sp];
      }
    }
  }
  for (int sp = 0; sp < 3; ++sp) EXPECT_GE(tabulated[sp], 100) << "spacing " << sp;
}

// The ruptures of fault k that pass the closest point or lie on its branches (icase 1 and 2,
// no dummy-fault band) as plainly as they can be written: each break's end segment searched
// from the start of the branch, the square root taken at every step of the walk, every step
// added to its bin at once.
void plain_branches(World& w, Pt s, std::int32_t k, Ebox& ebox) {
  Fdist fd;
  Fproj fp;
  CLDIS(s.x, s.y, k, w.faults, fd, fp);
  const FaultBreaks& brk = w.tables->per_fault[static_cast<std::size_t>(k - 1)];
  const float flen = w.faults.flen(k);
  const float dclose = std::sqrt(fd.dmin2);
  float blen1 = 0.0f;
  if (fd.icase == 1) {
    for (std::int32_t i = 1; i <= fd.nrev; ++i) blen1 = blen1 + fd.sseg(i);
  }
  for (std::int32_t l = 1; l <= w.recur.nlev; ++l) {
    const float rfault = brk.rfault(l);
    const std::int32_t nb = brk.nbrkf(l);
    const Col<float> rdist = w.dtable.rdist.col(l);
    std::int32_t ibox0 = 0;
    INDPT(ibox0, rdist, dclose, w.dtable.jmax(l));
    if (ibox0 <= 0) {
      ebox(1) = ebox(1) + rfault;
      continue;
    }
    const auto walk = [&](std::int32_t ibeg, std::int32_t ifin, float blen) {
      std::int32_t j = ibox0, i = ibeg;
      float tprev = -fp.along(i), used = 0.0f;
      for (std::int32_t n = 1; n <= nb; ++n) {
        const float rlen = brk.rlf(n, l);
        if (flen <= rlen) {
          if (fd.icase == 2) {
            SPREAD(ebox, ibox0 + 1, l, rfault * brk.wbrkf(n, l), dclose, w.atten, w.boxlev, w.mbins,
                   w.rep);
          }
          continue;
        }
        const float cuml = blen - rlen;
        if (cuml <= 0.0f) continue;
        float dens = 0.0f;
        for (std::int32_t m = n; m <= nb; ++m) {
          dens = dens + brk.wbrkf(m, l) / (flen - brk.rlf(m, l));
        }
        const float wsum = rfault * dens;
        std::int32_t iend = 0;
        float dlen = 0.0f, cut = 0.0f;
        for (std::int32_t ii = ibeg; ii <= ifin && iend == 0; ++ii) {
          dlen = dlen + fd.sseg(ii);
          if (dlen >= cuml) {
            iend = ii;
            cut = fd.sseg(ii) - (dlen - cuml);
          }
        }
        EXPECT_NE(0, iend);
        const auto segc = [&](std::int32_t ii) { return ii == iend ? cut : fd.sseg(ii); };
        float tend = segc(i) - fp.along(i);
        for (;;) {
          if (j == 0) {
            for (std::int32_t m = n; m <= nb; ++m) {
              const float rm = brk.rlf(m, l);
              ebox(1) = ebox(1) + (blen - rm - used) * brk.wbrkf(m, l) * rfault / (flen - rm);
            }
            return;
          }
          float arg = rdist(j) * rdist(j) - fp.perpsq(i);
          if (arg < 0.0f) arg = 0.0f;
          const float t = std::sqrt(arg);
          if (tend >= t) {
            const float step = t - tprev;
            used = used + step;
            ebox(j + 1) = ebox(j + 1) + step * wsum;
            j = j - 1;
            tprev = t;
            continue;
          }
          const float step = tend - tprev;
          used = used + step;
          ebox(j + 1) = ebox(j + 1) + step * wsum;
          tprev = tend;
          if (i == iend) break;
          i = i + 1;
          tprev = -fp.along(i);
          tend = segc(i) - fp.along(i);
        }
      }
    };
    if (fd.icase == 2) {
      walk(1, fd.nseg, flen);
      continue;
    }
    float rcov = 0.0f;
    for (std::int32_t n = 1; n <= nb; ++n) {
      const float rlen = brk.rlf(n, l);
      if (flen <= rlen) {
        rcov = rcov + rfault * brk.wbrkf(n, l);
        continue;
      }
      const float h = rlen / 2.0f;
      const float a = rlen > blen1 ? blen1 - h : h;
      const float b = rlen > flen - blen1 ? flen - blen1 - h : h;
      if (a + b >= 0.0001f) rcov = rcov + rfault / (flen - rlen) * (a + b) * brk.wbrkf(n, l);
    }
    SPREAD(ebox, ibox0 + 1, l, rcov, dclose, w.atten, w.boxlev, w.mbins, w.rep);
    walk(1, fd.nrev, blen1);
    walk(fd.nrev + 1, fd.nseg, flen - blen1);
  }
}

TEST(FAULT, BranchWalksGiveThePlainWalkBitForBit) {
  // Bent, zig-zag and short-segment faults seen from beside them and beyond their ends, with
  // box levels close together (many levels passed inside a segment) and far apart (many
  // segments within a level), five break lengths and one.
  std::uint32_t seed = 4711u;
  const auto uniform = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  std::int32_t walked[3] = {0, 0, 0};  // site-faults by icase
  for (int world = 0; world < 16; ++world) {
    auto w = std::make_unique<World>();
    const int npt = 2 + static_cast<int>(uniform(0.0f, 20.0f));
    const float seg = world % 4 == 0 ? uniform(0.5f, 3.0f) : uniform(4.0f, 30.0f);
    float x = 0.0f, y = 0.0f, dir = uniform(0.0f, 6.28f);
    std::vector<Pt> p = {{x, y}};
    for (int j = 1; j < npt; ++j) {
      dir += world % 3 == 1 ? (j % 2 == 0 ? 2.2f : -2.2f) : uniform(-0.8f, 0.8f);
      x += seg * std::cos(dir);
      y += seg * std::sin(dir);
      p.push_back({x, y});
    }
    w->add_fault(p);
    if (world % 2 == 0) {
      w->model(3, 0.4f, 0.05f, 1000.0f, -8.6f);  // box levels 0.5 km apart, out to 26 km
    } else {
      w->model(3, 0.4f, 0.6f);  // 6 km apart, out to 110 km
    }
    const float flen = w->faults.flen(1);
    // Longest first, as the rupture-length laws give them.
    std::vector<std::vector<float>> rl = {{0.7f * flen}, {0.2f * flen}, {2.0f * flen}};
    if (world % 5 != 4) {
      rl = {{1.2f * flen, 0.6f * flen, 0.3f * flen, 0.1f * flen, 2.0f},
            {0.8f * flen, 0.5f * flen, 0.2f * flen, 0.05f * flen, 0.01f * flen},
            {0.9f * flen, 0.4f * flen, 9.0f, 3.0f, 1.0f}};
    }
    for (auto& lengths : rl) std::sort(lengths.begin(), lengths.end(), std::greater<float>());
    w->set_breaks(rl);
    for (std::int32_t l = 1; l <= 3; ++l) w->recur.occ(l) = 0.01f * static_cast<float>(l);
    for (int n = 0; n < 80; ++n) {
      const Pt& at = p[static_cast<std::size_t>(n) % p.size()];
      const float r = n % 2 == 0 ? uniform(0.0f, 20.0f) : uniform(20.0f, 200.0f);
      const float a = uniform(0.0f, 6.28f);
      const Pt site{at.x + r * std::cos(a), at.y + r * std::sin(a)};
      const std::int32_t ic = w->icase(1, site);
      ++walked[ic];
      if (ic == 0) continue;
      w->ebox.fill(0.0f);
      try {
        w->run(site);
      } catch (const Stop& e) {
        FAIL() << "stop " << e.code << " world " << world << " site " << n << ": " << w->out.str();
      }
      if (testing::Test::HasFatalFailure()) return;
      Ebox plain{"plain"};
      plain.fill(0.0f);
      plain_branches(*w, site, 1, plain);
      for (std::int32_t m = 1; m <= kBins; ++m) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(plain(m)), std::bit_cast<std::uint32_t>(w->ebox(m)))
            << "bin " << m << ", world " << world << ", site " << n << " (icase " << ic
            << "): plain " << plain(m) << ", walked " << w->ebox(m);
      }
    }
  }
  EXPECT_GE(walked[1], 200);
  EXPECT_GE(walked[2], 200);
}

TEST(FAULT, BranchWalkAtTheCrossingBoundKeepsThePlainWalksBins) {
  // A level whose distance squared is the crossing bound of the first or the second segment
  // itself, and the distances just inside and outside it: the walk passes the level inside
  // the segment exactly as the plain walk's root says, where it stands at the start of a break
  // (the first segment) and where a run of whole segments enters it (the second).
  auto w = std::make_unique<World>();
  w->add_fault({{0, 0}, {10, 0}, {20, 1}, {30, 0}});
  w->model(3, 0.0f, 0.25f);
  w->set_breaks({{25, 8, 4, 2, 1}, {25, 8, 4, 2, 1}, {25, 8, 4, 2, 1}});
  int exact[2] = {0, 0};
  for (int n = 0; n < 4000; ++n) {
    const float a = 0.0005f * static_cast<float>(n / 2);
    const Pt site{-5.0f - 7.0f * std::cos(a), 3.0f + 7.0f * std::sin(a)};
    const std::int32_t ii = 1 + n % 2;
    Fdist fd;
    Fproj fp;
    CLDIS(site.x, site.y, 1, w->faults, fd, fp);
    ASSERT_EQ(2, fd.icase);
    const float cross = crossing_bound(fp.perpsq(ii), fd.sseg(ii) - fp.along(ii));
    // The distance whose square is the last at or below the bound.
    float lo = std::sqrt(cross);
    while (lo * lo > cross) lo = std::nextafter(lo, 0.0f);
    while (std::nextafter(lo, 1e30f) * std::nextafter(lo, 1e30f) <= cross) {
      lo = std::nextafter(lo, 1e30f);
    }
    if (lo * lo != cross || exact[ii - 1] == 60) continue;  // none squares to the bound itself
    ++exact[ii - 1];
    const float rd[3] = {lo, std::nextafter(lo, 0.0f), std::nextafter(lo, 1e30f)};
    for (std::int32_t l = 1; l <= 3; ++l) {
      const float col[4] = {200.0f, 100.0f, rd[l - 1], 0.5f};
      for (std::int32_t j = 1; j <= 55; ++j) w->dtable.rdist(j, l) = j <= 4 ? col[j - 1] : 0.0f;
      w->dtable.jmax(l) = 4;
      w->recur.occ(l) = 0.01f;
    }
    w->ebox.fill(0.0f);
    w->run(site);
    Ebox plain{"plain"};
    plain.fill(0.0f);
    plain_branches(*w, site, 1, plain);
    for (std::int32_t m = 1; m <= kBins; ++m) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(plain(m)), std::bit_cast<std::uint32_t>(w->ebox(m)))
          << "bin " << m << ", site " << n << ", segment " << ii << ": plain " << plain(m)
          << ", walked " << w->ebox(m);
    }
  }
  EXPECT_EQ(60, exact[0]);
  EXPECT_EQ(60, exact[1]);
}

TEST(FAULT, BreakLongerThanTheOneBeforeEndsWithinTheBranch) {
  // Break lengths that rise, which the rupture-length laws never give: the walk of the longer
  // one would start beyond the end of its range. It is passed over, the bins stay finite and
  // nothing runs past the branch.
  auto w = std::make_unique<World>();
  w->add_fault({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}});
  w->model(1, 0.0f, 0.05f, 1000.0f, -8.0f);
  w->set_breaks({{2, 9, 15, 25, 31}});
  w->recur.occ(1) = 0.01f;
  for (const Pt site : {Pt{25, 3}, Pt{-4, 1}, Pt{12, 30}}) {
    w->ebox.fill(0.0f);
    w->run(site);
    for (std::int32_t m = 1; m <= kBins; ++m) ASSERT_TRUE(std::isfinite(w->ebox(m))) << m;
    EXPECT_GT(w->total(), 0.0f);
  }
}

// The branch walk asks whether it passes a box level inside a segment as r2 <= crossing_bound:
// the same answer as its plain test for every r2 it can have (0 or more, infinite, NaN), at the
// bound and the floats beside it, for ends and perpendiculars that are 0, tiny, huge (the
// square overflows), infinite, negative or NaN, and for pairs whose guess tend^2 + perpsq lies
// far from the bound (cancellation, huge perpendiculars beside tiny ends).
TEST(FAULT, CrossingBoundAnswersAsThePlainTestWould) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kMax = std::numeric_limits<float>::max();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> edges = {0.0f,  -0.0f, 1e-45f,  1e-30f, 0.5f,  1.0f,  3.0f, 10.3f,
                                    1e19f, 3e19f, 3.4e38f, kInf,   -1.0f, -kInf, nan};
  std::vector<std::pair<float, float>> cases;  // perpsq, tend
  for (const float p : edges) {
    for (const float t : edges) cases.emplace_back(p, t);
  }
  cases.insert(cases.end(), {{-100.0f, 10.0f},
                             {-99.99999f, 10.0f},
                             {-1e30f, 1e15f},
                             {1e30f, 1e-3f},
                             {1e38f, 1e19f},
                             {kMax, 1.0f},
                             {5e-39f, 2e-20f}});
  std::uint32_t seed = 12345u;
  const auto uniform = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int n = 0; n < 20000; ++n) {
    const float p = std::ldexp(uniform(), n % 50 - 20);
    cases.emplace_back(n % 7 == 0 ? 0.0f : p * p, std::ldexp(uniform(), n % 30 - 10));
  }
  const auto plain = [](float r2, float perpsq, float tend) {
    float arg = r2 - perpsq;
    if (arg < 0.0f) arg = 0.0f;
    return tend >= std::sqrt(arg);
  };
  for (const auto& [p, tend] : cases) {
    const float bound = crossing_bound(p, tend);
    std::vector<float> r2s = {0.0f, kInf, nan, kMax, tend * tend, tend * tend + p};
    if (bound >= 0.0f && bound < kInf) {
      float lo = bound, hi = bound;
      for (int k = 0; k < 3; ++k) {
        r2s.push_back(lo);
        r2s.push_back(hi);
        lo = std::nextafter(lo, 0.0f);
        hi = std::nextafter(hi, kInf);
      }
    }
    for (const float r2 : r2s) {
      if (!(r2 >= 0.0f) && r2 == r2) continue;  // a square is never below 0
      ASSERT_EQ(plain(r2, p, tend), r2 <= bound)
          << "perpsq " << p << " tend " << tend << " r2 " << r2 << " bound " << bound;
    }
  }
}

}  // namespace
}  // namespace hazbox
