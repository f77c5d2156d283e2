#include <algorithm>
#include <map>
#include <utility>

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

using Point = std::pair<float, float>;  // lon, lat
using Ring = std::vector<Point>;

std::string text(const Point& p) { return "[" + number(p.first) + ", " + number(p.second) + "]"; }

std::string ring_text(const Ring& r) {
  std::string t = "[";
  for (std::size_t k = 0; k < r.size(); ++k) t += (k == 0 ? "" : ", ") + text(r[k]);
  return t + "]";
}

// Where the edge a-b meets the meridian 180 (longitudes unwrapped to 0..360), taken from the
// edge's endpoints in one order whichever way the ring runs, so that both cells of an edge
// cut it at the same point.
float cut_latitude(Point a, Point b) {
  if (b < a) std::swap(a, b);
  const double t = (180.0 - a.first) / (double{b.first} - a.first);
  return static_cast<float>(a.second + t * (double{b.second} - a.second));
}

// The side of a closed ring (longitudes unwrapped to 0..360) at or below 180, or with `west`
// the side at or above it, written back as -180 and beyond: the cut points lie on the meridian.
Ring clip(const Ring& r, bool west) {
  const auto in = [&](const Point& p) { return west ? p.first >= 180.0f : p.first <= 180.0f; };
  Ring out;
  for (std::size_t k = 0; k + 1 < r.size(); ++k) {
    const Point& a = r[k];
    const Point& b = r[k + 1];
    if (in(a)) out.push_back(a);
    if (in(a) != in(b) && a.first != 180.0f && b.first != 180.0f)
      out.push_back({180.0f, cut_latitude(a, b)});
  }
  for (Point& p : out) {
    if (west) p.first -= 360.0f;
  }
  if (!out.empty()) out.push_back(out.front());
  return out;
}

// A cell as GeoJSON geometry: a Polygon, or, where it crosses the antimeridian, a MultiPolygon
// of its two sides, so that no part of it spans the globe.
std::string geometry(const Ring& r) {
  float lo = r.front().first, hi = lo;
  for (const Point& p : r) {
    lo = std::min(lo, p.first);
    hi = std::max(hi, p.first);
  }
  if (hi - lo <= 180.0f) return "{\"type\": \"Polygon\", \"coordinates\": [" + ring_text(r) + "]}";
  Ring unwrapped = r;
  for (Point& p : unwrapped) {
    if (p.first < 0.0f) p.first += 360.0f;
  }
  const Ring east = clip(unwrapped, false), west = clip(unwrapped, true);
  // A side that only touches the meridian is no polygon.
  if (east.size() < 4 || west.size() < 4) {
    return "{\"type\": \"Polygon\", \"coordinates\": [" + ring_text(east.size() < 4 ? west : east) +
           "]}";
  }
  return "{\"type\": \"MultiPolygon\", \"coordinates\": [[" + ring_text(east) + "], [" +
         ring_text(west) + "]]}";
}

}  // namespace

void write_cells(std::ostream& out, const GisInput& in) {
  const GisGrid& g = in.grid;
  std::map<std::int32_t, const GisSite*> by_site;
  for (const GisSite& s : in.sites) by_site[s.isite] = &s;
  // Each corner computed once, so that neighbouring cells share their edges exactly.
  const std::vector<double> ex = edges(g.x, g.delta, 1.0);
  const std::vector<double> ey = edges(g.y, g.delta, in.west_positive ? -1.0 : 1.0);
  std::vector<Point> corner;
  for (const double y : ey) {
    for (const double x : ex) {
      double lon = 0, lat = 0;
      new_to_geographic(*in.roteqr, x, y, lon, lat);
      if (in.west_positive) lon = -lon;
      corner.emplace_back(static_cast<float>(lon), static_cast<float>(lat));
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
      Ring r;
      for (const std::size_t k : ring) r.push_back(corner[k]);
      out << sep << "{\"type\": \"Feature\", \"geometry\": " << geometry(r)
          << ", \"properties\": {\"site\": " << site.isite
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
