#include <cmath>

#include "cellgeom.h"
#include "intrinsics.h"

namespace hazbox {

void RRISK(float xs, float ys, std::int32_t& in, std::int32_t k, float& r1, float& rc, float& rf,
           std::int32_t& nr, const Quadc& q, const Edges& edges, Edged& ed, Ring& ring) {
  nr = 7;
  float d2min = 1.0e7f;
  ring.inear = 0;
  const unsigned outer = csqdis_sides(xs, ys, q, k, edges, ed);
  float d2max = 0.0f;
  for (std::int32_t e = 1; e <= 4; ++e) {
    if (ed.dsqa(e) <= d2min) d2min = ed.dsqa(e);
    if (ed.dsqa(e) >= d2max) {
      d2max = ed.dsqa(e);
      ring.ifar = e;
    }
  }
  // A perpendicular foot on the edge itself can be nearer than every corner.
  for (std::int32_t e = 1; e <= 4; ++e) {
    if (ed.ityp(e) == 3 && ed.hsq(e) <= d2min) {
      d2min = ed.hsq(e);
      ring.inear = e;
    }
  }
  rc = std::sqrt(d2min);
  rf = std::sqrt(d2max);
  ring.dr = (rf - rc) / static_cast<float>(nr);
  r1 = rc + 0.5f * ring.dr;
  // On an edge line counts as inside.
  if (outer != 0) {
    in = 0;
    return;
  }
  in = 1;
  ring.azfar = acos_clamped((q.xa(ring.ifar) - xs) / rf);
  if (q.ya(ring.ifar) - ys < 0.0f) ring.azfar = 2.0f * kPi - ring.azfar;
}

}  // namespace hazbox
