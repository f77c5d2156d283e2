/*
 * Reads the records of one source in deck order, geometry before recurrence, and then derives what
 * depends on both. It relies on begin_source having filled the header and set ifault, which
 * selects the fault or area path.
 */
#include "sources.h"

namespace hazbox {

void read_source(Deck& deck, ReportFile& rep, const Scale& scale, const Roteqr& roteqr,
                 Source& src) {
  const SourceHeader& h = src.header;
  if (src.ifault == 1) {
    read_fault_geometry(deck, rep, h, scale.imode, roteqr, src.faults);
  } else {
    if (h.icode == 98) {
      rep.write("(' smooth for earthquake location uncertainty sigma=',F5.1)", h.sigs);
    }
    read_area_geometry(deck, rep, h, src.quads, src.area);
  }
  read_recurrence(deck, rep, h, scale.isplit, src.recur);
  if (src.ifault == 1) {
    rupture_lengths(rep, h, src.recur, src.breaks);
  } else {
    // quadrilaterals needs points in km and the rate of level 1.
    section_lines_to_km(scale.imode, roteqr, src.area.nlin, src.quads);
    quadrilaterals(deck, rep, h, src.recur, src.quads, src.area, src.edges);
  }
}

}  // namespace hazbox
