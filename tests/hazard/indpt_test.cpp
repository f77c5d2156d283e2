#include "indpt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace hazbox {
namespace {

TEST(INDPT, CountsLeadingEntriesAtOrAboveTheValue) {
  Vec<float, 3> t3{"t"};
  t3(1) = 5;
  t3(2) = 4;
  t3(3) = 3;
  struct Case {
    float v;
    std::int32_t ib;
  };
  for (const Case& c : {Case{6, 0}, Case{5, 0}, Case{4.5f, 1}, Case{4, 2}, Case{2, 3}}) {
    std::int32_t ib = -1;
    INDPT(ib, t3.col(), c.v, 3);
    EXPECT_EQ(c.ib, ib) << "v=" << c.v;
  }
}

TEST(INDPT, HalvingSearchAgreesWithALinearCountOnLongTables) {
  // A distance table of 55 levels with ties and a zero tail, as rdist columns look.
  Vec<float, 105> t{"rdist"};
  for (std::int32_t j = 1; j <= 55; ++j)
    t(j) = j <= 40 ? 200.0f - 5.0f * static_cast<float>(j / 2) : 0.0f;
  for (float v = -1.0f; v <= 201.0f; v += 0.5f) {
    for (std::int32_t n : {1, 2, 7, 40, 55}) {
      std::int32_t want = 0;
      if (!(t(1) <= v)) {
        while (want < n && t(want + 1) >= v) ++want;
      }
      std::int32_t ib = -1;
      INDPT(ib, t.col(), v, n);
      ASSERT_EQ(want, ib) << "v=" << v << " n=" << n;
    }
  }
}

TEST(INDPT, FallingColumnsCountedByHalvingAsTheSearchDoes) {
  // Random falling columns with runs of ties and a zero tail, and values on, between and
  // below their entries; indpt_falling must give INDPT's result wherever it applies, from
  // any hint.
  std::mt19937 gen(14);
  std::uniform_real_distribution<float> step(0.0f, 8.0f);
  std::uniform_int_distribution<std::int32_t> size(1, 105), tie(0, 3);
  for (std::int32_t trial = 0; trial < 2000; ++trial) {
    Vec<float, 105> t{"rdist"};
    const std::int32_t n = size(gen);
    float v = 400.0f;
    for (std::int32_t j = 1; j <= n; ++j) {
      if (tie(gen) != 0) v = std::max(0.0f, v - step(gen));
      t(j) = v;
    }
    ASSERT_TRUE(falling(t.col(), n));
    for (std::int32_t m = 1; m <= n; ++m) {
      for (const float x : {t(m), std::nextafter(t(m), 0.0f), std::nextafter(t(m), 500.0f),
                            t(m) - step(gen), -1.0f}) {
        if (!(x < t(1))) continue;
        std::int32_t ib = -1;
        INDPT(ib, t.col(), x, n);
        // Any hint, good, near or out of range, gives the same count.
        for (const std::int32_t hint : {0, ib - 2, ib - 1, ib, ib + 1, ib + 2, m, n + 1}) {
          ASSERT_EQ(ib, indpt_falling(&t(1), n, x, hint))
              << "n=" << n << " v=" << x << " hint=" << hint;
        }
      }
    }
  }
  // A rise or a NaN anywhere leaves the column to INDPT.
  Vec<float, 4> u{"u"};
  const float cases[][4] = {{4, 3, 3.5f, 1}, {4, std::nanf(""), 2, 1}, {std::nanf(""), 3, 2, 1}};
  for (const auto& c : cases) {
    for (std::int32_t j = 1; j <= 4; ++j) u(j) = c[j - 1];
    EXPECT_FALSE(falling(u.col(), 4));
  }
  EXPECT_FALSE(falling(u.col(), 0));
}

}  // namespace
}  // namespace hazbox
