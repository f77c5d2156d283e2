/*
 * Lays out a run's ground motions and exceedance curves as a classic netCDF file held in a string.
 * A builder collects dimensions, attributes and variables in one dataset, which is encoded at the
 * end. Dimensions are defined first, because variables refer to them by index; the grid, the box
 * levels and the line sites are each written just when the run has them. Reported sites are found
 * by site number through a shared map, and places without a reported site hold fill values.
 */
#include <limits>
#include <map>

#include "gis.h"
#include "netcdf_classic.h"
#include "tables.h"

namespace hazbox::exporting {

namespace {

using netcdf::Attribute;
using netcdf::Dataset;
using netcdf::Variable;

// The format's default fill of a float, which every reader knows.
constexpr float kFill = 9.96920996838686905e+36f;
// The format's default fill of a 32-bit integer, one above the smallest value the type holds.
constexpr std::int32_t kIntFill = -2147483647;
constexpr double kEarthRadius = 6378000.0;  // metres: the program's 6378 km

Attribute att(std::string name, const std::string& value) {
  return {std::move(name), netcdf::text(value)};
}
Attribute att(std::string name, double value) {
  return {std::move(name), netcdf::doubles({value})};
}
// A deck's value as the decimal it was written as (0.9, not 0.89999998).
Attribute decimal(std::string name, float value) {
  return {std::move(name), netcdf::doubles({std::stod(number(value))})};
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// What a map column holds, in words: column c of gm_Tyr..., gm_Tyr_sigma...
std::string map_long_name(const GisInput& in, std::size_t c) {
  // The columns run through all exposure times without variability, then through them again with
  // it. With iexp 50 and 250, column 3 is past the first two, so it is a sigma column, and 3 % 2 =
  // 1 picks 250.
  const std::size_t nexp = in.iexp.size();
  const bool sigma = c >= nexp;
  return "ground motion not exceeded with probability " + number(in.prob) + " in " +
         std::to_string(in.iexp[c % nexp]) + " years, " +
         (sigma ? "attenuation variability sigma=" + number(in.sigma)
                : std::string("zero attenuation variability"));
}

std::string gm_units(const GisInput& in) {
  return "those of attenuation table " + trimmed(in.atname);
}

// Gathers the dataset piece by piece. It holds a reference to the input, and by_site points at
// sites inside that input, so the input must outlive it and its list of sites must not change
// meanwhile. by_site has to be filled before raster or line_sites runs, or their values would all
// be fill.
struct Builder {
  const GisInput& in;
  Dataset ds;
  std::map<std::int32_t, const GisSite*> by_site;

  // Returns the index under which variables name the dimension, which is its place in ds.dims; the
  // order of calls therefore fixes the order in the file. Length 0 must not be passed, as it would
  // mean the record dimension.
  std::size_t dim(const std::string& name, std::size_t length) {
    ds.dims.push_back({name, static_cast<std::uint32_t>(length)});
    return ds.dims.size() - 1;
  }

  void global() {
    // Assigns the whole list, so attributes put into ds.atts earlier would be lost. The file's own
    // longitudes are east positive whatever the deck uses, hence one attribute for the file's
    // convention and another for the deck's.
    ds.atts = {att("Conventions", "CF-1.8"),
               att("title", trimmed(in.title)),
               att("source", std::string("hazbox ") + HAZBOX_VERSION),
               att("hazbox_version", HAZBOX_VERSION),
               att("deck", in.deck),
               att("deck_sha256", in.deck_sha256),
               decimal("prob", in.prob),
               decimal("sigma", in.sigma),
               decimal("scale", in.scale),
               att("atname", trimmed(in.atname)),
               att("units", "ground motion in " + gm_units(in) + "; exceedance rates per year"),
               att("longitude", longitude_convention(false)),
               att("deck_longitude", longitude_convention(in.west_positive)),
               {"block", netcdf::ints({in.block})}};
  }

  void levels(std::size_t d) {
    // A variable with the name of its single dimension is that dimension's coordinate variable,
    // which is how readers find the ground motion that belongs to each index of the curves.
    ds.vars.push_back({"level",
                       {d},
                       {att("long_name", "box level of ground motion"), att("units", gm_units(in))},
                       netcdf::floats(in.levels)});
  }

  // Writes the grid's axes, its geographic coordinates, then the maps and, when there are levels,
  // the curves. The per-cell arrays run row by row with longitude fastest, matching the dimension
  // order {dlat, dlon}; g.site gives the site number of each cell in that same order.
  void raster(std::size_t dlat, std::size_t dlon, std::size_t dlev) {
    const GisGrid& g = in.grid;
    ds.vars.push_back({"rlat",
                       {dlat},
                       {att("standard_name", "grid_latitude"),
                        att("long_name", "latitude in the turned frame of the deck"),
                        att("units", "degrees"), att("axis", "Y")},
                       netcdf::doubles(g.rlat)});
    ds.vars.push_back({"rlon",
                       {dlon},
                       {att("standard_name", "grid_longitude"),
                        att("long_name", "longitude in the turned frame of the deck"),
                        att("units", "degrees"), att("axis", "X")},
                       netcdf::doubles(g.rlon)});
    const RotatedPole p = rotated_pole(*in.roteqr, in.west_positive);
    // A variable without dimensions is a scalar. Its value 0 carries nothing: the attributes
    // describe the turned frame, and the data variables point here by name through grid_mapping,
    // so the two names have to change together.
    ds.vars.push_back({"rotated_pole",
                       {},
                       {att("grid_mapping_name", "rotated_latitude_longitude"),
                        att("grid_north_pole_latitude", p.grid_north_pole_latitude),
                        att("grid_north_pole_longitude", p.grid_north_pole_longitude),
                        att("north_pole_grid_longitude", p.north_pole_grid_longitude),
                        att("earth_radius", kEarthRadius)},
                       netcdf::ints({0})});
    // Works on a copy because the input is const. The sign is turned for a west-positive deck so
    // that the values agree with the units degrees_east: 120 becomes -120.
    std::vector<float> lon = g.lon;
    if (in.west_positive) {
      for (float& v : lon) v = -v;
    }
    ds.vars.push_back({"lat",
                       {dlat, dlon},
                       {att("standard_name", "latitude"), att("units", "degrees_north")},
                       netcdf::floats(g.lat)});
    ds.vars.push_back({"lon",
                       {dlat, dlon},
                       {att("standard_name", "longitude"), att("units", "degrees_east")},
                       netcdf::floats(lon)});
    std::vector<std::int32_t> numbers(g.cells(), kIntFill);
    for (std::size_t c = 0; c < g.cells(); ++c) {
      // A cell whose site was not reported keeps the fill, even though the grid knows its number.
      if (by_site.count(g.site[c]) != 0) numbers[c] = g.site[c];
    }
    ds.vars.push_back({"site_number",
                       {dlat, dlon},
                       {att("long_name", "the run's site number"),
                        {"_FillValue", netcdf::ints({kIntFill})},
                        att("grid_mapping", "rotated_pole"),
                        att("coordinates", "lat lon")},
                       netcdf::ints(numbers)});
    for (std::size_t c = 0; c < in.gm_names.size(); ++c) {
      std::vector<float> v(g.cells(), kFill);
      for (std::size_t k = 0; k < g.cells(); ++k) {
        // gm must hold a value for each entry of gm_names, in the same order.
        if (const auto s = by_site.find(g.site[k]); s != by_site.end()) v[k] = s->second->gm[c];
      }
      ds.vars.push_back({in.gm_names[c],
                         {dlat, dlon},
                         {att("long_name", map_long_name(in, c)),
                          att("units", gm_units(in)),
                          {"_FillValue", netcdf::floats({kFill})},
                          att("grid_mapping", "rotated_pole"),
                          att("coordinates", "lat lon")},
                         netcdf::floats(std::move(v))});
    }
    // Without box levels there is no level dimension for the curves to use.
    if (dlev == kNone) return;
    for (const bool sigma : {false, true}) {
      const std::size_t n = in.levels.size();
      // Level varies slowest here, so a site's curve is scattered over the array: with 6 cells,
      // level index 2 of cell 4 goes to 2 * 6 + 4 = 16. The site's curve must have at least n
      // values.
      std::vector<float> v(n * g.cells(), kFill);
      for (std::size_t k = 0; k < g.cells(); ++k) {
        const auto s = by_site.find(g.site[k]);
        if (s == by_site.end()) continue;
        const std::vector<float>& e = sigma ? s->second->vexc : s->second->exc;
        for (std::size_t l = 0; l < n; ++l) v[l * g.cells() + k] = e[l];
      }
      ds.vars.push_back({sigma ? "exc_sigma" : "exc",
                         {dlev, dlat, dlon},
                         {att("long_name", curve_long_name(sigma)),
                          att("units", "year-1"),
                          {"_FillValue", netcdf::floats({kFill})},
                          att("grid_mapping", "rotated_pole"),
                          att("coordinates", "lat lon")},
                         netcdf::floats(std::move(v))});
    }
  }

  std::string curve_long_name(bool sigma) const {
    return std::string("yearly rate of ground motion at or above the box level, ") +
           (sigma ? "attenuation variability sigma=" + number(in.sigma)
                  : std::string("zero attenuation variability"));
  }

  // The line sites of the deck, whether reported or not (then their values are fill).
  void line_sites(std::size_t dsite, std::size_t dlev) {
    const std::size_t n = in.line_lon.size();
    std::vector<std::int32_t> numbers;
    std::vector<const GisSite*> line;
    for (std::size_t k = 0; k < n; ++k) {
      // Line sites are numbered after the grid sites: with nsite 600 the first is 601. The number
      // is both written out and used to look up the site's results.
      numbers.push_back(in.nsite + static_cast<std::int32_t>(k) + 1);
      const auto s = by_site.find(numbers.back());
      // A null pointer keeps the place of a site that was not reported, so that line stays in step
      // with numbers and with the coordinates.
      line.push_back(s == by_site.end() ? nullptr : s->second);
    }
    ds.vars.push_back({"site",
                       {dsite},
                       {att("long_name", "the run's site number of a line site")},
                       netcdf::ints(numbers)});
    std::vector<float> lon = in.line_lon;
    if (in.west_positive) {
      for (float& v : lon) v = -v;
    }
    ds.vars.push_back({"site_lon",
                       {dsite},
                       {att("standard_name", "longitude"), att("units", "degrees_east")},
                       netcdf::floats(std::move(lon))});
    ds.vars.push_back({"site_lat",
                       {dsite},
                       {att("standard_name", "latitude"), att("units", "degrees_north")},
                       netcdf::floats(in.line_lat)});
    for (std::size_t c = 0; c < in.gm_names.size(); ++c) {
      std::vector<float> v;
      for (const GisSite* s : line) v.push_back(s == nullptr ? kFill : s->gm[c]);
      // The prefix keeps these names apart from the grid's variables, as both may be in one file.
      ds.vars.push_back({"site_" + in.gm_names[c],
                         {dsite},
                         {att("long_name", map_long_name(in, c)),
                          att("units", gm_units(in)),
                          {"_FillValue", netcdf::floats({kFill})},
                          att("coordinates", "site_lon site_lat")},
                         netcdf::floats(std::move(v))});
    }
    if (dlev == kNone) return;
    // Here the site varies slowest and the level fastest, the reverse of the grid's curves, so
    // each curve is appended whole.
    for (const bool sigma : {false, true}) {
      std::vector<float> v;
      for (const GisSite* s : line) {
        if (s == nullptr) {
          // The gap must be as long as a curve, or the values of all later sites would shift.
          v.insert(v.end(), in.levels.size(), kFill);
          continue;
        }
        const std::vector<float>& e = sigma ? s->vexc : s->exc;
        v.insert(v.end(), e.begin(), e.end());
      }
      ds.vars.push_back({sigma ? "site_exc_sigma" : "site_exc",
                         {dsite, dlev},
                         {att("long_name", curve_long_name(sigma)),
                          att("units", "year-1"),
                          {"_FillValue", netcdf::floats({kFill})},
                          att("coordinates", "site_lon site_lat")},
                         netcdf::floats(std::move(v))});
    }
  }

  // Marks a dimension that was not defined. Zero would not do, as it is the index of the first
  // dimension.
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
};

}  // namespace

// Returns the encoded bytes of the file. Should two sites share a number, the later one in
// in.sites is the one used.
std::string netcdf_file(const GisInput& in) {
  Builder b{in, {}, {}};
  for (const GisSite& s : in.sites) b.by_site[s.isite] = &s;
  const std::size_t lines = in.line_lon.size();
  b.global();
  // A dimension of length 0 is the format's record dimension: what is empty is left out.
  const bool raster = in.grid.cells() > 0;
  // All dimensions are defined before the first variable that names them. Their indices depend on
  // what is present: with a grid and curves, level is 2; without a grid it is 0.
  const std::size_t dlat = raster ? b.dim("rlat", in.grid.rlat.size()) : Builder::kNone;
  const std::size_t dlon = raster ? b.dim("rlon", in.grid.rlon.size()) : Builder::kNone;
  const bool curves = !in.levels.empty();
  const std::size_t dlev = curves ? b.dim("level", in.levels.size()) : Builder::kNone;
  const std::size_t dsite = lines > 0 ? b.dim("site", lines) : Builder::kNone;
  if (curves) b.levels(dlev);
  if (raster) b.raster(dlat, dlon, dlev);
  if (lines > 0) b.line_sites(dsite, dlev);
  return netcdf::encode(b.ds);
}

}  // namespace hazbox::exporting
