/*
 * Counts the leading entries at or above v in a non-increasing table, by a hand-written halving
 * search or, for tables that pass the falling check, by a library partition search.
 */
#include "indpt.h"

#include <algorithm>

namespace hazbox {

void INDPT(std::int32_t& ib, Col<float> t, float v, std::int32_t n) {
  if (t(1) <= v) {
    ib = 0;
    return;
  }
  if (t(n) >= v) {
    ib = n;
    return;
  }
  const std::int32_t nn = n;
  std::int32_t div = 2;
  std::int32_t i = nn / div;
  while (i > 1 && t(i) <= v) {
    div = 2 * div;
    i = nn / div;
  }
  if (i <= 1) {
    i = 1;
  } else {
    // Truncated steps can stop short: n = 7 goes from 3 to 4 and ends, leaving 5 and 6 to the walk
    // below.
    for (;;) {
      div = 2 * div;
      const std::int32_t j = i + nn / div;
      if (j == i) break;
      if (t(j) >= v) i = j;
    }
  }
  while (v <= t(i)) ++i;  // stops by n, since t(n) < v here
  ib = i - 1;
}

bool falling(Col<float> t, std::int32_t n) {
  if (n < 1 || t(1) != t(1)) return false;
  for (std::int32_t j = 2; j <= n; ++j) {
    // Negated so that a NaN on either side also fails.
    if (!(t(j) <= t(j - 1))) return false;
  }
  return true;
}

std::int32_t indpt_falling_search(const float* t, std::int32_t n, float v) {
  return static_cast<std::int32_t>(std::partition_point(t, t + n, [v](float x) { return x >= v; }) -
                                   t);
}

}  // namespace hazbox
