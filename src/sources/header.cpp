#include <cmath>

#include "sources.h"

namespace hazbox {

void read_header(Deck& deck, SourceHeader& h) {
  const Target targets[] = {h.icode, h.yrnoc, h.iprint, h.ddum, {h.aname, 4}, h.sigs, h.bl, h.sigl};
  deck.read_fixed("(I2,F10.0,I2,F10.2,A4,F6.2,F6.2,F5.2)",
                  "a source header or the end record (icode 99, yrnoc 0)", targets);
  for (float v : {h.yrnoc, h.ddum, h.sigs, h.bl, h.sigl}) {
    if (!std::isfinite(v)) deck.fail("source header: a field is not a finite number");
  }
}

}  // namespace hazbox
