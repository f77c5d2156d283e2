#include "collect.h"

namespace hazbox::exporting {

void write_curves_header(std::ostream& out, const Collected& c) {
  out << metadata(c.meta) << '\n' << "block,source,name,site,lon,lat";
  for (const char* side : {"exc_", "exc_sigma_"}) {
    for (const std::string& g : c.level_names) out << ',' << side << g;
  }
  out << '\n';
}

void write_curve_row(std::ostream& out, const Block& b, std::int32_t isite, float lon, float lat,
                     const std::vector<float>& exc) {
  out << b.number << ',' << b.source << ',' << csv_field(b.name) << ',' << isite << ','
      << number(lon) << ',' << number(lat);
  for (const float v : exc) out << ',' << number(v);
  out << '\n';
}

MapTable block_map(const Collected& c, const Block& block) {
  MapTable t;
  Fields meta = c.meta;
  meta.emplace_back("block", std::to_string(block.number));
  t.meta = metadata(meta);
  t.key_names = {"site"};
  t.value_names = exposure_names(c.iexp, "gm_");
  for (const BlockSite& s : block.sites) t.rows.push_back({{s.isite}, s.lon, s.lat, s.gm});
  return t;
}

}  // namespace hazbox::exporting
