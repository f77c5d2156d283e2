#include <cmath>

#include "frame.h"

namespace hazbox {

bool INIEQR(float p1, float t1, float p2, float t2, Roteqr& roteqr) {
  const float c1 = std::cos(t1);
  const float s1 = std::sin(t1);
  const float cp = std::cos(p1);
  const float sp = std::sin(p1);
  const float c2 = std::cos(t2);
  const float s2 = std::sin(t2);

  // Second point after Ry Rz: y and z are its second and third components.
  const float d = p2 - p1;
  const float z = c1 * s2 - s1 * c2 * std::cos(d);
  const float y = c2 * std::sin(d);
  const float r = std::sqrt(z * z + y * y);
  // Antipodal points leave r at rounding size rather than exactly 0.
  if (r < 1e-6f) return false;
  const float ca = z / r;
  const float sa = y / r;

  // Longitude p1 to 0.
  Mat3 rz{"rz"};
  rz(1, 1) = cp;
  rz(1, 2) = sp;
  rz(2, 1) = -sp;
  rz(2, 2) = cp;
  rz(3, 3) = 1.0f;
  // Latitude t1 to 0.
  Mat3 ry{"ry"};
  ry(1, 1) = c1;
  ry(1, 3) = s1;
  ry(2, 2) = 1.0f;
  ry(3, 1) = -s1;
  ry(3, 3) = c1;
  // Second point onto the equator, at positive new longitude.
  Mat3 rx{"rx"};
  rx(1, 1) = 1.0f;
  rx(2, 2) = sa;
  rx(2, 3) = ca;
  rx(3, 2) = -ca;
  rx(3, 3) = sa;

  Mat3 tmp{"tmp"};
  MATMPY(rx, ry, tmp);
  MATMPY(tmp, rz, roteqr.rot);

  // The transposes, multiplied in reverse order; not transposing rot keeps its own rounding.
  Mat3 rzt{"rzt"};
  rzt(1, 1) = cp;
  rzt(1, 2) = -sp;
  rzt(2, 1) = sp;
  rzt(2, 2) = cp;
  rzt(3, 3) = 1.0f;
  Mat3 ryt{"ryt"};
  ryt(1, 1) = c1;
  ryt(1, 3) = -s1;
  ryt(2, 2) = 1.0f;
  ryt(3, 1) = s1;
  ryt(3, 3) = c1;
  Mat3 rxt{"rxt"};
  rxt(1, 1) = 1.0f;
  rxt(2, 2) = sa;
  rxt(2, 3) = -ca;
  rxt(3, 2) = ca;
  rxt(3, 3) = sa;

  MATMPY(rzt, ryt, tmp);
  MATMPY(tmp, rxt, roteqr.rotinv);
  return true;
}

}  // namespace hazbox
