// The order in which a run reports its sites and the exports list them: the grid sites of the
// inner window row by row (the border rows and columns are only there for the smoothing), then
// the line sites.
#pragma once

#include <cstdint>

#include "deck.h"
#include "frame.h"

namespace hazbox {

// A reported site: the run's site number (the record of aux file 03), lon and lat in degrees.
struct PlacedSite {
  std::int32_t isite = 0;
  float lon = 0, lat = 0;
};

// Site n = 0, 1, .. of the report; lon and lat of a grid site by BACKW. The blocks it is made
// from must outlive it.
class SiteOrder {
 public:
  SiteOrder(const Grid& grid, const Roteqr& roteqr, const Sincos& sincos);
  std::int32_t size() const { return rows_ * cols_ + grid_.npts; }
  PlacedSite at(std::int32_t n) const;

 private:
  const Grid& grid_;
  const Roteqr& roteqr_;
  const Sincos& sincos_;
  std::int32_t rows_ = 0, cols_ = 0;  // of the inner window
};

}  // namespace hazbox
