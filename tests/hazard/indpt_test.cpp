#include "indpt.h"

#include <gtest/gtest.h>

#include <cstdint>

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

// The count from a hint must be INDPT's result on every falling table (ties, plateaus, values
// on entries), from every hint; a column that rises somewhere keeps the specified search.
TEST(INDPT, CountFromAHintIsTheSearchOnFallingTables) {
  Vec<float, 105> t{"rdist"};
  std::uint32_t state = 7u;
  for (int table = 0; table < 200; ++table) {
    const std::int32_t n = 1 + table % 55;
    float x = 300.0f;
    for (std::int32_t j = 1; j <= n; ++j) {
      state = state * 1664525u + 1013904223u;
      if (state % 3 != 0) x = x - static_cast<float>(state % 1000) / 100.0f;  // else a tie
      t(j) = x;
    }
    for (std::int32_t probe = 0; probe <= 2 * n + 1; ++probe) {
      // Values on the entries and between them, below the last and above the first.
      const float v = probe == 0       ? 400.0f
                      : probe > 2 * n  ? -1.0f
                      : probe % 2 == 1 ? t((probe + 1) / 2)
                                       : t(probe / 2) - 0.001f;
      std::int32_t want = -1;
      INDPT(want, t.col(), v, n);
      for (std::int32_t hint = -1; hint <= n + 2; ++hint) {
        ASSERT_EQ(want, count_at_or_above(t.col(), v, n, hint))
            << "n=" << n << " v=" << v << " hint=" << hint;
      }
    }
  }
}

}  // namespace
}  // namespace hazbox
