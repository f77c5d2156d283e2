#include "site_loop.h"

#include "cellgeom.h"
#include "faultgeom.h"
#include "intrinsics.h"

namespace hazbox {

namespace {

// One site: its bins are loaded (or started), the source adds to them, they go back.
void visit(const SiteContext& c, std::int32_t isite, float xs, float ys, std::int32_t row,
           std::int32_t col, SiteScratch& scratch) {
  Ebox& ebox = scratch.ebox;
  if (c.first_source) {
    ebox.fill(0.0f);
    c.bins.sdmin(isite) = 9999.999f;
  } else {
    for (std::int32_t m = 1; m <= kBins; ++m) ebox(m) = c.bins.esite(m, isite);
  }
  Source& s = c.src;
  if (s.ifault == 1) {
    FAULT(xs, ys, isite, s.faults, s.recur, s.breaks, s.dtable, s.mbins, c.atten, c.boxlev,
          s.header, c.rep, c.bins, ebox);
  } else {
    AREA(xs, ys, row, col, s.quads, s.area, s.edges, s.recur, s.dtable, s.header, c.rep,
         scratch.area, ebox);
  }
  for (std::int32_t m = 1; m <= kBins; ++m) c.bins.esite(m, isite) = ebox(m);
}

}  // namespace

void SITES(const SiteContext& c, SiteScratch& scratch) {
  const Grid& g = c.grid;
  std::int32_t isite = 0;
  if (g.has_grid()) {
    for (std::int32_t i = g.irow1; i <= g.irow2; ++i) {
      for (std::int32_t j = g.icol1; j <= g.icol2; ++j) {
        const float xs = (g.xul - static_cast<float>(j - 1) * g.dlon) * kEarthRadius;
        const float ys = (g.yul - static_cast<float>(i - 1) * g.delta) * kEarthRadius;
        visit(c, ++isite, xs, ys, i, j, scratch);
      }
    }
  }
  for (std::int32_t n = 1; n <= g.npts; ++n) visit(c, ++isite, g.xpt(n), g.ypt(n), 1, n, scratch);
}

}  // namespace hazbox
