#include <string>

#include "report.h"
#include "results.h"

namespace hazbox {

void write_aux02_site(RecordWriter& aux02, Record& record, float lon, float lat, std::int32_t nexp,
                      const OutWork& w) {
  record.bytes().clear();
  record.put(lon);
  record.put(lat);
  for (std::int32_t j = 1; j <= nexp; ++j) record.put(w.gmq(j));
  for (std::int32_t j = 1; j <= nexp; ++j) record.put(w.gmv(j));
  aux02.write(record);
}

// Grid sites of the inner window row by row (the border rows and columns are only there for
// the smoothing), then the line sites; each shows esite + eold.
void report_sites(const Head& head, const Extprb& extprb, Exptim& exptim, const Grid& grid,
                  const Scale& scale, const Roteqr& roteqr, const Sincos& sincos,
                  const Boxlev& boxlev, const Nbox& nbox, const Bins& bins, ReportFile& rep,
                  RecordWriter& aux02, ResultSink* sink) {
  const std::int32_t iprint = exptim.iprint;
  if (iprint < 0) return;
  std::string title = head.title;
  title.resize(80, ' ');
  title.insert(title.begin(), '\f');  // every site starts a new page
  OutWork w;
  Ebox ebox{"ebox"};
  Record record;

  const auto site = [&](std::int32_t isite, float lon, float lat) {
    for (std::int32_t k = 1; k <= nbox.nbox; ++k) {
      ebox(k) = bins.esite(k, isite) + bins.eold(k, isite);
    }
    if (iprint <= 2) rep.line(title);
    OUT(ebox, 0, lon, lat, scale.sigma, bins.sdmin(isite), extprb, exptim, boxlev, nbox, rep, w);
    if (iprint >= 2) write_aux02_site(aux02, record, lon, lat, exptim.nexp, w);
    if (sink != nullptr) sink->site_reported(isite, lon, lat, w);
  };

  if (grid.has_grid()) {
    for (std::int32_t i = grid.irow1 + grid.nbord; i <= grid.irow2 - grid.nbord; ++i) {
      for (std::int32_t j = grid.icol1 + grid.nbord; j <= grid.icol2 - grid.nbord; ++j) {
        float lon = 0.0f, lat = 0.0f;
        BACKW(roteqr, sincos, j, i, lon, lat);
        site(grid.site_number(i, j), lon, lat);
      }
    }
  }
  for (std::int32_t n = 1; n <= grid.npts; ++n) {
    site(grid.nsite + n, grid.plon(n), grid.plat(n));
  }
}

}  // namespace hazbox
