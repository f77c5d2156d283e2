#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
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

}  // namespace
}  // namespace hazbox
