// Search in a non-increasing table, shared by the area and the fault contributions.
#pragma once

#include <cstdint>

#include "fixed.h"

namespace hazbox {

// ib = the number of leading entries of t(1..n) that are at or above v, for a table whose
// values do not increase with the index; a tie with t(1) gives 0. The search halves first.
void INDPT(std::int32_t& ib, Col<float> t, float v, std::int32_t n);

// INDPT on a table that never increases is the count of its entries at or above v (0 when
// t(1) <= v): the entries at or above v lead, and every step of the search keeps to them.
// Counted here from entry hint (the result of a search nearby), up or down.
std::int32_t count_at_or_above(Col<float> t, float v, std::int32_t n, std::int32_t hint);

// INDPT(ib, rdist(., l), v, jmax(l)) of a distance table: the count when the column never
// increases, the search otherwise. hint: the result of a search nearby, or anything.
template <class Dtable>
std::int32_t search_level(const Dtable& dt, std::int32_t l, float v, std::int32_t hint) {
  std::int32_t ib = 0;
  if (dt.falling(l) == 1) return count_at_or_above(dt.rdist.col(l), v, dt.jmax(l), hint);
  INDPT(ib, dt.rdist.col(l), v, dt.jmax(l));
  return ib;
}

}  // namespace hazbox
