// A long computation split into runs: the counts carried through aux file 03 add up to those
// of one run over all sources.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "testkit.h"

namespace hazbox {
namespace {

// The reals of every record of an aux file 03.
std::vector<float> reals_of(const std::string& bytes) {
  std::vector<float> v;
  std::size_t p = 0;
  while (p + 8 <= bytes.size()) {
    std::int32_t n;
    std::memcpy(&n, bytes.data() + p, 4);
    for (std::int32_t k = 0; k < n / 4; ++k) {
      float x;
      std::memcpy(&x, bytes.data() + p + 4 + 4 * k, 4);
      v.push_back(x);
    }
    p += static_cast<std::size_t>(n) + 8;
  }
  return v;
}

// The deck area_two split after its first two sources; `isw` 0 or 1.
std::string part(const std::string& deck, const std::string& isw, bool first_half) {
  const std::size_t head_end = deck.find(" 1     100.0");  // first source header
  const std::size_t third = deck.find(" 0      10.0");     // third source header
  std::string head = deck.substr(0, head_end);
  head.replace(head.find("\n0 0.\n"), 6, "\n" + isw + " 0.\n");
  const std::string sources = first_half ? deck.substr(head_end, third - head_end)
                                         : deck.substr(third, deck.find("99       0.0") - third);
  return head + sources + "99       0.0\n";
}

TEST(Continuation, TwoRunsEndWithTheCountsOfOne) {
  const std::string deck = testkit::slurp(testkit::tests_path("decks/area_two.deck"));
  ASSERT_FALSE(deck.empty());
  const testkit::Outcome whole = testkit::run_deck("whole", deck);
  ASSERT_EQ(0, whole.exit_status) << whole.err;
  const testkit::Outcome first = testkit::run_deck("first", part(deck, "0", true));
  ASSERT_EQ(0, first.exit_status) << first.err;
  const testkit::Outcome second = testkit::run_deck("second", part(deck, "1", false), &first.aux03);
  ASSERT_EQ(0, second.exit_status) << second.err;
  EXPECT_NE(std::string::npos,
            second.report.find(" isw=1: run continuation; add to previous results"));

  const std::vector<float> a = reals_of(whole.aux03), b = reals_of(second.aux03);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_EQ(6u * 55u, a.size());
  double total = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_NEAR(a[i], b[i], 1e-6f * std::fabs(a[i]) + 1e-12f) << "value " << i;
    total += a[i];
  }
  EXPECT_GT(total, 0.0);
}

}  // namespace
}  // namespace hazbox
