#include "indpt.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace hazbox
