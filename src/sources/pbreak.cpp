#include <cmath>

#include "sources.h"

namespace hazbox {

// Five points of the standard normal distribution and their weights, longest length first.
void PBREAK(const Vec<float, kSourceLevels>& xmag, float al, float bl, float sigl,
            Mat<float, kBreaks, kSourceLevels>& rl, Vec<float, kBreaks>& wbrk, std::int32_t nlev,
            std::int32_t& nbrk) {
  static constexpr float z[5] = {1.575f, 0.74f, 0.0f, -0.74f, -1.575f};
  static constexpr float p[5] = {0.1151f, 0.2295f, 0.3108f, 0.2295f, 0.1151f};
  for (std::int32_t l = 1; l <= nlev; ++l) {
    const float m = al + bl * xmag(l);
    for (std::int32_t n = 1; n <= 5; ++n) rl(n, l) = std::pow(10.0f, m + z[n - 1] * sigl);
  }
  for (std::int32_t n = 1; n <= 5; ++n) wbrk(n) = p[n - 1];
  nbrk = 5;
}

}  // namespace hazbox
