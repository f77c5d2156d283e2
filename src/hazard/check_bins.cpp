/*
 * Goes over both count tables for the grid sites and the line sites numbered after them, and hands
 * a bad bin to deck.fail with the site number turned back into a position.
 */
#include "check_bins.h"

#include <cmath>
#include <string>

namespace hazbox {

namespace {

// "site 7 (grid row 2, column 3)" or "site 64 (line site 1)".
std::string site_label(const Grid& g, std::int32_t isite) {
  std::string where;
  if (isite > g.nsite) {
    where = "line site " + std::to_string(isite - g.nsite);
  } else {
    // Sites run along a row first, from 1: with both origins 1 and icols 4, site 7 gives row 1 + 6
    // / 4 = 2.
    const std::int32_t row = g.irow1 + (isite - 1) / g.icols;
    const std::int32_t col = g.icol1 + (isite - 1) % g.icols;
    where = "grid row " + std::to_string(row) + ", column " + std::to_string(col);
  }
  return "site " + std::to_string(isite) + " (" + where + ")";
}

bool sound(float count) { return std::isfinite(count) && count >= 0.0f; }

}  // namespace

void check_bins(const Deck& deck, const SourceHeader& header, const Grid& grid, const Bins& bins) {
  for (std::int32_t isite = 1; isite <= grid.nsite + grid.npts; ++isite) {
    for (std::int32_t k = 1; k <= kBins; ++k) {
      const float count = bins.esite(k, isite) + bins.eold(k, isite);
      // Two finite counts can still overflow when added, and the sum alone could hide a negative
      // one.
      if (sound(bins.esite(k, isite)) && sound(bins.eold(k, isite)) && sound(count)) continue;
      deck.fail(source_label(header) + ": the yearly count of bin " + std::to_string(k) + " at " +
                site_label(grid, isite) + " came out as " + shown(count) +
                ": the source's values give no finite count of 0 or more");
    }
  }
}

}  // namespace hazbox
