#include <cmath>

#include "sources.h"

namespace hazbox {

namespace {

// The highest ln ground motion of the source in hand at the table's first distance: the level
// centres for an area source, the level edges that SPREAD works between for a fault source.
float top_ln_motion(const Source& src) {
  const Recur& rc = src.recur;
  float top = -INFINITY;
  if (src.ifault == 1) {
    for (std::int32_t i = 1; i <= rc.nlev + 1; ++i) top = std::fmax(top, src.mbins.gedge(1, i));
  } else {
    for (std::int32_t l = 1; l <= rc.nlev; ++l) top = std::fmax(top, src.dtable.glev(1, l));
  }
  return top;
}

float top_box(float scale, float sigma) {
  Boxlev b;
  Nbox n;
  BOX(scale, sigma, b, n);
  return b.boxln(kBins);
}

// The smallest scale of two significant digits whose box level 55 lies above ln motion `top`;
// NaN where no finite scale is (a motion beyond the floats, or box levels that overflow).
float enough_scale(float top, float sigma) {
  const float guess = std::exp(top) / (std::exp(top_box(1.0f, sigma)));
  if (!std::isfinite(guess) || !(guess > 0.0f)) return NAN;
  const float unit = std::pow(10.0f, std::floor(std::log10(guess)) - 1.0f);
  float s = std::ceil(guess / unit) * unit;
  // Two digits: at most 90 steps of the unit from the guess's first digit.
  for (int step = 0; step < 100 && std::isfinite(s); ++step, s += unit) {
    if (top < top_box(s, sigma)) return s;
  }
  return NAN;
}

}  // namespace

TopMotion top_motion(const Source& src, const RunModel& model) {
  const Scale& scale = model.scale;
  TopMotion t;
  const float top = top_ln_motion(src);
  t.distance = model.atten.dist(1);
  t.motion = std::exp(top);
  const float box55 = model.boxlev.boxln(kBins);
  t.box55 = std::exp(box55);
  t.beyond = top >= box55;
  t.enough = t.beyond ? enough_scale(top, scale.sigma) : scale.scale;
  return t;
}

std::string enough_text(const TopMotion& t) {
  if (!std::isfinite(t.enough)) return "no finite scale is enough there";
  return "a scale of " + shown(t.enough) + " is enough there";
}

}  // namespace hazbox
