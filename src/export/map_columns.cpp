/*
 * Turns the hazard curves of a run's sites into map values, and the run's settings into text
 * fields. A return period is turned back into an exposure time, at which a ground motion is looked
 * up; a ground motion is looked up between box levels for its rate, whose inverse is the return
 * period. Column names and values are appended in separate passes that have to keep the same
 * order. Option text becomes a list of distinct positive floats, or an exception.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "extras.h"

namespace hazbox::exporting {

namespace {

constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

// Without variability no box lies above nbscl: its counts are 0 there, as curves.csv has them.
float exc(const SiteCurve& c, bool sigma, std::int32_t k, const Nbox& nb) {
  if (sigma) return c.excv(k);
  return k <= nb.nbscl ? c.excq(k) : 0.0f;
}

}  // namespace

std::string without_trailing_blanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

Fields result_fields(const std::string& atname, const std::string& units, const Exptim& exptim,
                     const Extprb& extprb) {
  Fields f{{"atname", quoted(without_trailing_blanks(atname))}, {"units", quoted(units)}};
  std::vector<std::int32_t> iexp;
  for (std::int32_t j = 1; j <= exptim.nexp; ++j) iexp.push_back(exptim.iexp(j));
  const std::vector<std::string> labels = exposure_labels(iexp);
  for (std::int32_t j = 1; j <= exptim.nexp; ++j) {
    // texp counts from 1, labels from 0. An exposure time of 50 with aprob 0.1 gives 500.
    f.emplace_back("rp_" + labels[static_cast<std::size_t>(j - 1)],
                   number(exptim.texp(j) / extprb.aprob));
  }
  return f;
}

std::string frame_fields(const Grid& grid, const Roteqr& roteqr) {
  std::string rot;
  for (std::int32_t i = 1; i <= 3; ++i) {
    for (std::int32_t j = 1; j <= 3; ++j)
      rot += (rot.empty() ? "" : " ") + number(roteqr.rot(i, j));
  }
  return ", rot=" + rot + ", xul=" + number(grid.xul) + ", yul=" + number(grid.yul) +
         ", dlon=" + number(grid.dlon) + ", delta=" + number(grid.delta);
}

float exposure_of(float r, const Exptim& exptim, const Extprb& extprb) {
  for (std::int32_t j = 1; j <= exptim.nexp; ++j) {
    // Compares with the same quotient that result_fields writes, so a period belonging to an
    // exposure time of the run gives back that very float, where r * aprob could round to a
    // neighbour.
    if (exptim.texp(j) / extprb.aprob == r) return exptim.texp(j);
  }
  return r * extprb.aprob;
}

// The levels must ascend. Below the first the result is NaN, above the last 0. In between the
// logarithm of the rate is interpolated: levels 0.1 and 0.2 with rates 0.01 and 0.0001 give, at g
// = 0.15, f = 0.5 and a rate of 0.001.
float rate_at(const SiteCurve& c, bool sigma, float g, const Boxlev& b, const Nbox& nb) {
  if (g < b.box(1)) return kNone;
  std::int32_t k = 1;
  while (k < nb.nball && b.box(k + 1) <= g) ++k;
  // Of equal levels the lowest, as curves.csv names them.
  while (k > 1 && b.box(k - 1) == b.box(k)) --k;
  const float e0 = exc(c, sigma, k, nb);
  // A zero e0 has to leave here, since its logarithm is taken below.
  if (b.box(k) == g || e0 <= 0.0f) return e0;
  // Passing over levels equal to box(k) keeps the divisor of f from being zero.
  std::int32_t next = k + 1;
  while (next <= nb.nball && b.box(next) == b.box(k)) ++next;
  if (next > nb.nball) return 0.0f;  // above the top level
  const float e1 = exc(c, sigma, next, nb);
  const float f = (g - b.box(k)) / (b.box(next) - b.box(k));
  // A zero rate has no logarithm, so the fall to it is linear: e0 = 0.01 at f = 0.25 gives 0.0075.
  if (e1 <= 0.0f) return e0 * (1.0f - f);
  return std::exp(std::log(e0) + f * (std::log(e1) - std::log(e0)));
}

// Needs a row in t.rows for each site, in the order of sites. The value loops mirror the name
// loops: two return periods and one level give 4 gm columns, then 2 pairs of rate and rp.
void add_map_columns(MapTable& t, const std::vector<SiteResult>& sites,
                     const std::vector<float>& return_periods, const std::vector<float>& levels,
                     const RunModel& r) {
  for (const char* side : {"", "_sigma"}) {
    for (const float rp : return_periods) t.value_names.push_back("gm_rp" + number(rp) + side);
  }
  for (const char* side : {"", "_sigma"}) {
    for (const float g : levels) {
      t.value_names.push_back("rate_g" + number(g) + side);
      t.value_names.push_back("rp_g" + number(g) + side);
    }
  }
  for (std::size_t i = 0; i < sites.size(); ++i) {
    const SiteCurve& c = sites[i].curve;
    std::vector<float>& v = t.rows[i].values;
    for (const bool sigma : {false, true}) {
      for (const float rp : return_periods) {
        float x = 0.0f;  // no events: the report's levels are 0
        if (c.events) {
          const float te = exposure_of(rp, r.exptim, r.extprb);
          if (sigma) {
            LININT(c.occv.col(), r.nbox.nball, te, x, r.boxlev, r.extprb);
          } else {
            LININT(c.occq.col(), r.nbox.nbscl, te, x, r.boxlev, r.extprb);
          }
        }
        v.push_back(x);
      }
    }
    for (const bool sigma : {false, true}) {
      for (const float g : levels) {
        const float rate = rate_at(c, sigma, g, r.boxlev, r.nbox);
        v.push_back(rate);
        // A NaN rate fails the comparison too, so both an unknown and a zero rate give NaN, not
        // infinity.
        v.push_back(rate > 0.0f ? 1.0f / rate : kNone);
      }
    }
  }
}

std::vector<float> positive_numbers(std::string_view option, std::string_view text) {
  std::vector<float> values;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    float v = 0.0f;
    const auto r = std::from_chars(item.data(), item.data() + item.size(), v);
    // The whole item must be consumed, so a blank, a trailing comma or "0.1x" is refused.
    if (item.empty() || r.ec != std::errc() || r.ptr != item.data() + item.size() ||
        !std::isfinite(v) || v <= 0.0f) {
      throw std::invalid_argument("option '" + std::string(option) +
                                  "' needs positive numbers separated by commas, not '" +
                                  std::string(item) + "'");
    }
    // Compares parsed values, not text: "0.1,0.10" counts as a repeat.
    if (std::find(values.begin(), values.end(), v) != values.end()) {
      throw std::invalid_argument("option '" + std::string(option) + "' has " + std::string(item) +
                                  " twice");
    }
    values.push_back(v);
    if (comma == std::string_view::npos) return values;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace hazbox::exporting
