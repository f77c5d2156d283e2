#include "frame.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "intrinsics.h"
#include "stop.h"

namespace hazbox {
namespace {

const float kDeg = kPi / 180.0f;  // the deck's degree factor

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// Unit-vector angle between two geographic points, haversine form (well conditioned when close).
float great_circle(float p1, float t1, float p2, float t2) {
  const float sdt = std::sin((t2 - t1) / 2.0f);
  const float sdp = std::sin((p2 - p1) / 2.0f);
  return 2.0f * std::asin(std::sqrt(sdt * sdt + std::cos(t1) * std::cos(t2) * sdp * sdp));
}

// Arc cosine of the float just below 1: the finest new longitude TOEQR resolves next to 0.
const float kAcosStep = std::acos(1.0f - 0x1p-24f);

// A sine/cosine table whose element 1 holds new longitude x and latitude y, as for a line site.
Sincos table_at(float x, float y) {
  Sincos s;
  s.sinx(1) = std::sin(x);
  s.cosx(1) = std::cos(x);
  s.siny(1) = std::sin(y);
  s.cosy(1) = std::cos(y);
  return s;
}

// --- CONDEC, COND ---

TEST(Condec, DegreesMinutesToDecimal) {
  // Wants printed by gfortran REAL(4) (tests/frame/oracle).
  struct Case {
    float in;
    std::uint32_t want;
  };
  const Case cases[] = {
      {45.30f, 0x42360000},   // 45.5
      {-12.30f, 0xC1480000},  // -12.5: sign kept on the minutes
      {10.0f, 0x41200000},    // whole degrees unchanged
      {-0.30f, 0xBF000000},   // -0.5: truncation toward zero, not floor
  };
  for (const Case& c : cases) {
    float v = c.in;
    CONDEC(v);
    EXPECT_EQ(bits(v), c.want) << c.in;
  }
}

TEST(Condec, CondConvertsEachArgument) {
  float a = 45.30f, b = -12.30f, c = 10.0f, d = -0.30f;
  COND(a, b, c, d);
  EXPECT_EQ(a, 45.5f);
  EXPECT_EQ(b, -12.5f);
  EXPECT_EQ(c, 10.0f);
  EXPECT_EQ(d, -0.5f);
}

TEST(Condec, ValueBeyondIntegerRangeHasNoMinutesAndStays) {
  // A deck may hold such a coordinate; it must not end the run as a program fault.
  for (float v : {3.0e9f, -3.0e9f, 1.0e30f}) {
    float got = v;
    CONDEC(got);
    EXPECT_EQ(v, got);
  }
}

// --- INIEQR, TOEQR, BACKW against an independent single-precision model ---

// Bit patterns printed by gfortran REAL(4) from tests/frame/oracle/frame_oracle.f90.
struct OracleCase {
  const char* name;
  float lon1, lat1, lon2, lat2, lon3, lat3;  // degrees; point 1 is the new origin
  std::array<std::uint32_t, 9> rot, rotinv;  // column by column
  std::uint32_t x2, x3, y3;                  // TOEQR of points 2 and 3
  std::uint32_t lon, lat;                    // BACKW of the site 50 km along, 20 km south
};

const OracleCase kOracle[] = {
    {"west coast",
     -118.0f,
     34.0f,
     -122.0f,
     37.5f,
     -117.0f,
     33.0f,
     {0xBEC7467B, 0xBEC85206, 0xBF557C6A, 0xBF3B6423, 0x3F2E5296, 0x3CB58640, 0x3F0F2744,
      0x3F1E7A99, 0xBF0D2A3B},
     // rotinv(2,1) is one bit off rot(1,2): it is multiplied out, not transposed.
     {0xBEC7467B, 0xBF3B6423, 0x3F0F2744, 0xBEC85205, 0x3F2E5296, 0x3F1E7A99, 0xBF557C6A,
      0x3CB58640, 0xBF0D2A3B},
     0x3DAA98D3,
     0xBCBA19CB,
     0x3A256E01,
     0xC2EC662E,
     0x4209D1A5},
    {"across 180",
     179.5f,
     -41.0f,
     -178.0f,
     -38.25f,
     -179.9f,
     -40.0f,
     {0xBF4132C4, 0xBF09834C, 0xBEC0E128, 0x3BD7D004, 0xBF149256, 0x3F507840, 0xBF27F37C,
      0x3F1CB165, 0x3EE20F46},
     {0xBF4132C4, 0x3BD7D004, 0xBF27F37C, 0xBF09834C, 0xBF149256, 0x3F1CB165, 0xBEC0E128,
      0x3F507840, 0x3EE20F46},
     0x3D6FF7B7,
     0x3C9A3FB4,
     0x3B71B1A4,
     0xC333F735,
     0xC222F54E},
};

TEST(FrameOracle, BitForBit) {
  for (const OracleCase& c : kOracle) {
    SCOPED_TRACE(c.name);
    Roteqr r;
    ASSERT_TRUE(INIEQR(c.lon1 * kDeg, c.lat1 * kDeg, c.lon2 * kDeg, c.lat2 * kDeg, r));
    for (std::int32_t j = 1; j <= 3; ++j) {
      for (std::int32_t i = 1; i <= 3; ++i) {
        const std::size_t at = static_cast<std::size_t>(i - 1 + 3 * (j - 1));
        EXPECT_EQ(bits(r.rot(i, j)), c.rot[at]) << "rot(" << i << "," << j << ")";
        EXPECT_EQ(bits(r.rotinv(i, j)), c.rotinv[at]) << "rotinv(" << i << "," << j << ")";
      }
    }

    float x, y;
    TOEQR(r, c.lon1 * kDeg, c.lat1 * kDeg, x, y);
    EXPECT_EQ(bits(x), 0u);
    EXPECT_EQ(bits(y), 0u);
    TOEQR(r, c.lon3 * kDeg, c.lat3 * kDeg, x, y);
    EXPECT_EQ(bits(x), c.x3);
    EXPECT_EQ(bits(y), c.y3);
    TOEQR(r, c.lon2 * kDeg, c.lat2 * kDeg, x, y);
    EXPECT_EQ(bits(x), c.x2);

    // The oracle's table entries, so BACKW is checked on its own.
    Sincos s;
    s.sinx(1) = std::bit_cast<float>(0x3C0070B1u);
    s.cosx(1) = std::bit_cast<float>(0x3F7FFDFCu);
    s.siny(1) = std::bit_cast<float>(0xBB4D818Fu);
    s.cosy(1) = std::bit_cast<float>(0x3F7FFFAEu);
    float lon, lat;
    BACKW(r, s, 1, 1, lon, lat);
    EXPECT_EQ(bits(lon), c.lon);
    EXPECT_EQ(bits(lat), c.lat);
  }
}

// --- Geometry of the frame ---

struct Pair {
  const char* name;
  float lon1, lat1, lon2, lat2;  // degrees
  float lon3, lat3;              // a site away from meridians 0 and 180, where acos is ill-posed
};

const Pair kPairs[] = {
    {"west coast", -118.0f, 34.0f, -122.0f, 37.5f, -116.0f, 35.0f},
    {"across 180", 179.5f, -41.0f, -178.0f, -38.25f, 178.0f, -37.0f},
    {"second point east", 20.0f, -10.0f, 35.0f, 5.0f, 28.0f, -2.0f},
    {"same meridian", 60.0f, 10.0f, 60.0f, 40.0f, 65.0f, 25.0f},
    {"long baseline", -30.0f, 50.0f, 100.0f, 20.0f, 45.0f, 60.0f},
    {"high latitude", 140.0f, 80.0f, -160.0f, 82.0f, 150.0f, 85.0f},
};

TEST(FrameGeometry, RotinvUndoesRot) {
  for (const Pair& c : kPairs) {
    SCOPED_TRACE(c.name);
    Roteqr r;
    ASSERT_TRUE(INIEQR(c.lon1 * kDeg, c.lat1 * kDeg, c.lon2 * kDeg, c.lat2 * kDeg, r));
    Mat3 id{"id"};
    MATMPY(r.rotinv, r.rot, id);
    for (std::int32_t i = 1; i <= 3; ++i) {
      for (std::int32_t j = 1; j <= 3; ++j) {
        EXPECT_NEAR(id(i, j), i == j ? 1.0f : 0.0f, 4e-7f) << i << "," << j;
      }
    }
  }
}

TEST(FrameGeometry, PointsLandOnTheNewEquator) {
  for (const Pair& c : kPairs) {
    SCOPED_TRACE(c.name);
    const float p1 = c.lon1 * kDeg, t1 = c.lat1 * kDeg, p2 = c.lon2 * kDeg, t2 = c.lat2 * kDeg;
    Roteqr r;
    ASSERT_TRUE(INIEQR(p1, t1, p2, t2, r));
    float x, y;
    TOEQR(r, p1, t1, x, y);
    EXPECT_LE(std::fabs(x), kAcosStep);
    EXPECT_NEAR(y, 0.0f, 1e-6f);
    TOEQR(r, p2, t2, x, y);
    EXPECT_NEAR(y, 0.0f, 1e-6f);
    const float angle = great_circle(p1, t1, p2, t2);
    EXPECT_GT(x, 0.0f);  // the second point is at positive new longitude
    // A rounding of the cosine moves its arc cosine by about 1e-7 / sin(angle).
    EXPECT_NEAR(x, angle, 1e-6f + 2e-7f / std::sin(angle));
  }
}

TEST(FrameGeometry, BackwReturnsTheGeographicPoint) {
  for (const Pair& c : kPairs) {
    SCOPED_TRACE(c.name);
    Roteqr r;
    ASSERT_TRUE(INIEQR(c.lon1 * kDeg, c.lat1 * kDeg, c.lon2 * kDeg, c.lat2 * kDeg, r));
    float x, y;
    TOEQR(r, c.lon3 * kDeg, c.lat3 * kDeg, x, y);
    const Sincos s = table_at(x, y);
    float lon, lat;
    BACKW(r, s, 1, 1, lon, lat);
    // Longitude comes from w1 / cos(lat): its rounding grows towards the poles.
    EXPECT_NEAR(lon, c.lon3, 2e-4f / std::cos(c.lat3 * kDeg));
    EXPECT_NEAR(lat, c.lat3, 2e-4f);
  }
}

TEST(FrameGeometry, BackwReadsTheRequestedColumnAndRow) {
  Roteqr r;
  ASSERT_TRUE(INIEQR(-118.0f * kDeg, 34.0f * kDeg, -122.0f * kDeg, 37.5f * kDeg, r));
  float x, y;
  TOEQR(r, -116.0f * kDeg, 35.0f * kDeg, x, y);
  // Column 7 and row 3 hold the site; every other entry is the new origin.
  Sincos s;
  s.cosx.fill(1.0f);
  s.cosy.fill(1.0f);
  s.sinx(7) = std::sin(x);
  s.cosx(7) = std::cos(x);
  s.siny(3) = std::sin(y);
  s.cosy(3) = std::cos(y);
  float lon, lat;
  BACKW(r, s, 7, 3, lon, lat);
  EXPECT_NEAR(lon, -116.0f, 2e-4f);
  EXPECT_NEAR(lat, 35.0f, 2e-4f);
}

// --- Degenerate input and rounding at the edges of arccos/arcsin ---

TEST(Inieqr, NoGreatCircleThroughEqualOrAntipodalPoints) {
  struct Case {
    const char* name;
    float p1, t1, p2, t2;  // radians
  };
  const Case cases[] = {
      {"equal", -118.0f * kDeg, 34.0f * kDeg, -118.0f * kDeg, 34.0f * kDeg},
      {"antipodal", -118.0f * kDeg, 34.0f * kDeg, 62.0f * kDeg, -34.0f * kDeg},
      {"antipodal on the equator", 0.5f, 0.0f, 0.5f + kPi, 0.0f},
      {"the two poles", 0.0f, kPi / 2.0f, 0.0f, -kPi / 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Roteqr r;
    r.rot.fill(7.0f);
    r.rotinv.fill(7.0f);
    EXPECT_FALSE(INIEQR(c.p1, c.t1, c.p2, c.t2, r));
    for (std::int32_t i = 1; i <= 3; ++i) {
      for (std::int32_t j = 1; j <= 3; ++j) {
        EXPECT_EQ(r.rot(i, j), 7.0f);
        EXPECT_EQ(r.rotinv(i, j), 7.0f);
      }
    }
  }
}

TEST(Inieqr, PointsAboutSixtyMetresApartStillSetTheFrame) {
  // The second point 1e-5 rad due north: the new equator must run along the meridian.
  const float p1 = -118.0f * kDeg, t1 = 34.0f * kDeg;
  Roteqr r;
  ASSERT_TRUE(INIEQR(p1, t1, p1, t1 + 1e-5f, r));
  float x, y;
  TOEQR(r, p1, t1 + kDeg, x, y);
  EXPECT_NEAR(x, kDeg, 1e-4f);
  EXPECT_NEAR(y, 0.0f, 1e-3f);
}

TEST(Backw, NewPoleIsTheGeographicPole) {
  // Both points on the geographic equator: the new poles are the geographic ones.
  Roteqr r;
  ASSERT_TRUE(INIEQR(0.3f, 0.0f, 1.0f, 0.0f, r));
  struct Case {
    float siny, lat;
  };
  for (const Case& c : {Case{1.0f, 90.0f}, Case{-1.0f, -90.0f}}) {
    Sincos s;
    s.sinx(1) = 0.5f;
    s.cosx(1) = 0.8660254f;
    s.siny(1) = c.siny;
    s.cosy(1) = 0.0f;
    float lon = -1.0f, lat = 0.0f;
    BACKW(r, s, 1, 1, lon, lat);
    EXPECT_EQ(lat, c.lat);
    EXPECT_EQ(lon, 0.0f);
  }
}

TEST(Backw, SiteOnMeridianZeroGivesLongitudeZero) {
  // A new equator along meridian 0; here rounding puts the cosine of the longitude at 1 + 2^-22.
  Roteqr r;
  const float t1 = -60.0f * kDeg;
  ASSERT_TRUE(INIEQR(0.0f, t1, 0.0f, t1 + 0.2f, r));
  const Sincos s = table_at(3 * 0.005f, 0.0f);
  float lon, lat;
  BACKW(r, s, 1, 1, lon, lat);
  EXPECT_EQ(lon, 0.0f);
  EXPECT_NEAR(lat, -60.0f + 3 * 0.005f / kDeg, 1e-3f);  // along the meridian, northward
}

TEST(Toeqr, AntipodeOfTheOriginIsAtNewLongitudePi) {
  // Rounding puts the cosine of the new longitude at -1 - 2^-23 for this point.
  Roteqr r;
  const float p1 = -170.0f * kDeg, t1 = 12.0f * kDeg;
  ASSERT_TRUE(INIEQR(p1, t1, p1 + 0.3f, t1 + 0.1f, r));
  float x, y;
  TOEQR(r, 10.0f * kDeg, -12.0f * kDeg, x, y);
  EXPECT_EQ(std::fabs(x), std::acos(-1.0f));
  EXPECT_NEAR(y, 0.0f, 1e-6f);
}

TEST(Toeqr, PointAtTheNewPoleHasNoNaN) {
  struct Case {
    const char* name;
    float p1, t1, p2, t2, p, t;
  };
  const Case cases[] = {
      // Equatorial frame, geographic north pole: sine of the new latitude exactly 1.
      {"exact", 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, kPi / 2.0f},
      // The new pole of a tilted frame, where rounding puts that sine at 1 + 2^-23.
      {"rounded past 1", -170.0f * kDeg, -35.0f * kDeg, -170.0f * kDeg + 0.2f,
       -35.0f * kDeg + 0.15f, 0x1.30629p+1f, 0x1.670dcap-1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Roteqr r;
    ASSERT_TRUE(INIEQR(c.p1, c.t1, c.p2, c.t2, r));
    float x, y;
    TOEQR(r, c.p, c.t, x, y);
    EXPECT_EQ(y, std::asin(1.0f));
    EXPECT_TRUE(std::isfinite(x));
    EXPECT_LE(std::fabs(x), std::acos(-1.0f));
  }
}

}  // namespace
}  // namespace hazbox
