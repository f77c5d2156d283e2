#include <map>

#include "gis.h"
#include "tables.h"

namespace hazbox::exporting {

namespace {

// The corners between neighbouring rows (or columns) at the midpoint of their new
// coordinates, and half an increment beyond the first and the last; `step` is +1 where the
// coordinates ascend, -1 where they descend.
std::vector<double> edges(const std::vector<float>& v, double delta, double step) {
  std::vector<double> e;
  if (v.empty()) return e;
  e.push_back(v.front() - step * delta / 2);
  for (std::size_t k = 1; k < v.size(); ++k) e.push_back((double{v[k - 1]} + v[k]) / 2);
  e.push_back(v.back() + step * delta / 2);
  return e;
}

}  // namespace

void write_cells(std::ostream& out, const GisInput& in) {
  const GisGrid& g = in.grid;
  std::map<std::int32_t, const GisSite*> by_site;
  for (const GisSite& s : in.sites) by_site[s.isite] = &s;
  // Each corner computed once, so that neighbouring cells share their edges exactly.
  const std::vector<double> ex = edges(g.x, g.delta, 1.0);
  const std::vector<double> ey = edges(g.y, g.delta, in.west_positive ? -1.0 : 1.0);
  std::vector<std::string> corner;
  for (const double y : ey) {
    for (const double x : ex) {
      double lon = 0, lat = 0;
      new_to_geographic(*in.roteqr, x, y, lon, lat);
      if (in.west_positive) lon = -lon;
      corner.push_back("[" + number(static_cast<float>(lon)) + ", " +
                       number(static_cast<float>(lat)) + "]");
    }
  }
  const float flip = in.west_positive ? -1.0f : 1.0f;
  const std::size_t nx = g.rlon.size(), cx = ex.size();
  out << "{\"type\": \"FeatureCollection\", \"features\": [";
  const char* sep = "\n";
  for (std::size_t i = 0; i < g.rlat.size(); ++i) {
    for (std::size_t j = 0; j < nx; ++j) {
      const auto s = by_site.find(g.site[i * nx + j]);
      if (s == by_site.end()) continue;
      const GisSite& site = *s->second;
      // Counter-clockwise on the earth: both axes ascend in the file's frame.
      const std::size_t ring[5] = {i * cx + j, i * cx + j + 1, (i + 1) * cx + j + 1,
                                   (i + 1) * cx + j, i * cx + j};
      out << sep << "{\"type\": \"Feature\", \"geometry\": {\"type\": \"Polygon\", "
          << "\"coordinates\": [[";
      for (std::size_t k = 0; k < 5; ++k) out << (k == 0 ? "" : ", ") << corner[ring[k]];
      out << "]]}, \"properties\": {\"site\": " << site.isite
          << ", \"lon\": " << number(flip * site.lon) << ", \"lat\": " << number(site.lat);
      for (std::size_t c = 0; c < in.gm_names.size(); ++c)
        out << ", \"" << in.gm_names[c] << "\": " << number(site.gm[c]);
      out << "}}";
      sep = ",\n";
    }
  }
  out << "\n]}\n";
}

}  // namespace hazbox::exporting
