#include "indpt.h"

namespace hazbox {

void INDPT(std::int32_t& ib, Col<float> t, float v, std::int32_t n) {
  if (t(1) <= v) {
    ib = 0;
    return;
  }
  if (t(n) >= v) {
    ib = n;
    return;
  }
  const std::int32_t nn = n;
  std::int32_t div = 2;
  std::int32_t i = nn / div;
  while (i > 1 && t(i) <= v) {
    div = 2 * div;
    i = nn / div;
  }
  if (i <= 1) {
    i = 1;
  } else {
    for (;;) {
      div = 2 * div;
      const std::int32_t j = i + nn / div;
      if (j == i) break;
      if (t(j) >= v) i = j;
    }
  }
  while (v <= t(i)) ++i;  // stops by n, since t(n) < v here
  ib = i - 1;
}

}  // namespace hazbox
