// Search in a non-increasing table, shared by the area and the fault contributions.
#pragma once

#include <cstdint>

#include "fixed.h"

namespace hazbox {

// ib = the number of leading entries of t(1..n) that are at or above v, for a table whose
// values do not increase with the index; a tie with t(1) gives 0. The search halves first.
void INDPT(std::int32_t& ib, Col<float> t, float v, std::int32_t n);

}  // namespace hazbox
