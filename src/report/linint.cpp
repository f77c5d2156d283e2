#include <cmath>

#include "report.h"

namespace hazbox {

// a(n) holds the yearly events between box(n-1) and box(n). From the top box down, sum the
// events until t times the sum exceeds -ln(prob), then interpolate ln(t times the events at or
// above a level) linearly between box(n-1) and box(n). Boxes from nint on do not enter.
LevelNote LININT(Col<float> a, std::int32_t nint, float t, float& x, const Boxlev& boxlev,
                 const Extprb& extprb) {
  const auto no_solution = [&] {
    x = 0.0f;
    return LevelNote::no_solution;
  };
  std::int32_t n = nint - 1;
  float s = 0.0f;
  while (n > 2 && a(n) <= 0.0f) --n;
  if (n <= 2) return no_solution();
  for (;;) {
    s = s + a(n);  // events at or above box(n-1)
    if (t * s > extprb.aprob) break;
    --n;
    if (n < 2) return no_solution();
  }
  float y1, y2, target;
  LevelNote note = LevelNote::none;
  if (a(n) == s) {
    // Nothing lies above box(n): no logarithm there, so interpolate the count itself.
    y1 = 0.0f;
    y2 = t * s;
    target = extprb.aprob;
    note = LevelNote::linear;
  } else {
    y1 = std::log(t * (s - a(n)));
    y2 = std::log(t * s);
    target = extprb.alprob;
  }
  if (boxlev.box(n - 1) == boxlev.box(n)) {
    // A box of no width (with sigma 0 the levels from nbscl on are equal): the level itself.
    x = boxlev.box(n);
    return note;
  }
  const float slope = (y2 - y1) / (boxlev.box(n - 1) - boxlev.box(n));
  x = (target - (y2 - slope * boxlev.box(n - 1))) / slope;
  return note;
}

}  // namespace hazbox
