#include <gtest/gtest.h>

#include <cmath>

#include "report.h"

namespace hazbox {
namespace {

TEST(BBGAUS, ExactValuesAndTheCutAtSix) {
  struct Case {
    float z, want;
  };
  const Case cases[] = {{0.0f, 0.5f},    {6.5f, 0.0f},     {-6.5f, 1.0f},
                        {6.0001f, 0.0f}, {-6.0001f, 1.0f}, {100.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "z=" << c.z);
    float p = -1.0f;
    BBGAUS(c.z, p);
    EXPECT_EQ(c.want, p);
  }
}

TEST(BBGAUS, FollowsTheNormalTail) {
  // erfc's rational approximation is good to 3e-7; the tail is half of erfc.
  for (float z : {0.3f, 1.0f, 1.96f, 3.0f, 4.5f, 5.9f, -0.7f, -2.5f, -4.0f}) {
    SCOPED_TRACE(testing::Message() << "z=" << z);
    float p = -1.0f;
    BBGAUS(z, p);
    const double want = 0.5 * std::erfc(static_cast<double>(z) / std::sqrt(2.0));
    EXPECT_NEAR(want, p, 3e-7);
  }
}

// Levels of scale 1, sigma 0.5: box(k) = 0.02 (k - 4) for k = 5..54, so box(28) = 0.48 and
// box(29) = 0.50; box(99) = e + 20 (e^2.2 - e) / 25 = 7.76366, box(100) = 8.01593.
// prob 0.9: -ln(prob) = 0.1053605, ln(-ln(prob)) = -2.250367.
TEST(LININT, LevelsAndTheirNotes) {
  struct Case {
    const char* what;
    std::int32_t nint;
    std::int32_t k1;
    float a1;
    std::int32_t k2;
    float a2;
    float t, want;
    LevelNote note;
  };
  const Case cases[] = {
      // 50 (0.011) > 0.105 first in box 29, with 0.001 above box(29): ln 0.55 at 0.48 and
      // ln 0.05 at 0.50 reach -2.250367 at 0.48 + 0.02 (1.652530 / 2.397895) = 0.4937832.
      {"log interpolation", 54, 29, 0.01f, 30, 0.001f, 50.0f, 0.4937832f, LevelNote::none},
      // Nothing above box(29): 0.5 at 0.48 down to 0 at 0.50 passes 0.1053605 at 0.4957856.
      {"linear", 54, 29, 0.01f, 0, 0.0f, 50.0f, 0.4957856f, LevelNote::linear},
      // 8.01593 - 0.1053605 / 0.5 (8.01593 - 7.76366) = 7.962769.
      {"linear, spread side", 104, 100, 0.01f, 0, 0.0f, 50.0f, 7.962769f, LevelNote::linear},
      // 50 times 0.001 stays below 0.105 down to box 2.
      {"too few events", 54, 29, 0.001f, 0, 0.0f, 50.0f, 0.0f, LevelNote::no_solution},
      {"no events", 54, 0, 0.0f, 0, 0.0f, 50.0f, 0.0f, LevelNote::no_solution},
      // Box nint itself does not enter, nor does box 2 alone.
      {"only box nint", 54, 54, 5.0f, 0, 0.0f, 50.0f, 0.0f, LevelNote::no_solution},
      {"only box 2", 54, 2, 5.0f, 0, 0.0f, 50.0f, 0.0f, LevelNote::no_solution},
  };
  Boxlev boxlev;
  Nbox nbox;
  BOX(1.0f, 0.5f, boxlev, nbox);
  const float prob = 0.9f;
  const Extprb extprb{prob, -std::log(prob), std::log(-std::log(prob))};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Vec<float, 106> a{"a"};
    if (c.k1 != 0) a(c.k1) = c.a1;
    if (c.k2 != 0) a(c.k2) = c.a2;
    float x = -1.0f;
    EXPECT_EQ(c.note, LININT(a.col(), c.nint, c.t, x, boxlev, extprb));
    EXPECT_NEAR(c.want, x, 2e-6f * (1.0f + c.want));
  }
}

}  // namespace
}  // namespace hazbox
