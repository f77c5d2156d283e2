/*
 * Turns block results into curves.csv text, map tables and the page's block values. Header and
 * rows are written by separate functions and agree only by order: the columns without variability
 * for the curve levels, then those with it, so level_names must run parallel to levels.
 * block_map() keeps the same two-sided order over exposure times, and page_block() flattens its
 * rows.
 */
#include <utility>

#include "collect.h"

namespace hazbox::exporting {

void write_curves_header(std::ostream& out, const Collected& c) {
  out << metadata(c.meta) << '\n' << "block,source,name,site,lon,lat";
  for (const char* side : {"exc_", "exc_sigma_"}) {
    for (const std::string& g : c.level_names) out << ',' << side << g;
  }
  out << '\n';
}

// With levels 5, 6, 7 and nbscl 6 this appends excq(5), excq(6), 0, then excv(5) to excv(7): two
// values per level whatever nbscl is, so rows keep the header's width.
void add_curve(const Collected& c, const SiteCurve& curve, std::int32_t nbscl,
               std::vector<float>& out) {
  // Above nbscl the report's zero-variability columns are 0: no bin lies there.
  for (const std::int32_t k : c.levels) out.push_back(k <= nbscl ? curve.excq(k) : 0.0f);
  for (const std::int32_t k : c.levels) out.push_back(curve.excv(k));
}

void write_curve_row(std::ostream& out, const Collected& c, const Block& b, const SiteResult& s,
                     std::int32_t nbscl) {
  out << b.number << ',' << b.source << ',' << csv_field(b.name) << ',' << s.isite << ','
      << number(s.lon) << ',' << number(s.lat);
  std::vector<float> exc;
  add_curve(c, s.curve, nbscl, exc);
  for (const float e : exc) out << ',' << number(e);
  out << '\n';
}

MapTable block_map(const Collected& c, const Block& block) {
  MapTable t;
  Fields meta = c.meta;
  meta.emplace_back("block", std::to_string(block.number));
  t.meta = metadata(meta);
  t.key_names = {"site"};
  t.value_names = exposure_names(c.iexp, "gm_");
  const auto nexp = static_cast<std::int32_t>(c.iexp.size());
  for (const SiteResult& s : block.sites) {
    std::vector<float> gm;
    for (std::int32_t j = 1; j <= nexp; ++j) gm.push_back(s.curve.gmq(j));
    for (std::int32_t j = 1; j <= nexp; ++j) gm.push_back(s.curve.gmv(j));
    t.rows.push_back({{s.isite}, s.lon, s.lat, std::move(gm)});
  }
  return t;
}

PageBlock page_block(const Collected& c, const Block& b) {
  PageBlock p{b.number, b.name, {}};
  // Rows lie end to end: with 2 exposure times a site takes 4 values, so row n (from 0) starts at
  // 4n.
  for (const MapRow& r : block_map(c, b).rows) {
    p.values.insert(p.values.end(), r.values.begin(), r.values.end());
  }
  return p;
}

}  // namespace hazbox::exporting
