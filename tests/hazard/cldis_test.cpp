#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

#include "faultgeom.h"

namespace hazbox {
namespace {

struct Pt {
  float x, y;
};

// Fault 1 from its points (km), segments as the geometry reader derives them.
void set_fault(Faults& f, const std::vector<Pt>& p) {
  const std::int32_t n = static_cast<std::int32_t>(p.size());
  f.npt(1) = n;
  f.flen(1) = 0.0f;
  for (std::int32_t j = 1; j <= n; ++j) {
    f.fx(j, 1) = p[j - 1].x;
    f.fy(j, 1) = p[j - 1].y;
  }
  for (std::int32_t j = 1; j < n; ++j) {
    const float dx = f.fx(j + 1, 1) - f.fx(j, 1), dy = f.fy(j + 1, 1) - f.fy(j, 1);
    f.slsq(j, 1) = dx * dx + dy * dy;
    f.slen(j, 1) = std::sqrt(f.slsq(j, 1));
    f.fcos(j, 1) = dx / f.slen(j, 1);
    f.fsin(j, 1) = dy / f.slen(j, 1);
    f.flen(1) = f.flen(1) + f.slen(j, 1);
  }
  f.tlen = f.flen(1);
  f.nflt = 1;
}

struct Seen {
  Faults faults;
  Fdist fd;
  Fproj fp;
};

Seen look(const std::vector<Pt>& pts, Pt site) {
  Seen s;
  set_fault(s.faults, pts);
  s.fd.nrev = -1;
  CLDIS(site.x, site.y, 1, s.faults, s.fd, s.fp);
  return s;
}

// Wanted per-segment results after CLDIS, in the rearranged order.
struct Segs {
  std::vector<float> sseg, along, perpsq;
};

void expect_segs(const Seen& s, const Segs& w) {
  ASSERT_EQ(static_cast<std::int32_t>(w.sseg.size()), s.fd.nseg);
  for (std::int32_t i = 1; i <= s.fd.nseg; ++i) {
    SCOPED_TRACE(testing::Message() << "segment " << i);
    EXPECT_NEAR(w.sseg[i - 1], s.fd.sseg(i), 1e-5f);
    EXPECT_NEAR(w.along[i - 1], s.fp.along(i), 1e-5f);
    EXPECT_NEAR(w.perpsq[i - 1], s.fp.perpsq(i), 1e-4f);
  }
}

TEST(CLDIS, SiteOnASegmentSplitsItAtTheSite) {
  const Seen s = look({{0, 0}, {10, 0}, {20, 0}}, {4, 0});
  EXPECT_EQ(1, s.fd.icase);
  EXPECT_EQ(0.0f, s.fd.dmin2);
  EXPECT_EQ(1, s.fd.nrev);
  EXPECT_EQ(3, s.fd.nseg);
  EXPECT_EQ(4, s.fd.jseg);
  expect_segs(s, {{4, 6, 10}, {0, 0, -6}, {0, 0, 0}});
}

TEST(CLDIS, SiteOffAnEndOfASingleSegment) {
  // Beyond the end: the segment is turned round and starts at the end near the site.
  Seen s = look({{0, 0}, {10, 0}}, {13, 4});
  EXPECT_EQ(2, s.fd.icase);
  EXPECT_EQ(25.0f, s.fd.dmin2);
  EXPECT_EQ(-1, s.fd.nrev);  // left alone
  expect_segs(s, {{10}, {-3}, {16}});
  // Before the start: already in order.
  s = look({{0, 0}, {10, 0}}, {-3, 4});
  EXPECT_EQ(2, s.fd.icase);
  EXPECT_EQ(25.0f, s.fd.dmin2);
  expect_segs(s, {{10}, {-3}, {16}});
}

TEST(CLDIS, FootInsideTheFirstSegmentOfABendingFault) {
  const Seen s = look({{0, 0}, {10, 0}, {15, -8}, {20, -12}}, {3, 2});
  EXPECT_EQ(1, s.fd.icase);
  EXPECT_EQ(1, s.fd.nrev);
  EXPECT_EQ(5, s.fd.jseg);
  EXPECT_FLOAT_EQ(4.0f, s.fd.dmin2);
  // Branch 1 is the 3 km back to the first point, branch 2 starts with the other 7 km.
  ASSERT_EQ(4, s.fd.nseg);
  EXPECT_FLOAT_EQ(3.0f, s.fd.sseg(1));
  EXPECT_FLOAT_EQ(7.0f, s.fd.sseg(2));
  EXPECT_EQ(s.faults.slen(2, 1), s.fd.sseg(3));
  EXPECT_EQ(s.faults.slen(3, 1), s.fd.sseg(4));
  EXPECT_EQ(0.0f, s.fp.along(1));
  EXPECT_EQ(0.0f, s.fp.along(2));
  EXPECT_FLOAT_EQ(4.0f, s.fp.perpsq(1));
  EXPECT_FLOAT_EQ(4.0f, s.fp.perpsq(2));
  EXPECT_LT(s.fp.along(3), 0.0f);
}

TEST(CLDIS, BendTurningAwayFromTheSite) {
  // Segments 1 and 2 end short of the site's foot, 3 and 4 start past it: the bend at
  // (10, 0) is the nearest point and branch 1 runs back over segments 2 and 1.
  const Seen s = look({{0, -3}, {4, 0}, {10, 0}, {10, -10}, {10, -20}}, {12, 2});
  EXPECT_EQ(1, s.fd.icase);
  EXPECT_EQ(2, s.fd.nrev);
  EXPECT_EQ(4, s.fd.nseg);
  EXPECT_FLOAT_EQ(8.0f, s.fd.dmin2);
  expect_segs(s, {{6, 5, 10, 10}, {-2, -7.6f, -2, -12}, {4, 10.24f, 4, 4}});
}

TEST(CLDIS, PositionsThatAreNotOneOrTwoBranches) {
  struct Case {
    const char* what;
    std::vector<Pt> pts;
    Pt site;
    float dmin2;
  };
  const Case cases[] = {
      {"inner side of a curved fault", {{-10, 0}, {-6, 8}, {0, 10}, {6, 8}, {10, 0}}, {0, 0}, 0},
      {"behind the first segment, alongside the second", {{0, 0}, {10, 0}, {10, 10}}, {-3, 5}, 34},
      {"beyond the ends of segments 1 and 3 only",
       {{0, 0}, {10, 0}, {10, -10}, {20, -10}},
       {30, 5},
       325},
      {"alongside a segment after the bend", {{0, 0}, {10, 0}, {10, -10}, {30, -10}}, {15, 5}, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Seen s = look(c.pts, c.site);
    EXPECT_EQ(0, s.fd.icase);
    EXPECT_EQ(static_cast<std::int32_t>(c.pts.size()) - 1, s.fd.nseg);  // not split
    if (c.dmin2 > 0) {
      EXPECT_FLOAT_EQ(c.dmin2, s.fd.dmin2);
    }
  }
  // On the inner side the nearest place is the foot on a segment, not a point.
  const Seen s = look(cases[0].pts, cases[0].site);
  float pmin = 1e9f;
  for (std::int32_t i = 1; i <= 4; ++i) pmin = std::fmin(pmin, s.fp.perpsq(i));
  EXPECT_EQ(pmin, s.fd.dmin2);
  EXPECT_LT(s.fd.dmin2, 100.0f);
}

TEST(CLDIS, OnePointFault) {
  const Seen s = look({{3, 4}}, {0, 0});
  EXPECT_EQ(2, s.fd.icase);
  EXPECT_EQ(25.0f, s.fd.dmin2);
  EXPECT_EQ(0, s.fd.nseg);
}

TEST(CLDIS, TwentyFourPointsWithTheSplitGiveTwentyFourSegments) {
  // A convex arc of 24 points seen from outside, the foot inside segment 10.
  std::vector<Pt> pts;
  for (std::int32_t i = 0; i < 24; ++i) {
    const float a = 2.4f - 0.07f * static_cast<float>(i);  // radians, running clockwise
    pts.push_back({100.0f * std::cos(a), 100.0f * std::sin(a)});
  }
  const float am = 2.4f - 0.07f * 9.4f;
  const Pt site{110.0f * std::cos(am), 110.0f * std::sin(am)};
  const Seen s = look(pts, site);
  ASSERT_EQ(1, s.fd.icase);
  ASSERT_EQ(10, s.fd.nrev);
  EXPECT_EQ(24, s.fd.nseg);
  EXPECT_EQ(25, s.fd.jseg);
  const Faults& f = s.faults;
  // Branch 1: the first part of segment 10, then segments 9 .. 1 turned round.
  for (std::int32_t i = 2; i <= 10; ++i) EXPECT_EQ(f.slen(11 - i, 1), s.fd.sseg(i)) << i;
  EXPECT_NEAR(f.slen(10, 1), s.fd.sseg(1) + s.fd.sseg(11), 1e-5f);
  for (std::int32_t i = 12; i <= 24; ++i) EXPECT_EQ(f.slen(i - 1, 1), s.fd.sseg(i)) << i;
  EXPECT_EQ(0.0f, s.fp.along(1));
  EXPECT_EQ(0.0f, s.fp.along(11));
  EXPECT_EQ(s.fp.perpsq(1), s.fp.perpsq(11));
  EXPECT_FLOAT_EQ(s.fd.dmin2, s.fp.perpsq(1));
  // A turned segment starts at its old end point and runs back toward its old start.
  for (std::int32_t i = 2; i <= 10; ++i) {
    const std::int32_t o = 11 - i;
    const float ux = f.fx(o, 1) - f.fx(o + 1, 1), uy = f.fy(o, 1) - f.fy(o + 1, 1);
    const float len = std::sqrt(ux * ux + uy * uy);
    const float want = ((site.x - f.fx(o + 1, 1)) * ux + (site.y - f.fy(o + 1, 1)) * uy) / len;
    EXPECT_NEAR(want, s.fp.along(i), 1e-3f) << i;
    EXPECT_LT(s.fp.along(i), 0.0f) << i;
  }
  for (std::int32_t i = 12; i <= 24; ++i) EXPECT_LT(s.fp.along(i), 0.0f) << i;
}

// CLDIS as the plain loops work it out, a point and a segment at a time.
void cldis_one_by_one(float xs, float ys, const Faults& f, Fdist& fd, Fproj& fp) {
  Vec<float, 24> over{"over"};
  fd.jseg = f.npt(1);
  fd.nseg = fd.jseg - 1;
  fd.dmin2 = 1.0e9f;
  for (std::int32_t i = 1; i <= fd.nseg; ++i) fd.sseg(i) = f.slen(i, 1);
  fd.icase = 0;
  std::int32_t nend = 0, nbeg = 0, nins = 0;
  for (std::int32_t i = 1; i <= fd.jseg; ++i) {
    const float dx = xs - f.fx(i, 1);
    const float dy = ys - f.fy(i, 1);
    const float d2 = dx * dx + dy * dy;
    if (fd.dmin2 > d2) fd.dmin2 = d2;
  }
  for (std::int32_t i = 1; i <= fd.nseg; ++i) {
    const float dx = xs - f.fx(i, 1);
    const float dy = ys - f.fy(i, 1);
    fp.along(i) = dx * f.fcos(i, 1) + dy * f.fsin(i, 1);
    const float h = dy * f.fcos(i, 1) - dx * f.fsin(i, 1);
    fp.perpsq(i) = h * h;
    if (fp.along(i) < 0.0f) {
      fp.kode(i) = 2;
      ++nbeg;
    } else if (fp.along(i) > fd.sseg(i)) {
      fp.kode(i) = 1;
      ++nend;
      over(i) = fp.along(i) - fd.sseg(i);
    } else {
      fp.kode(i) = 3;
      ++nins;
      over(i) = 0.0f;
      if (fd.dmin2 > fp.perpsq(i)) fd.dmin2 = fp.perpsq(i);
    }
  }
  const auto reverse = [&](std::int32_t n) {
    for (std::int32_t i = 1; i <= n / 2; ++i) {
      const std::int32_t ii = n + 1 - i;
      std::swap(fp.perpsq(i), fp.perpsq(ii));
      fp.along(i) = -over(ii);
      fp.along(ii) = -over(i);
      std::swap(fd.sseg(i), fd.sseg(ii));
    }
    if (n % 2 == 1) fp.along((n + 1) / 2) = -over((n + 1) / 2);
  };
  if (nend == fd.nseg) {
    fd.icase = 2;
    reverse(fd.nseg);
    return;
  }
  if (nbeg == fd.nseg) {
    fd.icase = 2;
    return;
  }
  if (nins >= 2 || fp.kode(1) == 2) return;
  std::int32_t r = 0;
  while (r < fd.nseg && fp.kode(r + 1) == 1) ++r;
  if (r != nend) return;
  if (nins == 1 && fp.kode(r + 1) == 2) return;
  fd.icase = 1;
  fd.nrev = r;
  if (fp.kode(r + 1) == 3) {
    for (std::int32_t i = fd.nseg; i >= r + 1; --i) {
      fp.along(i + 1) = fp.along(i);
      fp.perpsq(i + 1) = fp.perpsq(i);
      fd.sseg(i + 1) = fd.sseg(i);
    }
    fd.nseg = fd.nseg + 1;
    fd.jseg = fd.jseg + 1;
    fd.sseg(r + 2) = fd.sseg(r + 1) - fp.along(r + 1);
    fp.along(r + 2) = 0.0f;
    fd.sseg(r + 1) = fp.along(r + 1);
    fd.nrev = r + 1;
  }
  reverse(fd.nrev);
}

std::uint32_t bits_of(float x) { return std::bit_cast<std::uint32_t>(x); }

TEST(CLDIS, FourAtOnceGiveThePlainLoopsBitForBit) {
  // Zig-zag and bending faults of 1 to 24 points (every count of the last four lanes).
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (std::int32_t n = 1; n <= 24; ++n) {
    for (const bool bend : {false, true}) {
      std::vector<Pt> pts;
      float x = 0.0f, y = 0.0f, a = 0.3f;
      for (std::int32_t i = 0; i < n; ++i) {
        pts.push_back({x, y});
        a = bend ? a + 0.2f : a + (next() - 0.5f) * 3.0f;
        const float step = 1.0f + 20.0f * next();
        x = x + step * std::cos(a);
        y = y + step * std::sin(a);
      }
      Faults f;
      set_fault(f, pts);
      // Each point, the middle of each segment, the site on the perpendicular through a
      // point (along exactly 0 or the segment's length, rounding aside), -0, far, huge, NaN.
      std::vector<Pt> sites = {
          {-0.0f, -0.0f}, {5000, -3000}, {1.0e19f, 1.0e19f}, {nan, 1}, {1, nan}};
      for (std::int32_t i = 1; i <= n; ++i) {
        const Pt p{f.fx(i, 1), f.fy(i, 1)};
        sites.push_back(p);
        if (i == n) continue;
        const float c = f.fcos(i, 1), s = f.fsin(i, 1);
        sites.push_back({p.x + 0.5f * f.slen(i, 1) * c, p.y + 0.5f * f.slen(i, 1) * s});
        for (const float d : {-3.0f, 0.001f, 7.0f}) sites.push_back({p.x - d * s, p.y + d * c});
        const Pt q{f.fx(i + 1, 1), f.fy(i + 1, 1)};
        for (const float d : {-2.0f, 4.0f}) sites.push_back({q.x - d * s, q.y + d * c});
      }
      for (const Pt& p : sites) {
        SCOPED_TRACE(testing::Message()
                     << n << " points, bend " << bend << ", site " << p.x << "," << p.y);
        Fdist dg, dw;
        Fproj pg, pw;
        // Entries past the segments keep what they held.
        for (Fdist* d : {&dg, &dw}) {
          d->sseg.fill(77.0f);
          d->nrev = -1;
        }
        for (Fproj* q : {&pg, &pw}) {
          q->along.fill(-5.0f);
          q->perpsq.fill(6.0f);
          q->kode.fill(9);
        }
        CLDIS(p.x, p.y, 1, f, dg, pg);
        cldis_one_by_one(p.x, p.y, f, dw, pw);
        EXPECT_EQ(dw.icase, dg.icase);
        EXPECT_EQ(dw.nrev, dg.nrev);
        EXPECT_EQ(dw.jseg, dg.jseg);
        EXPECT_EQ(dw.nseg, dg.nseg);
        EXPECT_EQ(bits_of(dw.dmin2), bits_of(dg.dmin2));
        for (std::int32_t i = 1; i <= 24; ++i) {
          SCOPED_TRACE(i);
          EXPECT_EQ(bits_of(dw.sseg(i)), bits_of(dg.sseg(i)));
          EXPECT_EQ(bits_of(pw.along(i)), bits_of(pg.along(i)));
          EXPECT_EQ(bits_of(pw.perpsq(i)), bits_of(pg.perpsq(i)));
          EXPECT_EQ(pw.kode(i), pg.kode(i));
        }
      }
    }
  }
}

}  // namespace
}  // namespace hazbox
