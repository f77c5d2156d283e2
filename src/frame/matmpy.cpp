#include "frame.h"

namespace hazbox {

// Sums run k = 1, 2, 3 in single precision so the rotation has the same bits everywhere.
void MATMPY(const Mat3& a, const Mat3& b, Mat3& c) {
  for (std::int32_t i = 1; i <= 3; ++i) {
    for (std::int32_t j = 1; j <= 3; ++j) {
      c(i, j) = 0.0f;
      for (std::int32_t k = 1; k <= 3; ++k) c(i, j) = c(i, j) + a(i, k) * b(k, j);
    }
  }
}

void VECMPY(const Mat3& m, const Vec3& v, Vec3& w) {
  for (std::int32_t i = 1; i <= 3; ++i) {
    w(i) = 0.0f;
    for (std::int32_t k = 1; k <= 3; ++k) w(i) = w(i) + m(i, k) * v(k);
  }
}

}  // namespace hazbox
