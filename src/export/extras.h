// What the exports hold beyond the report's own numbers: the maps' levels at any return period
// and rates at any ground motion, the metadata that names the table, units and frame, and the
// files of the sources (their shapes, and each one's own curve at every site).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "collect.h"
#include "results.h"
#include "tables.h"

namespace hazbox::exporting {

// The deck's fixed-width names (titles, source and table names) without their padding.
std::string without_trailing_blanks(std::string s);

// atname, units and the return period T / (-ln prob) of each exposure time (rp_50yr).
Fields result_fields(const std::string& atname, const std::string& units, const Exptim& exptim,
                     const Extprb& extprb);

// The map files' frame, from which a plot draws each grid site's cell: rot (geographic to new
// frame, row by row, nine numbers between blanks, unquoted: no quoted text follows the
// longitude convention), xul and yul (row 1, column 1 of the bordered grid) and the steps dlon and
// delta, all in radians. The same for every window of a region.
std::string frame_fields(const Grid& grid, const Roteqr& roteqr);

// The exposure time t = R x (-ln prob) of return period R; an exposure time of the deck
// itself where R is its T / (-ln prob), so that the level is the report's bit for bit.
float exposure_of(float r, const Exptim& exptim, const Extprb& extprb);

// The yearly rate of ground motion at or above g, interpolated between the box levels as the
// report interpolates its extreme-value levels (linear in the level against the logarithm of
// the rate; linear in the rate where the next level has none); at a box level the curve's own
// count. NaN below box level 1, where the counts do not say.
float rate_at(const SiteCurve& c, bool sigma, float g, const Boxlev& boxlev, const Nbox& nbox);

// Appends to a map of `sites` (one row each, in order) gm_rpR for each return period, then
// gm_rpR_sigma; then rate_gG and rp_gG for each ground motion, then the same with _sigma. A
// return period is empty (NaN) where the rate is 0. The levels and rates are worked out with
// the model's exposure times, probability and box levels.
void add_map_columns(MapTable& t, const std::vector<SiteResult>& sites,
                     const std::vector<float>& return_periods, const std::vector<float>& levels,
                     const RunModel& r);

// "475,975,2475": positive numbers, each once, in the order given; std::invalid_argument
// naming `option` and the item otherwise.
std::vector<float> positive_numbers(std::string_view option, std::string_view text);

// A source as drawn: its quadrilaterals (closed rings) or fault traces, in lon and lat.
struct SourceShape {
  std::int32_t source = 0;  // from 1 in deck order
  std::string name, kind;   // kind: "area", "smoothed area" or "fault"
  std::vector<std::vector<std::pair<float, float>>> parts;
};
SourceShape source_shape(const Source& src, std::int32_t number, const Roteqr& roteqr);
// sources.geojson: a Feature per source, a MultiPolygon of an area source's quadrilaterals or a
// MultiLineString of a fault source's faults, with source, name and kind; longitudes east-
// positive (negated for a deck whose longitudes count west).
void write_source_shapes(std::ostream& out, const std::vector<SourceShape>& shapes,
                         bool west_positive);

// source_curves.csv: per site of the final hazard and per part (source 0: previous runs), its
// own yearly rate at or above every curve level, without variability, then with it.
// totals: each reported site's result after the last source, in report order.
void write_source_curves(std::ostream& out, const Collected& c, Contributions& parts,
                         const std::vector<SiteResult>& totals, const RunModel& model);

}  // namespace hazbox::exporting
