#include <algorithm>
#include <cmath>
#include <numeric>

#include "gis.h"

namespace hazbox::exporting {

namespace {

constexpr double kDegrees = 180.0 / 3.14159265358979323846;

// Element (i, j) of the file's rotation: geographic (east-positive) unit vector to rotated one.
// For a west-positive deck, the deck's rotation after the longitude's sign flip (the geographic
// y axis negated) and before the new latitude's (the new z axis), which keeps it a rotation.
double frame(const Roteqr& r, bool west_positive, std::int32_t i, std::int32_t j) {
  const double v = r.rot(i, j);
  if (!west_positive) return v;
  return (j == 2 ? -v : v) * (i == 3 ? -1.0 : 1.0);
}

// Indices 0..n-1 in the order that makes `v` ascending.
template <class T>
std::vector<std::size_t> ascending(const std::vector<T>& v) {
  std::vector<std::size_t> order(v.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return v[a] < v[b]; });
  return order;
}

// The coordinates of a raster, evenly spaced from the first to the last. The run sums its rows
// and columns in single precision, which leaves their steps uneven in the last bits; GIS readers
// take a grid as regular only when its steps agree closely. The sites themselves stay where the
// run put them (lat and lon); where the even spacing would move a cell centre by more than a
// quarter of a step off its site (very small increments), the run's own coordinates are kept.
void evenly_spaced(std::vector<double>& v) {
  if (v.size() < 3) return;
  const double first = v.front(), step = (v.back() - first) / static_cast<double>(v.size() - 1);
  std::vector<double> even(v.size());
  for (std::size_t k = 0; k < v.size(); ++k) {
    even[k] = k + 1 == v.size() ? v.back() : first + step * static_cast<double>(k);
    if (std::fabs(even[k] - v[k]) > 0.25 * step) return;
  }
  v = even;
}

}  // namespace

std::string longitude_convention(bool west_positive) {
  return west_positive ? "west-positive" : "east-positive";
}

RotatedPole rotated_pole(const Roteqr& roteqr, bool west_positive) {
  const auto r = [&](std::int32_t i, std::int32_t j) { return frame(roteqr, west_positive, i, j); };
  // The rotation is Z(lambda_p) A(phi_p) Z(-lon_0): lon_0 to the meridian of the rotated pole,
  // the pole tilted onto the axis, then turned by north_pole_grid_longitude. The third row is
  // the rotated pole in geographic coordinates; lambda_p comes from what remains, which also
  // holds where the pole is a geographic pole and its longitude is any.
  RotatedPole p;
  const double sp = std::clamp(r(3, 3), -1.0, 1.0);
  const double cpole = std::sqrt(1.0 - sp * sp);
  p.grid_north_pole_latitude = std::asin(sp) * kDegrees;
  const double pole_lon = cpole > 1e-12 ? std::atan2(r(3, 2), r(3, 1)) : 0.0;
  p.grid_north_pole_longitude = pole_lon * kDegrees;
  const double lon0 = pole_lon - 3.14159265358979323846;
  // M = R Z(lon_0) A^T; only its first column is needed: Z(lambda_p) e1.
  const double z[3][3] = {
      {std::cos(lon0), -std::sin(lon0), 0}, {std::sin(lon0), std::cos(lon0), 0}, {0, 0, 1}};
  const double at[3][3] = {{sp, 0, -cpole}, {0, 1, 0}, {cpole, 0, sp}};
  double m[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    for (int k = 0; k < 3; ++k) {
      for (int l = 0; l < 3; ++l) m[i] += r(i + 1, k + 1) * z[k][l] * at[l][0];
    }
  }
  p.north_pole_grid_longitude = std::atan2(m[1], m[0]) * kDegrees;
  return p;
}

void new_to_geographic(const Roteqr& roteqr, double x, double y, double& lon, double& lat) {
  const double v[3] = {std::cos(y) * std::cos(x), std::cos(y) * std::sin(x), std::sin(y)};
  double w[3] = {0, 0, 0};
  for (std::int32_t i = 1; i <= 3; ++i) {
    for (std::int32_t k = 1; k <= 3; ++k) w[i - 1] += roteqr.rotinv(i, k) * v[k - 1];
  }
  lat = std::asin(std::clamp(w[2], -1.0, 1.0)) * kDegrees;
  lon = std::atan2(w[1], w[0]) * kDegrees;
}

GisGrid gis_grid(const Grid& g, const Roteqr& roteqr, const Sincos& sincos, bool west_positive) {
  GisGrid out;
  if (!g.has_grid()) return out;
  out.delta = g.delta;
  // The new coordinates summed from the window's first row and column, as the run's sine and
  // cosine tables are; reported sites lie inside the border.
  std::vector<float> y, x;
  std::vector<std::int32_t> rows, cols;
  float yi = g.yul - static_cast<float>(g.irow1 - 1) * g.delta;
  for (std::int32_t i = g.irow1; i <= g.irow2 - g.nbord; ++i, yi = yi - g.delta) {
    if (i < g.irow1 + g.nbord) continue;
    y.push_back(yi);
    rows.push_back(i);
  }
  float xj = g.xul - static_cast<float>(g.icol1 - 1) * g.dlon;
  for (std::int32_t j = g.icol1; j <= g.icol2 - g.nbord; ++j, xj = xj - g.dlon) {
    if (j < g.icol1 + g.nbord) continue;
    x.push_back(xj);
    cols.push_back(j);
  }
  const double ysign = west_positive ? -1.0 : 1.0;
  std::vector<double> rlat(y.size()), rlon(x.size());
  for (std::size_t i = 0; i < y.size(); ++i) rlat[i] = ysign * y[i] * kDegrees;
  for (std::size_t j = 0; j < x.size(); ++j) rlon[j] = x[j] * kDegrees;
  const std::vector<std::size_t> by_lat = ascending(rlat), by_lon = ascending(rlon);
  for (const std::size_t i : by_lat) {
    out.rlat.push_back(rlat[i]);
    out.y.push_back(y[i]);
  }
  for (const std::size_t j : by_lon) {
    out.rlon.push_back(rlon[j]);
    out.x.push_back(x[j]);
  }
  evenly_spaced(out.rlat);
  evenly_spaced(out.rlon);
  for (const std::size_t i : by_lat) {
    for (const std::size_t j : by_lon) {
      float lon = 0, lat = 0;
      BACKW(roteqr, sincos, cols[j], rows[i], lon, lat);
      out.site.push_back(g.site_number(rows[i], cols[j]));
      out.lon.push_back(lon);
      out.lat.push_back(lat);
    }
  }
  return out;
}

}  // namespace hazbox::exporting
