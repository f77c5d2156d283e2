// The hazard on its own grid for GIS tools: the window's grid is regular in the deck's turned
// frame, which is a rotated-pole grid, so the maps and curves are written as a raster of that
// grid (hazard.nc, netCDF classic with the CF grid mapping rotated_latitude_longitude) and each
// grid site's cell as a polygon (cells.geojson). Both take plain data, so that a run and
// hazbox-merge write them alike.
//
// Longitudes: the deck may count them either way. Without west_positive they are taken as
// east-positive; with it every longitude the GIS files hold is the deck's negated, and the
// turned frame of the file is the deck's with its new latitude negated (a mirror image of the
// earth turns the deck's frame into an improper rotation; negating one axis makes it proper
// again, and is the frame an east-positive twin of the deck gets).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "deck.h"
#include "frame.h"

namespace hazbox::exporting {

// The grid sites of a window as a raster, rows and columns in ascending rotated latitude and
// longitude (degrees), with the new coordinates the run computed for them.
struct GisGrid {
  std::vector<double> rlat, rlon;  // degrees, ascending
  std::vector<float> y, x;         // the deck's new latitude and longitude, radians
  std::vector<std::int32_t> site;  // rlat.size() x rlon.size(), rlat slowest; 0: none
  std::vector<float> lat, lon;     // the same cells' sites as BACKW gives them, degrees
  double delta = 0;                // grid increment, radians
  std::size_t cells() const { return rlat.size() * rlon.size(); }
};
// The reported grid sites of the window of `g` (sines and cosines filled from its window).
GisGrid gis_grid(const Grid& g, const Roteqr& roteqr, const Sincos& sincos, bool west_positive);

// The CF rotated pole of the turned frame, degrees.
struct RotatedPole {
  double grid_north_pole_latitude = 0, grid_north_pole_longitude = 0;
  double north_pole_grid_longitude = 0;
};
RotatedPole rotated_pole(const Roteqr& roteqr, bool west_positive);

// A new-frame point of the deck back to geographic degrees, in double precision.
void new_to_geographic(const Roteqr& roteqr, double x, double y, double& lon, double& lat);

// One reported site of the last report block.
struct GisSite {
  std::int32_t isite = 0;
  float lon = 0, lat = 0;        // as reported, the deck's convention
  std::vector<float> gm;         // the map columns: gm_Tyr for each T, then gm_Tyr_sigma
  std::vector<float> exc, vexc;  // exceedance rates at each curve level, zero and sigma
};

struct GisInput {
  std::string title, deck, deck_sha256, atname;
  float prob = 0, sigma = 0, scale = 0;
  std::vector<std::int32_t> iexp;     // exposure times, years
  std::vector<std::string> gm_names;  // of the map columns
  std::vector<float> levels;          // ground motion of each curve level
  const Roteqr* roteqr = nullptr;
  GisGrid grid;
  std::int32_t nsite = 0;                 // sites numbered above this are line sites
  std::vector<float> line_lon, line_lat;  // the line sites, nsite + 1 on, the deck's degrees
  std::vector<GisSite> sites;
  std::int32_t block = 0;  // the report block the values are of, 0: none
  bool west_positive = false;
};

// "east-positive" or "west-positive": the longitude convention a file states.
std::string longitude_convention(bool west_positive);

// DIR/hazard.nc's bytes.
std::string netcdf_file(const GisInput& in);
// DIR/cells.geojson: a FeatureCollection of the grid sites' cells, the site and its map
// values as properties.
void write_cells(std::ostream& out, const GisInput& in);

}  // namespace hazbox::exporting
