#include "cellgeom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "intrinsics.h"
#include "sources.h"
#include "stop.h"

namespace hazbox {
namespace {

struct Pt {
  float x, y;
};

// Quadrilateral 1 from section lines (p1, p2) and (p3, p4), its boundary running p1 p2 p4 p3,
// with the edge lines of the source preparation.
struct Cell {
  Quads quads;
  Quadc quadc;
  Edges edges;
  Edged edged;
  Ring ring;
  std::ostringstream out;
  ReportFile rep;
  std::int32_t in = -1, nr = 0;
  float r1 = 0, rc = 0, rf = 0;

  Cell(Pt p1, Pt p2, Pt p3, Pt p4) {
    rep.attach(out);
    const Pt corner[5] = {{}, p1, p2, p3, p4};
    for (std::int32_t m = 1; m <= 4; ++m) {
      quads.xq(2 - m % 2, 1 + (m - 1) / 2) = corner[m].x;
      quads.yq(2 - m % 2, 1 + (m - 1) / 2) = corner[m].y;
    }
    SETREG(1, quads, edges);
    const std::int32_t to[5] = {0, 2, 4, 1, 3};
    for (std::int32_t e = 1; e <= 4; ++e) {
      quadc.xa(e) = corner[e].x;
      quadc.ya(e) = corner[e].y;
      quadc.xb(e) = corner[to[e]].x;
      quadc.yb(e) = corner[to[e]].y;
    }
  }
  void rrisk(float xs, float ys) {
    RRISK(xs, ys, in, 1, r1, rc, rf, nr, quadc, edges, edged, ring);
  }
  // The site as the last RRISK found it, and the blocks it left with the crossing points.
  QuadSite site(float xs, float ys) const { return QuadSite{xs, ys, 1, in, r1, rc, rf, nr}; }
  AreaBlocks blocks(float angle) const { return AreaBlocks{quadc, angle, edged, ring}; }
  // The arc routine that fits the site, after RRISK.
  float angle(float xs, float ys, float r) {
    rrisk(xs, ys);
    float a = 0.0f;
    if (in == 1) {
      INSIDE(xs, ys, 1, r, a, edges, edged, ring, quadc, rep);
    } else {
      OUTSID(xs, ys, 1, r, a, edges, edged, ring, quadc, rep);
    }
    return a;
  }
};

Cell unit_square() { return Cell({0, 0}, {1, 0}, {0, 1}, {1, 1}); }

// Independent measure: the share of 200000 points evenly spaced on the circle that fall
// inside the quadrilateral (same side of all four boundary edges), times 2 pi.
double sampled_angle(const Cell& c, double xs, double ys, double r) {
  const std::int32_t order[4] = {1, 2, 4, 3};  // corners along the boundary
  double bx[4], by[4];
  for (int i = 0; i < 4; ++i) {
    bx[i] = c.quadc.xa(order[i]);
    by[i] = c.quadc.ya(order[i]);
  }
  const int n = 200000;
  int hits = 0;
  for (int s = 0; s < n; ++s) {
    const double th = 2.0 * M_PI * (s + 0.5) / n;
    const double px = xs + r * std::cos(th), py = ys + r * std::sin(th);
    int pos = 0, neg = 0;
    for (int i = 0; i < 4; ++i) {
      const int j = (i + 1) % 4;
      const double cr = (bx[j] - bx[i]) * (py - by[i]) - (by[j] - by[i]) * (px - bx[i]);
      if (cr > 0) ++pos;
      if (cr < 0) ++neg;
    }
    if (pos == 0 || neg == 0) ++hits;
  }
  return 2.0 * M_PI * hits / n;
}

std::int32_t stop_code_of(Cell& c, float xs, float ys, float r, float angle_in) {
  c.rrisk(xs, ys);
  float a = angle_in;
  try {
    if (c.in == 1) {
      INSIDE(xs, ys, 1, r, a, c.edges, c.edged, c.ring, c.quadc, c.rep);
    } else {
      OUTSID(xs, ys, 1, r, a, c.edges, c.edged, c.ring, c.quadc, c.rep);
    }
  } catch (const Stop& s) {
    return s.code;
  }
  return -1;
}

TEST(CSQDIS, FeetAndDistancesOfEachEdge) {
  Cell c = unit_square();
  CSQDIS(0.5f, -1.0f, c.quadc, 1, c.edges, c.edged);
  struct Want {
    std::int32_t ityp;
    float pfoot, hperp, dsqa, dsqb;
  };
  // Edge 1 (0,0)-(1,0) foot on it; edge 2 (1,0)-(1,1) foot before its start; edge 3
  // (0,1)-(0,0) foot beyond its end; edge 4 (1,1)-(0,1) foot on it, the site 1 km outside
  // edge 1's line and 2 km inside edge 4's.
  const Want want[5] = {{},
                        {3, 0.5f, -1.0f, 1.25f, 1.25f},
                        {2, -1.0f, 0.5f, 1.25f, 4.25f},
                        {1, 2.0f, 0.5f, 4.25f, 1.25f},
                        {3, 0.5f, 2.0f, 4.25f, 4.25f}};
  for (std::int32_t e = 1; e <= 4; ++e) {
    SCOPED_TRACE(testing::Message() << "edge " << e);
    EXPECT_EQ(want[e].ityp, c.edged.ityp(e));
    EXPECT_FLOAT_EQ(want[e].pfoot, c.edged.pfoot(e));
    EXPECT_FLOAT_EQ(want[e].hperp, c.edged.hperp(e));
    EXPECT_FLOAT_EQ(want[e].hperp * want[e].hperp, c.edged.hsq(e));
    EXPECT_FLOAT_EQ(want[e].dsqa, c.edged.dsqa(e));
    EXPECT_FLOAT_EQ(want[e].dsqb, c.edged.dsqb(e));
  }
  EXPECT_FLOAT_EQ(1.0f, c.edged.tfoot(3));
  EXPECT_EQ(0.0f, c.edged.tfoot(1));
}

TEST(RRISK, NearestFarthestAndInside) {
  struct Case {
    const char* what;
    float xs, ys;
    std::int32_t in, inear, ifar;
    float rc, rf;
  };
  const float far = 3000.0f;
  const Case cases[] = {
      // Ties: the later corner is the farthest and the later edge the nearest.
      {"centre", 0.5f, 0.5f, 1, 4, 4, 0.5f, std::sqrt(0.5f)},
      {"below, foot on edge 1", 0.5f, -1.0f, 0, 1, 4, 1.0f, std::sqrt(4.25f)},
      {"beyond a corner", -3.0f, -4.0f, 0, 0, 4, 5.0f, std::sqrt(16.0f + 25.0f)},
      {"on edge 3's line", 0.0f, 0.25f, 1, 3, 4, 0.0f, std::sqrt(1.0f + 0.5625f)},
      {"on corner 2", 1.0f, 0.0f, 1, 2, 3, 0.0f, std::sqrt(2.0f)},
      // Every distance beyond the starting minimum: rc stays its root.
      {"very far", far, far, 0, 0, 1, std::sqrt(1.0e7f), std::sqrt(2.0f * far * far)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Cell c = unit_square();
    c.rrisk(k.xs, k.ys);
    EXPECT_EQ(k.in, c.in);
    EXPECT_EQ(k.inear, c.ring.inear);
    EXPECT_EQ(k.ifar, c.ring.ifar);
    EXPECT_FLOAT_EQ(k.rc, c.rc);
    EXPECT_FLOAT_EQ(k.rf, c.rf);
    EXPECT_EQ(7, c.nr);
    EXPECT_FLOAT_EQ((k.rf - k.rc) / 7.0f, c.ring.dr);
    EXPECT_FLOAT_EQ(k.rc + 0.5f * c.ring.dr, c.r1);
  }
}

TEST(RRISK, AzimuthOfTheFarthestCornerFromInside) {
  struct Case {
    float xs, ys, azfar;
  };
  // Farthest corners (1,1), (1,0) below the site, and (0,1).
  const Case cases[] = {{0.25f, 0.25f, kPi / 4.0f},
                        {0.25f, 0.75f, 2.0f * kPi - kPi / 4.0f},
                        {0.75f, 0.25f, 3.0f * kPi / 4.0f}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "site " << k.xs << "," << k.ys);
    Cell c = unit_square();
    c.rrisk(k.xs, k.ys);
    EXPECT_EQ(1, c.in);
    EXPECT_NEAR(k.azfar, c.ring.azfar, 2e-6f);
  }
}

TEST(INSIDE, CentreOfTheUnitSquareCutsEveryEdgeTwice) {
  Cell c = unit_square();
  const float a = c.angle(0.5f, 0.5f, 0.6f);
  EXPECT_EQ(1, c.in);
  EXPECT_FLOAT_EQ(2.0f * kPi - 8.0f * std::acos(0.5f / 0.6f), a);
  EXPECT_EQ("", c.out.str());
}

TEST(OUTSID, BelowTheUnitSquareCrossesTheTwoSides) {
  Cell c = unit_square();
  const float a = c.angle(0.5f, -1.0f, 1.2f);
  EXPECT_EQ(0, c.in);
  EXPECT_EQ(1, c.ring.inear);
  // Edge 2 (foot before its start) first, then edge 3 (foot beyond its end).
  EXPECT_NEAR(1.0f, c.quadc.xc(1), 1e-6f);
  EXPECT_NEAR(0.0909f, c.quadc.yc(1), 5e-5f);
  EXPECT_NEAR(0.0f, c.quadc.xc(2), 1e-6f);
  EXPECT_NEAR(0.0909f, c.quadc.yc(2), 5e-5f);
  EXPECT_FLOAT_EQ(2.0f * std::asin(1.0f / 2.4f), a);
}

// Every way the routines resolve an arc, against the sampled circle.
TEST(OUTSID, CircleAtTheNearestCornerWhereRoundingPassesTheFoot) {
  // Edge 3's foot lies just beyond its end, corner 1, which is the nearest point; at r = rc
  // the rounded r^2 falls below hperp^2. The corner is found from both of its edges and the
  // angle is 0, not the NaN of a root of a negative number.
  Cell c({9.85516167f, 8.67451286f}, {22.69981f, 8.92282295f}, {10.0040922f, 15.5398979f},
         {22.69981f, 15.5398979f});
  const float xs = 6.36854553f, ys = 8.75014782f;
  c.rrisk(xs, ys);
  ASSERT_EQ(1, c.edged.ityp(3));
  ASSERT_LT(c.rc * c.rc, c.edged.hsq(3));
  EXPECT_EQ(0.0f, c.angle(xs, ys, c.rc));
  EXPECT_EQ(c.quadc.xa(1), c.quadc.xc(2));
  EXPECT_EQ(c.quadc.ya(1), c.quadc.yc(2));
}

TEST(ArcAngle, AgreesWithTheSampledCircle) {
  struct Case {
    const char* what;
    Pt p1, p2, p3, p4;
    float xs, ys, r;
    std::int32_t in;
  };
  const Pt o{0, 0}, ex{1, 0}, ey{0, 1}, exy{1, 1};
  const Case cases[] = {
      {"inside, no point: four cuts", o, ex, ey, exy, 0.5f, 0.5f, 0.6f, 1},
      {"inside, two points, d > 0, far corner between", o, ex, ey, exy, 0.25f, 0.25f, 1.0f, 1},
      {"inside, two points, d < 0, far corner outside", o, ex, ey, exy, 0.2f, 0.5f, 0.6f, 1},
      {"inside, two points, d < 0, far corner between", o, ex, ey, exy, 0.5f, 0.8f, 0.6f, 1},
      {"inside, two points and a cut", o, ex, {0, 0.9f}, {1, 0.9f}, 0.4f, 0.4f, 0.58f, 1},
      // Section lines running north: the boundary turns clockwise.
      {"inside, two points, d > 0, far corner outside", o, ey, ex, exy, 0.2f, 0.5f, 0.6f, 1},
      {"inside, corner met once, by edge 3", {0, -5}, {6, 1}, {-4, -6}, {-2, 2}, 0, 0, 5, 1},
      {"outside, two points", o, ex, ey, exy, 0.5f, -1.0f, 1.2f, 0},
      {"outside, nearest edge cut twice", o, ex, ey, exy, 0.5f, -1.0f, 1.05f, 0},
      {"outside, nearest edge cut twice less the far one",
       {-10, 1},
       {10, 1},
       {-10, 1.5f},
       {10, 1.5f},
       0,
       0,
       3,
       0},
      {"outside, two points less a cut", {-2, 1}, {2, 1}, {-4, 1.5f}, {4, 1.5f}, 0, 0, 3, 0},
      {"outside, corner met by both edges", {-3, 4}, {2, 4}, {-3, 10}, {2, 10}, 0, 0, 5, 0},
      {"outside, four points", {-4, 2}, {0, 6}, {6, -0.5f}, {4, 2}, 0, 0, 5, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Cell c(k.p1, k.p2, k.p3, k.p4);
    const float a = c.angle(k.xs, k.ys, k.r);
    EXPECT_EQ(k.in, c.in);
    EXPECT_NEAR(sampled_angle(c, k.xs, k.ys, k.r), a, 1e-4);
    EXPECT_EQ("", c.out.str());
  }
}

TEST(ReduceThree, DropsARepeatedPointOrACorner) {
  struct Case {
    const char* what;
    Pt c1, c2, c3;
    bool ok;
    Pt w1, w2;
  };
  // Corners of the unit square; points near them by less than the tolerances.
  const Case cases[] = {
      {"1 repeats as 2", {0.3f, 0}, {0.305f, 0.004f}, {1, 0.7f}, true, {0.3f, 0}, {1, 0.7f}},
      {"2 repeats as 3", {0.3f, 0}, {1, 0.7f}, {1.005f, 0.71f}, true, {0.3f, 0}, {1, 0.7f}},
      {"3 repeats as 1", {0.3f, 0}, {1, 0.7f}, {0.3f, 0.01f}, true, {0.3f, 0}, {1, 0.7f}},
      {"1 at corner 4", {1, 1.0005f}, {0.3f, 0}, {0, 0.6f}, true, {0, 0.6f}, {0.3f, 0}},
      {"2 at corner 1", {0.3f, 1}, {0.0008f, 0}, {1, 0.6f}, true, {0.3f, 1}, {1, 0.6f}},
      {"3 at corner 2", {0.3f, 1}, {0, 0.6f}, {1, 0}, true, {0.3f, 1}, {0, 0.6f}},
      {"no repeat, no corner", {0.3f, 0}, {1, 0.7f}, {0, 0.5f}, false, {}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Cell c = unit_square();
    const Pt in[3] = {k.c1, k.c2, k.c3};
    for (std::int32_t p = 1; p <= 3; ++p) {
      c.quadc.xc(p) = in[p - 1].x;
      c.quadc.yc(p) = in[p - 1].y;
    }
    std::int32_t nc = 3;
    ASSERT_EQ(k.ok, reduce_three(c.quadc, nc));
    if (!k.ok) {
      EXPECT_EQ(3, nc);
      continue;
    }
    EXPECT_EQ(2, nc);
    EXPECT_EQ(k.w1.x, c.quadc.xc(1));
    EXPECT_EQ(k.w1.y, c.quadc.yc(1));
    EXPECT_EQ(k.w2.x, c.quadc.xc(2));
    EXPECT_EQ(k.w2.y, c.quadc.yc(2));
  }
}

TEST(INSIDE, ASiteAtACornerWhoseFarthestCornerLiesAlongAnEdge) {
  // Site at P2 of a trapezoid; the farthest corner P1 lies along edge 1, so every circle meets
  // that edge exactly in the direction of the farthest corner.
  Cell c({0, 0}, {10, 0}, {1, 3}, {9, 3});
  for (float r : {2.0f, 5.0f, 9.0f, 9.7f}) {
    SCOPED_TRACE(testing::Message() << "r=" << r);
    const float a = c.angle(10.0f, 0.0f, r);
    EXPECT_EQ(1, c.in);
    EXPECT_EQ(0.0f, c.rc);
    EXPECT_EQ(kPi, c.ring.azfar);
    EXPECT_NEAR(sampled_angle(c, 10.0, 0.0, r), a, 1e-3);  // crossing points good to ~10 m
  }
  EXPECT_EQ("", c.out.str());
}

TEST(INSIDE, UnresolvedCircleWritesTheDumpAndStops0000) {
  // A circle beyond the farthest corner: no crossing and no cut.
  Cell c = unit_square();
  EXPECT_EQ(0, stop_code_of(c, 0.5f, 0.5f, 2.0f, 1.25f));
  EXPECT_EQ(
      " ***** error in subroutine inside. source no.  1 debug values follow......\n"
      "                   4         0\n"
      "              0.500000    0.500000\n"
      "              0.000000    0.000000\n"
      "              1.000000    0.000000\n"
      "              0.000000    1.000000\n"
      "              1.000000    1.000000\n"
      "              2.000000    1.250000\n"
      "              0.000000    0.000000\n"
      "              0.000000    0.000000\n"
      "              0.000000    0.000000\n"
      "              0.000000    0.000000\n",
      c.out.str());
}

TEST(OUTSID, UnresolvedCircleWritesTheDumpAndStops9999) {
  // A circle short of the nearest point: nothing found, and no nearest edge cut twice.
  Cell c = unit_square();
  EXPECT_EQ(9999, stop_code_of(c, 0.5f, -1.0f, 0.5f, 1.25f));
  EXPECT_EQ(
      " ***** error in subroutine outsid. source no.  1 debug values follow.....\n"
      "              0    0\n"
      "                0.500000     -1.000000      0.000000      0.000000\n"
      "                1.000000      0.000000      0.000000      1.000000\n"
      "                1.000000      1.000000      0.500000      0.000000\n"
      "                0.000000      0.000000      0.000000      0.000000\n"
      "                0.000000      0.000000      0.000000      0.000000\n",
      c.out.str());
}

TEST(OUTSID, OneCrossingPointStops9999) {
  // Through corner 1 exactly, the nearest edge cut twice and edge 3 ending there: one point.
  Cell c({0, 0}, {10, 0}, {0, 10}, {10, 10});
  EXPECT_EQ(9999, stop_code_of(c, 3.0f, -4.0f, 5.0f, 0.0f));
  EXPECT_NE(std::string::npos, c.out.str().find("\n              0    1\n"));
}

// Sites of a 101 x 101 region (km of the turned plane) whose corner sample r = sqrt(dsqa) -
// 0.001 the arc rules cannot resolve. Outside: the circle meets the second corner within
// rounding, so one edge finds it and the next does not (one point); 0.001 km further in it
// resolves, and that angle stands for r. Inside: a crossing point lies over 1 m beyond the
// circle at all three radii (the foot of the perpendicular within rounding of a corner).
struct RoundingCase {
  const char* what;
  Pt p1, p2, p3, p4, site;
  std::int32_t corner;  // whose distance, less 0.001, is sampled
  bool resolved;        // at r - 0.001
};
const RoundingCase kRounding[] = {
    {"outside, a second corner on the circle",
     {180.941498f, -130.965805f},
     {291.370758f, -130.578720f},
     {182.609070f, -142.103577f},
     {293.551941f, -141.686813f},
     {235.242111f, 130.675949f},
     1,
     true},
    {"inside, a crossing point beyond the circle",
     {110.721901f, 47.762218f},
     {213.501373f, 47.086281f},
     {111.442253f, 42.185349f},
     {214.509933f, 41.520817f},
     {184.481491f, 41.844906f},
     4,
     false},
};

TEST(ArcAngle, ARadiusThatRoundingLeavesUnresolvedTakesTheAngleBesideIt) {
  for (const RoundingCase& t : kRounding) {
    SCOPED_TRACE(t.what);
    Cell c(t.p1, t.p2, t.p3, t.p4);
    c.rrisk(t.site.x, t.site.y);
    const float r = std::sqrt(c.edged.dsqa(t.corner)) - 0.001f;
    const auto unresolved = [&](float at) {
      AreaBlocks b = c.blocks(0.0f);
      std::int32_t nc = 0;
      return c.in == 1 ? !inside_angle(c.site(t.site.x, t.site.y), at, c.edges, b, nc)
                       : !outsid_angle(1, at, c.edges, b, nc);
    };
    EXPECT_TRUE(unresolved(r));
    EXPECT_EQ(!t.resolved, unresolved(r - 0.001f));
    // Marks in the crossing points and the angle show what the dump is given.
    for (std::int32_t p = 1; p <= 4; ++p) c.quadc.xc(p) = c.quadc.yc(p) = 7.0f * p;
    Cell direct(t.p1, t.p2, t.p3, t.p4);
    direct.quadc = c.quadc;
    const std::int32_t code = stop_code_of(direct, t.site.x, t.site.y, r, 0.25f);
    AreaBlocks b = c.blocks(0.25f);
    try {
      const float a = arc_angle(c.site(t.site.x, t.site.y), r, c.edges, b, c.rep);
      EXPECT_TRUE(t.resolved);
      std::int32_t nc = 0;
      AreaBlocks beside = b;
      ASSERT_TRUE(outsid_angle(1, r - 0.001f, c.edges, beside, nc));
      EXPECT_EQ(beside.angle, a);
      EXPECT_NEAR(sampled_angle(c, t.site.x, t.site.y, r), a, 1e-3);
      EXPECT_EQ("", c.out.str());
    } catch (const Stop& s) {
      // All three unresolved: the dump and the stop of the call at r alone.
      EXPECT_FALSE(t.resolved);
      EXPECT_EQ(code, s.code);
      EXPECT_EQ(direct.out.str(), c.out.str());
      EXPECT_NE(std::string::npos, c.out.str().find("28.000000"));  // point 4's mark
    }
  }
}

std::uint32_t bits_of(float x) { return std::bit_cast<std::uint32_t>(x); }

// CSQDIS edge by edge, as the plain loop works it out, and the edges whose line has the site
// on its outer side.
unsigned csqdis_one_by_one(float xs, float ys, const Cell& c, Edged& ed) {
  unsigned outer = 0;
  for (std::int32_t e = 1; e <= 4; ++e) {
    const float v = c.edges.ea(e, 1) * xs + c.edges.eb(e, 1) * ys + c.edges.ec(e, 1);
    if (v < 0.0f) outer |= 1u << (e - 1);
    ed.hperp(e) = v / c.edges.enrm(e, 1);
    ed.dsqa(e) =
        (xs - c.quadc.xa(e)) * (xs - c.quadc.xa(e)) + (ys - c.quadc.ya(e)) * (ys - c.quadc.ya(e));
    ed.dsqb(e) =
        (xs - c.quadc.xb(e)) * (xs - c.quadc.xb(e)) + (ys - c.quadc.yb(e)) * (ys - c.quadc.yb(e));
    ed.hsq(e) = ed.hperp(e) * ed.hperp(e);
    float a2 = ed.dsqa(e) - ed.hsq(e);
    float b2 = ed.dsqb(e) - ed.hsq(e);
    if (a2 < 0.0f) a2 = 0.0f;
    if (b2 < 0.0f) b2 = 0.0f;
    if (a2 + b2 > c.edges.elsq(e, 1)) {
      if (b2 <= a2) {
        ed.ityp(e) = 1;
        ed.tfoot(e) = std::sqrt(b2);
        ed.pfoot(e) = c.edges.elen(e, 1) + ed.tfoot(e);
      } else {
        ed.ityp(e) = 2;
        ed.pfoot(e) = -std::sqrt(a2);
      }
    } else {
      ed.ityp(e) = 3;
      ed.pfoot(e) = std::sqrt(a2);
      ed.tfoot(e) = 0.0f;
    }
  }
  return outer;
}

TEST(CSQDIS, FourEdgesAtOnceGiveTheLoopEdgeByEdgeBitForBit) {
  const Pt o{0, 0}, ex{1, 0}, ey{0, 1}, exy{1, 1};
  const RoundingCase& far = kRounding[0];
  Cell cells[] = {Cell(o, ex, ey, exy), Cell({-10, 1}, {10, 1}, {-10, 1.5f}, {10, 1.5f}),
                  Cell(far.p1, far.p2, far.p3, far.p4), Cell(o, o, ey, exy)};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float big = 1.0e19f;
  for (Cell& c : cells) {
    // The corners, the middles of the edges (on their lines), the feet beside the corners
    // where a2 + b2 meets the edge's square, rounding below 0 near the lines, -0, far and
    // huge sites, and sites that are not numbers.
    std::vector<Pt> sites = {{-0.0f, -0.0f}, {3000, 3000}, {big, -big},
                             {nan, 0},       {0, nan},     far.site};
    for (std::int32_t e = 1; e <= 4; ++e) {
      const Pt a{c.quadc.xa(e), c.quadc.ya(e)}, b{c.quadc.xb(e), c.quadc.yb(e)};
      sites.push_back(a);
      sites.push_back({(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f});
      for (const float d : {-1.0e-6f, 0.0f, 1.0e-6f, 0.5f}) {
        sites.push_back({a.x + d * (a.y - b.y), a.y + d * (b.x - a.x)});
        sites.push_back({b.x + d * (a.y - b.y), b.y + d * (b.x - a.x)});
        sites.push_back({a.x + (1.0f + d) * (b.x - a.x), a.y + (1.0f + d) * (b.y - a.y)});
      }
    }
    for (const Pt& p : sites) {
      SCOPED_TRACE(testing::Message() << "site " << p.x << "," << p.y);
      // An edge of kind 2 keeps the tfoot it had.
      Edged got, want;
      got.tfoot.fill(123.0f);
      want.tfoot.fill(123.0f);
      const unsigned got_outer = csqdis_sides(p.x, p.y, c.quadc, 1, c.edges, got);
      const unsigned want_outer = csqdis_one_by_one(p.x, p.y, c, want);
      EXPECT_EQ(want_outer, got_outer);
      for (std::int32_t e = 1; e <= 4; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(want.ityp(e), got.ityp(e));
        const float* w[] = {&want.hperp(e), &want.dsqa(e),  &want.dsqb(e),
                            &want.hsq(e),   &want.pfoot(e), &want.tfoot(e)};
        const float* g[] = {&got.hperp(e), &got.dsqa(e),  &got.dsqb(e),
                            &got.hsq(e),   &got.pfoot(e), &got.tfoot(e)};
        for (std::size_t m = 0; m < 6; ++m) EXPECT_EQ(bits_of(*w[m]), bits_of(*g[m])) << m;
      }
    }
  }
}

#if HAZBOX_SSE2
// What a run of arc angles leaves: each angle, the crossing points and the angle after the
// last, the stop and the dump if there was one, bit for bit.
struct ArcRun {
  std::vector<std::uint32_t> bits;
  std::int32_t code = -1;
  std::string out;
};

void keep_state(const Quadc& q, float angle, ArcRun& run) {
  for (std::int32_t p = 1; p <= 4; ++p) {
    run.bits.push_back(bits_of(q.xc(p)));
    run.bits.push_back(bits_of(q.yc(p)));
  }
  run.bits.push_back(bits_of(angle));
}

TEST(OUTSID, FourRadiiAtOnceGiveTheCallsOneByOneBitForBit) {
  struct Case {
    const char* what;
    Pt p1, p2, p3, p4, site;
  };
  const Pt o{0, 0}, ex{1, 0}, ey{0, 1}, exy{1, 1};
  const Case cases[] = {
      {"below the unit square: sides, the nearest edge cut twice", o, ex, ey, exy, {0.5f, -1}},
      {"beside a corner", o, ex, ey, exy, {-0.7f, -1.3f}},
      {"a long thin cell: edges cut twice less the far one",
       {-10, 1},
       {10, 1},
       {-10, 1.5f},
       {10, 1.5f},
       {0, 0}},
      {"four points", {-4, 2}, {0, 6}, {6, -0.5f}, {4, 2}, {0, 0}},
      {"corner met by both edges", {-3, 4}, {2, 4}, {-3, 10}, {2, 10}, {0, 0}},
      {"the nearest corner where rounding passes the foot",
       {9.85516167f, 8.67451286f},
       {22.69981f, 8.92282295f},
       {10.0040922f, 15.5398979f},
       {22.69981f, 15.5398979f},
       {6.36854553f, 8.75014782f}},
      {"an edge of no length", o, o, ey, exy, {0.5f, -1}},
      {"a second corner on the circle", kRounding[0].p1, kRounding[0].p2, kRounding[0].p3,
       kRounding[0].p4, kRounding[0].site},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Cell c(k.p1, k.p2, k.p3, k.p4);
    c.rrisk(k.site.x, k.site.y);
    ASSERT_EQ(0, c.in);
    // Radii across the cell, at and beside its corners and feet, and beyond it.
    std::vector<float> radii;
    for (std::int32_t j = 0; j <= 40; ++j) radii.push_back(c.rc + (c.rf - c.rc) * j / 40.0f);
    for (std::int32_t e = 1; e <= 4; ++e) {
      const float at[] = {std::sqrt(c.edged.dsqa(e)), std::fabs(c.edged.hperp(e))};
      for (const float a : at) {
        for (const float d : {-0.001f, 0.0f, 0.001f}) radii.push_back(a + d);
      }
    }
    radii.push_back(c.rf + 1.0f);
    // The largest radius, then one that is not a number (its stop ends the run).
    radii.push_back(std::numeric_limits<float>::max());
    radii.push_back(std::numeric_limits<float>::quiet_NaN());
    for (const std::int32_t n : {1, 2, 3, 4, 5, 7, 8, 11, 15, 16}) {
      SCOPED_TRACE(n);
      const auto run = [&](bool at_once) {
        Cell w(k.p1, k.p2, k.p3, k.p4);
        w.rrisk(k.site.x, k.site.y);
        for (std::int32_t p = 1; p <= 4; ++p) w.quadc.xc(p) = w.quadc.yc(p) = 7.0f * p;
        AreaBlocks b = w.blocks(0.25f);
        const QuadSite site = w.site(k.site.x, k.site.y);
        ArcRun got;
        try {
          for (std::size_t i = 0; i < radii.size(); i += static_cast<std::size_t>(n)) {
            const auto m =
                static_cast<std::int32_t>(std::min(radii.size() - i, static_cast<std::size_t>(n)));
            float out[kAtOnce];
            if (at_once) {
              outsid_angles(site, &radii[i], m, out, w.edges, b, w.rep);
            } else {
              for (std::int32_t j = 0; j < m; ++j) {
                out[j] = arc_angle(site, radii[i + static_cast<std::size_t>(j)], w.edges, b, w.rep);
              }
            }
            for (std::int32_t j = 0; j < m; ++j) got.bits.push_back(bits_of(out[j]));
            keep_state(b.quadc, b.angle, got);
          }
        } catch (const Stop& s) {
          got.code = s.code;
          keep_state(b.quadc, b.angle, got);
        }
        got.out = w.out.str();
        return got;
      };
      const ArcRun plain = run(false), at_once = run(true);
      EXPECT_EQ(plain.bits, at_once.bits);
      EXPECT_EQ(plain.code, at_once.code);
      EXPECT_EQ(plain.out, at_once.out);
    }
  }
}
#endif

}  // namespace
}  // namespace hazbox
