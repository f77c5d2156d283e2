/*
 * Turns a new-frame point back into geographic degrees by rotating its unit vector with rotinv, so
 * INIEQR must have returned true first.
 */
#include <cmath>

#include "frame.h"
#include "intrinsics.h"

namespace hazbox {

void BACKW(const Roteqr& roteqr, const Sincos& sincos, std::int32_t j, std::int32_t i, float& lon,
           float& lat) {
  back_to_geographic(roteqr, sincos.sinx(j), sincos.cosx(j), sincos.siny(i), sincos.cosy(i), lon,
                     lat);
}

void back_to_geographic(const Roteqr& roteqr, float sinx, float cosx, float siny, float cosy,
                        float& lon, float& lat) {
  Vec3 v{"v"};
  v(1) = cosx * cosy;
  v(2) = sinx * cosy;
  v(3) = siny;
  Vec3 w{"w"};
  VECMPY(roteqr.rotinv, v, w);

  // Rounding can carry w(3) past 1, where asin gives NaN, and at a pole the divisions by c break
  // down; longitude is arbitrary there, so 0.
  if (std::fabs(w(3)) >= 1.0f) {
    lat = w(3) >= 1.0f ? 90.0f : -90.0f;
    lon = 0.0f;
    return;
  }
  float rlat = std::asin(w(3));
  const float c = std::cos(rlat);
  const float a = w(1) / c;
  const float b = w(2) / c;
  // Sites on meridian 0 or 180 can round a just past +-1.
  float rlon = acos_clamped(a);
  // acos gives only 0..pi, so b supplies the sign: a = 0, b = -1 becomes -90 degrees.
  if (b < 0.0f) rlon = -rlon;
  lat = rlat / 0.0174533f;
  lon = rlon / 0.0174533f;
}

}  // namespace hazbox
