/*
 * Turns an area source's section lines from degrees into plane kilometres, then forms
 * quadrilaterals between neighbouring lines of the same part, with their edge lines and areas. The
 * conversion overwrites the points in place, so it must run exactly once, before the areas are
 * taken.
 */
#include <cmath>

#include "intrinsics.h"
#include "sources.h"

namespace hazbox {

void degrees_to_km(const Roteqr& roteqr, float& lon, float& lat) {
  float x = 0.0f, y = 0.0f;
  TOEQR(roteqr, lon * kRad, lat * kRad, x, y);
  lon = x * kEarthRadius;
  lat = y * kEarthRadius;
}

void section_lines_to_km(std::int32_t imode, const Roteqr& roteqr, std::int32_t nlin, Quads& q) {
  for (std::int32_t i = 1; i <= nlin; ++i) {
    for (std::int32_t j = 1; j <= 2; ++j) {
      if (imode != 0) {
        CONDEC(q.xq(j, i));
        CONDEC(q.yq(j, i));
      }
      degrees_to_km(roteqr, q.xq(j, i), q.yq(j, i));
    }
  }
}

void quadrilaterals(const Deck& deck, ReportFile& rep, const SourceHeader& h, const Recur& rc,
                    Quads& q, Area& a, Edges& e) {
  a.nquad = a.nlin - 1;
  a.area = 0.0f;
  for (std::int32_t i = 1; i <= a.nquad; ++i) {
    // A part boundary keeps its position but gets no edges or area: with parts of 3 and 4 lines, i
    // = 3 is skipped.
    if (a.across(i)) continue;
    SETREG(i, q, e);
    const float x1 = q.xq(1, i), y1 = q.yq(1, i), x2 = q.xq(2, i), y2 = q.yq(2, i);
    const float x3 = q.xq(1, i + 1), y3 = q.yq(1, i + 1), x4 = q.xq(2, i + 1), y4 = q.yq(2, i + 1);
    // Twice the triangles P1 P2 P3 and P4 P2 P3: the cut runs along the diagonal P2 P3.
    const float t1 = std::fabs(x1 * (y2 - y3) + x2 * (y3 - y1) + x3 * (y1 - y2));
    const float t2 = std::fabs(x4 * (y2 - y3) + x2 * (y3 - y4) + x3 * (y4 - y2));
    q.qarea(i) = (t1 + t2) / 2.0f;
    a.area = a.area + q.qarea(i);
  }
  // The rate per square km divides by the area.
  if (a.area == 0.0f) deck.fail(source_label(h) + ": the quadrilaterals add up to zero area");
  a.rate = rc.occ(1) / a.area;
  // Level 1 reaches halfway to level 2 on both sides: magnitudes 5.0 and 5.6 give bounds 4.7 and
  // 5.3.
  const float half = (rc.xmag(2) - rc.xmag(1)) / 2.0f;
  a.xmlo = rc.xmag(1) - half;
  a.xmhi = rc.xmag(1) + half;
  rep.write("(1X,A4,' area=',F9.0,' sq km, rate/sq km=',E12.5,' for mags ',F5.2,'-',F5.2)", h.aname,
            a.area, a.rate, a.xmlo, a.xmhi);
}

}  // namespace hazbox
