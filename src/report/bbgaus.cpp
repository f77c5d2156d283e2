#include <cmath>

#include "report.h"

namespace hazbox {

// Normal upper tail: 0.5 erfc(|z| / sqrt 2) with erfc ~ 1 / (1 + c1 a + ... + c6 a^6)^16.
// Beyond |z| = 6 the tail is taken as exactly 0 (or 1 below -6), so the spreading of a box
// can end on equal probabilities.
void BBGAUS(float z, float& p) {
  const float a = std::fabs(z) / 1.4142136f;
  if (a > 4.2426410f) {
    p = z < 0.0f ? 1.0f : 0.0f;
    return;
  }
  float d = 1.0f + a * (0.0705230784f +
                        a * (0.0422820123f +
                             a * (0.0092705272f +
                                  a * (0.0001520143f + a * (0.0002765672f + a * 0.0000430638f)))));
  d = d * d;  // the 16th power by four squarings
  d = d * d;
  d = d * d;
  d = d * d;
  p = 0.5f / d;
  if (z <= 0.0f) p = 1.0f - p;
}

}  // namespace hazbox
