#include <cmath>

#include "sources.h"

namespace hazbox {

// A header with al 0 keeps the last fault source's parameters, silently; the very first fault
// source without them gets the defaults.
void rupture_lengths(ReportFile& rep, const SourceHeader& h, const Recur& rc, Breaks& b) {
  bool single = false;
  bool announce = true;
  if (h.sigs != 0.0f) {
    b.al = h.sigs;
    b.bl = h.bl;
    b.sigl = h.sigl;
  } else if (b.nbrk == 1) {
    single = true;
    announce = false;
  } else if (b.iparm == 1) {
    announce = false;
  } else {
    b.al = -1.085f;
    b.bl = 0.389f;
    b.sigl = 0.52f;
  }
  if (announce) {
    rep.write("(' fault rupture length parameters al=',F7.3,' bl=',F7.3,'  sigl=',F6.2)", b.al,
              b.bl, b.sigl);
    b.iparm = 1;
    single = b.sigl <= 0.0f;
  }
  if (!single) {
    PBREAK(rc.xmag, b.al, b.bl, b.sigl, b.rl, b.wbrk, rc.nlev, b.nbrk);
    return;
  }
  for (std::int32_t l = 1; l <= rc.nlev; ++l)
    b.rl(1, l) = std::pow(10.0f, b.al + b.bl * rc.xmag(l));
  b.wbrk(1) = 1.0f;
  b.nbrk = 1;
}

}  // namespace hazbox
