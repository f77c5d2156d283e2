// Search in a non-increasing table, shared by the area and the fault contributions.
#pragma once

#include <cstdint>

#include "fixed.h"

namespace hazbox {

// ib = the number of leading entries of t(1..n) that are at or above v, for a table whose
// values do not increase with the index; a tie with t(1) gives 0. The search halves first.
void INDPT(std::int32_t& ib, Col<float> t, float v, std::int32_t n);

// Whether t(1..n) holds no NaN and never increases.
bool falling(Col<float> t, std::int32_t n);

// INDPT on a falling table t[0..n-1] for a v that is no NaN and lies below t[0]: the number
// of entries at or above v, counted by halving.
std::int32_t indpt_falling_search(const float* t, std::int32_t n, float v);

// The same count, where hint, a nearby result (such as the level before's), is tried first:
// the count does not depend on it. Inline, for the box of every level.
inline std::int32_t indpt_falling(const float* t, std::int32_t n, float v, std::int32_t hint) {
  if (hint >= 1 && hint <= n) {
    if (t[hint - 1] >= v) {
      // At least hint entries: hint or hint + 1 when the next one or two fall below v.
      if (hint == n || t[hint] < v) return hint;
      if (hint + 1 == n || t[hint + 1] < v) return hint + 1;
    } else if (t[hint - 2] >= v) {
      // Fewer than hint, so hint >= 2 (t[0] > v): hint - 1 when the one before is at or above v.
      return hint - 1;
    }
  }
  return indpt_falling_search(t, n, v);
}

}  // namespace hazbox
