/*
 * Works out a reported site from its position on demand, with no stored list, using the inner
 * window's size fixed at construction.
 */
#include "site_order.h"

#include <algorithm>

namespace hazbox {

SiteOrder::SiteOrder(const Grid& grid, const Roteqr& roteqr, const Sincos& sincos)
    : grid_(grid), roteqr_(roteqr), sincos_(sincos) {
  if (grid.has_grid()) {
    // Rows 1 to 10 with nbord 2 leave rows 3 to 8: 10 - 1 - 4 + 1 = 6.
    rows_ = std::max(0, grid.irow2 - grid.irow1 - 2 * grid.nbord + 1);
    cols_ = std::max(0, grid.icol2 - grid.icol1 - 2 * grid.nbord + 1);
  }
}

PlacedSite SiteOrder::at(std::int32_t n) const {
  if (n < rows_ * cols_) {
    const std::int32_t i = grid_.irow1 + grid_.nbord + n / cols_;
    const std::int32_t j = grid_.icol1 + grid_.nbord + n % cols_;
    PlacedSite s{grid_.site_number(i, j), 0.0f, 0.0f};
    BACKW(roteqr_, sincos_, j, i, s.lon, s.lat);
    return s;
  }
  // m counts from 1, so the first line site is numbered nsite + 1.
  const std::int32_t m = n - rows_ * cols_ + 1;
  return PlacedSite{grid_.nsite + m, grid_.plon(m), grid_.plat(m)};
}

}  // namespace hazbox
