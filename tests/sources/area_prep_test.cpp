#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "harness.h"

namespace hazbox {
namespace {

using namespace testing_sources;

// Section lines i (P1, P2) and i+1 (P3, P4) in km.
void set_lines(Quads& q, std::int32_t i, float x1, float y1, float x2, float y2, float x3, float y3,
               float x4, float y4) {
  q.xq(1, i) = x1;
  q.yq(1, i) = y1;
  q.xq(2, i) = x2;
  q.yq(2, i) = y2;
  q.xq(1, i + 1) = x3;
  q.yq(1, i + 1) = y3;
  q.xq(2, i + 1) = x4;
  q.yq(2, i + 1) = y4;
}

struct Prepared {
  Prepared(float occ1, float m1, float m2) : h("") {
    header.aname = "QUAD";
    rc.nlev = 2;
    rc.occ(1) = occ1;
    rc.occ(2) = occ1 / 2.0f;
    rc.xmag(1) = m1;
    rc.xmag(2) = m2;
    area.nlin = 2;
  }
  void run() { quadrilaterals(h.deck, h.rep, header, rc, quads, area, edges); }
  Harness h;
  SourceHeader header;
  Recur rc;
  Quads quads;
  Area area;
  Edges edges;
};

TEST(SETREG, UnitSquareEdgesArePositiveInside) {
  Prepared p(0.5f, 6.0f, 6.5f);
  p.header.aname = "SQ  ";
  set_lines(p.quads, 1, 0, 0, 1, 0, 0, 1, 1, 1);
  p.run();
  const Edges& e = p.edges;
  // Edge 1, y = 0: b = -1 at first, negated because its reference corner (0,1) gave -1.
  EXPECT_EQ(0.0f, e.ea(1, 1));
  EXPECT_EQ(1.0f, e.eb(1, 1));
  EXPECT_EQ(0.0f, e.ec(1, 1));
  // Edge 3, x = 0, vertical.
  EXPECT_EQ(1.0f, e.ea(3, 1));
  EXPECT_EQ(0.0f, e.eb(3, 1));
  EXPECT_EQ(0.0f, e.ec(3, 1));
  // Edge 2, x = 1, and edge 4, y = 1, face back inside.
  EXPECT_EQ(-1.0f, e.ea(2, 1));
  EXPECT_EQ(1.0f, e.ec(2, 1));
  EXPECT_EQ(-1.0f, e.eb(4, 1));
  EXPECT_EQ(1.0f, e.ec(4, 1));
  for (std::int32_t k = 1; k <= 4; ++k) {
    EXPECT_EQ(1.0f, e.elen(k, 1)) << k;
    EXPECT_EQ(1.0f, e.elsq(k, 1)) << k;
    EXPECT_EQ(1.0f, e.enrm(k, 1)) << k;
  }
  EXPECT_EQ(1.0f, p.quads.qarea(1));
  EXPECT_EQ(" SQ   area=       1. sq km, rate/sq km= 0.50000E+00 for mags  5.75- 6.25\n",
            p.h.report());
  EXPECT_EQ(0.5f, p.area.rate);
}

TEST(SETREG, SkewQuadrilateralAgainstTheOracle) {
  // Bits from tests/sources/oracle/sources_oracle.f90.
  Prepared p(0.25f, 5.0f, 5.5f);
  set_lines(p.quads, 1, 0, 0, 10, 0, 1, 8, 9, 9);
  p.run();
  const std::uint32_t want[4][6] = {
      {0x00000000, 0x3F800000, 0x80000000, 0x3F800000, 0x41200000, 0x42C80000},
      {0xC1100000, 0xBF800000, 0x42B40000, 0x4110E2DC, 0x4110E2DC, 0x42A40000},
      {0x41000000, 0xBF800000, 0x80000000, 0x4100FF02, 0x4100FF02, 0x42820000},
      {0x3E000000, 0xBF800000, 0x40FC0000, 0x3F80FF02, 0x4100FF02, 0x42820000},
  };
  const Edges& e = p.edges;
  for (std::int32_t k = 1; k <= 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(want[k - 1][0], bits(e.ea(k, 1)));
    EXPECT_EQ(want[k - 1][1], bits(e.eb(k, 1)));
    EXPECT_EQ(want[k - 1][2], bits(e.ec(k, 1)));
    EXPECT_EQ(want[k - 1][3], bits(e.enrm(k, 1)));
    EXPECT_EQ(want[k - 1][4], bits(e.elen(k, 1)));
    EXPECT_EQ(want[k - 1][5], bits(e.elsq(k, 1)));
  }
  EXPECT_EQ(0x42990000u, bits(p.quads.qarea(1)));  // 76.5
  EXPECT_EQ(" QUAD area=      76. sq km, rate/sq km= 0.32680E-02 for mags  4.75- 5.25\n",
            p.h.report());
}

TEST(SETREG, ReferenceCornerOnTheEdgeLineNegates) {
  // P3 lies on the line through P1 and P2: v = 0, and the coefficients are negated.
  Quads q;
  set_lines(q, 1, 0, 0, 2, 0, 1, 0, 1, 3);
  Edges e;
  SETREG(1, q, e);
  EXPECT_EQ(1.0f, e.eb(1, 1));
}

TEST(Quadrilaterals, NonConvexAreaIsTheTwoTrianglesOnTheDiagonal) {
  // Boundary (0,0) (4,0) (1,1) (0,4) has area 4, but its diagonal P2 P3 runs outside it:
  // triangles P1 P2 P3 = 8 and P4 P2 P3 = 4.
  Prepared p(1.0f, 6.0f, 6.5f);
  set_lines(p.quads, 1, 0, 0, 4, 0, 0, 4, 1, 1);
  p.run();
  EXPECT_EQ(12.0f, p.quads.qarea(1));
}

TEST(Quadrilaterals, ZeroAreaIsAnInputError) {
  const Roteqr frame = identity_frame();
  const char* geometries[] = {
      "1 1 1\n0.0 0.0 1.0 0.0\n",                          // a single section line
      "1 1 2\n0.0 0.0 1.0 0.0\n1 2 2\n0.0 1.0 1.0 1.0\n",  // one line per part
      "2 1 1\n0.0 0.0 1.0 0.0\n0.0 0.0 1.0 0.0\n",         // a flat quadrilateral
  };
  for (const char* g : geometries) {
    SCOPED_TRACE(g);
    const std::string deck = std::string(g) + "   5.0   1.0\n   6.0   6.5\n";
    Harness h(deck);
    Source src;
    src.header.aname = "ZERO";
    src.header.yrnoc = 1.0f;
    const auto last = std::count(deck.begin(), deck.end(), '\n');
    EXPECT_EQ("input error: deck line " + std::to_string(last) +
                  ": source ZERO: the quadrilaterals add up to zero area",
              input_error([&] { read_source(h.deck, h.rep, scale_record(), frame, src); }));
    EXPECT_EQ(std::string::npos, h.report().find(" area="));
  }
}

}  // namespace
}  // namespace hazbox
