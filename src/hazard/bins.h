// Adding to the bins of the site in hand, shared by the area and the fault code.
#pragma once

#include <cstdint>

#include "hazard.h"
#include "report_file.h"

namespace hazbox {

// A ground motion above box level 55 has no bin: the report lines " spread routine needs
// higher acceleration level;" / " rewrite BOX or increase scale factor", then stop 2222.
[[noreturn]] void beyond_last_box(ReportFile& rep);

// ebox(m) += amount; a bin past 55 stops as above.
inline void add_to_bin(Ebox& ebox, std::int32_t m, float amount, ReportFile& rep) {
  if (m > kBins) beyond_last_box(rep);
  ebox(m) = ebox(m) + amount;
}

}  // namespace hazbox
