/*
 * Turns sources into outlines written as GeoJSON, and writes the exceedance curves of each source
 * at each site as CSV. source_shape converts points from km in the new frame to longitude and
 * latitude, giving open lines for a fault and closed rings for an area. write_source_shapes then
 * picks the geometry type from the kind that source_shape set. write_source_curves works apart
 * from these: for each site and source it fetches the bins, builds a curve from them and prints
 * one row.
 */
#include <algorithm>
#include <cmath>

#include "extras.h"
#include "intrinsics.h"
#include "quoting.h"

namespace hazbox::exporting {

namespace {

// A new-frame point in km to longitude and latitude, by BACKW's arithmetic.
std::pair<float, float> geographic(const Roteqr& roteqr, float x, float y) {
  // Arc length over radius gives an angle in radians, so 637.8 km becomes 0.1.
  const float nx = x / kEarthRadius, ny = y / kEarthRadius;
  float lon = 0.0f, lat = 0.0f;
  back_to_geographic(roteqr, std::sin(nx), std::cos(nx), std::sin(ny), std::cos(ny), lon, lat);
  return {lon, lat};
}

// A closed ring, counter-clockwise in lon and lat as GeoJSON has its outer rings.
void close_ring(std::vector<std::pair<float, float>>& ring) {
  // The shoelace sum is positive for a counter-clockwise ring: (0,0), (1,0), (1,1), (0,1) gives 0
  // + 1 + 1 + 0 = 2. It is taken in double because large products nearly cancel for a small
  // quadrilateral far from the origin.
  double twice_area = 0.0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const auto& [x0, y0] = ring[i];
    const auto& [x1, y1] = ring[(i + 1) % ring.size()];
    twice_area += double{x0} * y1 - double{x1} * y0;
  }
  // Reversal leaves the first point in place, and the closing copy is added only afterwards. The
  // ring must hold at least one point.
  if (twice_area < 0.0) std::reverse(ring.begin() + 1, ring.end());
  ring.push_back(ring.front());
}

}  // namespace

SourceShape source_shape(const Source& src, std::int32_t number, const Roteqr& roteqr) {
  SourceShape s{number, without_trailing_blanks(src.header.aname), "area", {}};
  // Fault traces stay open and keep their stored direction; only area rings go through close_ring.
  if (src.ifault == 1) {
    s.kind = "fault";
    const Faults& f = src.faults;
    for (std::int32_t k = 1; k <= f.nflt; ++k) {
      auto& trace = s.parts.emplace_back();
      for (std::int32_t j = 1; j <= f.npt(k); ++j)
        trace.push_back(geographic(roteqr, f.fx(j, k), f.fy(j, k)));
    }
    return s;
  }
  if (src.header.icode == 98) s.kind = "smoothed area";
  const Quads& q = src.quads;
  for (std::int32_t i = 1; i <= src.area.nquad; ++i) {
    if (src.area.across(i)) continue;  // no quadrilateral between two parts
    auto& ring = s.parts.emplace_back();
    // The second pair is taken in reverse order so that the edges do not cross.
    ring.push_back(geographic(roteqr, q.xq(1, i), q.yq(1, i)));
    ring.push_back(geographic(roteqr, q.xq(2, i), q.yq(2, i)));
    ring.push_back(geographic(roteqr, q.xq(2, i + 1), q.yq(2, i + 1)));
    ring.push_back(geographic(roteqr, q.xq(1, i + 1), q.yq(1, i + 1)));
    close_ring(ring);
  }
  return s;
}

void write_source_shapes(std::ostream& out, const std::vector<SourceShape>& shapes,
                         bool west_positive) {
  // GeoJSON longitude grows eastward, so with west_positive a stored 120.5 is written as -120.5.
  const float flip = west_positive ? -1.0f : 1.0f;
  out << "{\"type\": \"FeatureCollection\", \"features\": [";
  // The separator goes before each feature and gains its comma after the first, since JSON allows
  // no trailing comma. An empty list still gives a complete collection.
  const char* sep = "\n";
  for (const SourceShape& s : shapes) {
    const bool fault = s.kind == "fault";
    out << sep << "{\"type\": \"Feature\", \"geometry\": {\"type\": \""
        << (fault ? "MultiLineString" : "MultiPolygon") << "\", \"coordinates\": [";
    for (std::size_t p = 0; p < s.parts.size(); ++p) {
      // A polygon is a list of rings, so its points sit one bracket deeper than those of a line.
      // Each ring here is a polygon of its own, without holes.
      out << (p == 0 ? "" : ", ") << (fault ? "[" : "[[");
      for (std::size_t i = 0; i < s.parts[p].size(); ++i) {
        out << (i == 0 ? "" : ", ") << '[' << number(flip * s.parts[p][i].first) << ", "
            << number(s.parts[p][i].second) << ']';
      }
      out << (fault ? "]" : "]]");
    }
    // The name is free text and must be escaped; kind is one of source_shape's fixed words and
    // needs no escaping.
    out << "]}, \"properties\": {\"source\": " << s.source << ", \"name\": " << json_quoted(s.name)
        << ", \"kind\": \"" << s.kind << "\"}}";
    sep = ",\n";
  }
  out << "\n]}\n";
}

void write_source_curves(std::ostream& out, const Collected& c, Contributions& parts,
                         const std::vector<SiteResult>& totals, const RunModel& m) {
  out << metadata(c.meta) << '\n' << "site,lon,lat,source,name";
  // All levels without variability come first, then all with it, the order in which the two loops
  // at the end of each row write them.
  for (const char* side : {"exc_", "exc_sigma_"}) {
    for (const std::string& g : c.level_names) out << ',' << side << g;
  }
  out << '\n';
  SpreadShares shares;
  SiteCurve part;
  Ebox ebox{"ebox"};
  const std::int32_t nbscl = m.nbox.nbscl;
  for (const SiteResult& site : totals) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
      // site_bins must come first: site_curve reads the bins it puts in ebox. Both work objects
      // are reused, so a row has to be written before the next source is fetched.
      parts.site_bins(i, site.isite, ebox);
      site_curve(ebox, m.scale.sigma, m, shares, part);
      out << site.isite << ',' << number(site.lon) << ',' << number(site.lat) << ','
          << parts.source(i) << ',' << csv_field(parts.name(i));
      // excq is read only up to nbscl. Higher levels are written as 0, which keeps the row as long
      // as the header.
      for (const std::int32_t k : c.levels) out << ',' << number(k <= nbscl ? part.excq(k) : 0.0f);
      for (const std::int32_t k : c.levels) out << ',' << number(part.excv(k));
      out << '\n';
    }
  }
}

}  // namespace hazbox::exporting
