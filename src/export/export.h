// Results as files that other tools open: hazard curves, maps and source shares as CSV and
// GeoJSON, written from the run's own values, and the same from the work files of earlier runs.
//
// File formats (read by hazbox-merge and tools/hazplot.py):
// - Every CSV starts with one metadata comment line, then a header row, then data rows:
//     # hazbox 1.0.0, title="TITLE", prob=0.9, sigma=0.6, scale=1, deck="PATH",
//     atname="NAME", units="UNITS", rp_50yr=474.56094, ..., longitude=east-positive
//   (atname: the attenuation table's name; units: --units, "table units" by default; rp_Tyr:
//   the return period T / (-ln prob) of each exposure time, in years; longitude=west-positive
//   when the run says the deck's longitudes count west: the CSVs keep them as the deck has
//   them, and no quoted text follows that field). The title and the deck name are in double
//   quotes (a quote inside doubled; control bytes and the backslash as \xNN, so that the line
//   stays one line). Numbers are the shortest decimal that reads back as the same
//   single-precision value.
// - curves.csv: block,source,name,site,lon,lat, then exc_G for every box level G from the
//   fifth on (yearly rate of ground motion at or above G, zero variability), then
//   exc_sigma_G (the same with variability sigma). G has 4 decimals (more when two levels
//   would share a name). One row per report block and reported site; a block is the report
//   after a source whose iprint is 0 or more, numbered from 1; site is the run's site number
//   (the record of aux file 03).
// - map.csv: site,lon,lat,gm_Tyr for every exposure time T (extreme-value level, zero
//   variability), then gm_Tyr_sigma; the sites of the last block. map.geojson: the same as a
//   FeatureCollection of Points [lon, lat] with these properties (longitudes east-positive:
//   negated for a west-positive deck). With all_blocks also
//   map_blockN.csv and map_blockN.geojson for each block N.
// - sources.csv: site,lon,lat,source,name, then for each T gm_Tyr,rate_Tyr,share_Tyr and for
//   each T gm_Tyr_sigma,rate_Tyr_sigma,share_Tyr_sigma: the final hazard's extreme-value level
//   (after the last source), the source's share of the site's yearly rate of exceeding it, and
//   its own rate (the share times the site's rate there, -ln(prob) / T). A source's part is the
//   change of the site's bins across it (smoothed sources with their smoothed values); its
//   share at a level between two box levels is interpolated linearly between its shares at
//   those two, so the shares of a site add up to 1. Source 0, "previous runs", stands for what
//   aux file 03 carried in. Rate and share are empty where the level is 0 (not reached).
// - The map files' metadata line ends with block=N, the block they show (0: none), and has the
//   frame of the grid's cells before the longitude convention: rot=r11 r12 ... r33 (geographic unit
//   vector to new frame, row by row), xul, yul (new longitude and latitude of row 1, column 1 of
//   the bordered grid), dlon and delta (column and row steps), in radians. An exposure time given
//   twice in the deck is Tyr_2 the second time.
// - With return_periods, the maps also hold gm_rpR for each R (the extreme-value level at
//   t = R x (-ln prob), by the report's interpolation; an exposure time's own T where R is its
//   return period), then gm_rpR_sigma; with levels, rate_gG and rp_gG for each ground motion G
//   (the yearly rate at or above G, interpolated between the box levels as the levels are, and
//   its inverse; rp empty where the rate is 0, both empty below box level 1), then the same
//   with _sigma. GeoJSON writes an empty value as null.
// - source_curves.csv: site,lon,lat,source,name, then exc_G and exc_sigma_G as in curves.csv:
//   each part's own yearly rates (the parts of sources.csv) at the final hazard's sites; the
//   parts of a site add up to its final curve.
// - deagg.csv (deagg): site,lon,lat,source,name,level,mag,mag_lo,mag_hi,bin,dist_lo,dist_hi,
//   events, then eps_lo_Tyr,eps_hi_Tyr for each T (the epsilon band of the bin at the final
//   level with variability), then rate_Tyr,share_Tyr for each T and the same with _sigma: each
//   source's part of the site's bins by level and bin, the distance band of the bin at the
//   level's magnitude (dist_hi empty for bin 1). The metadata line adds approximate="..."
//   before the longitude convention. deagg_summary.csv: site,lon,lat, then for each T and
//   side mean_mag_Tyr,mean_dist_Tyr,mode_mag_Tyr,mode_dist_Tyr (distances: band middles).
// - sources.geojson: a Feature per source, in deck order: an area source's quadrilaterals as a
//   MultiPolygon, a fault source's faults as a MultiLineString, in longitude and latitude;
//   properties source (from 1), name and kind ("area", "smoothed area" or "fault").
// - hazard.nc and cells.geojson (netcdf, cells): the last block on the turned grid; gis.h.
// - report.html: the maps, curves and shares of the run in one page that any browser opens
//   offline (report_page.h), with each site's block of the report.
// - hazbox-export: aux02.csv (block,record,lon,lat,gm_Tyr...,gm_Tyr_sigma...; record counts
//   within its block; the metadata line holds the run record and the longitude convention),
//   aux02.geojson, and aux03.csv (site,bin_1..bin_55).
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "level_pass.h"
#include "results.h"

namespace hazbox {

namespace exporting {
struct Block;
class Deagg;
class GisExport;
}  // namespace exporting

struct ExportOptions {
  std::string dir;          // made by prepare_export_dir before the run
  bool all_blocks = false;  // also one map per report block
  bool netcdf = false;      // also hazard.nc, the raster of the turned grid
  bool cells = false;       // also cells.geojson, each grid site's cell as a polygon
  // The deck's longitudes count west: the GIS files (GeoJSON, netCDF) hold them negated.
  bool west_positive = false;
  // The maps' extra columns: the level of each return period (years), and the yearly rate and
  // return period of each ground motion; units names the ground motions.
  std::vector<float> return_periods;
  std::vector<float> levels;
  std::string units = "table units";
  // report.html: the run's warnings as they are given (none when null), its map's breaks.
  const std::vector<std::string>* warnings = nullptr;
  std::vector<float> map_breaks;
  // deagg.csv and deagg_summary.csv: the run's site numbers of the sites to disaggregate.
  std::vector<std::int32_t> deagg;
};

// Writes a run's export files as the run goes, under temporary names (NAME.tmp in the
// folder), which commit() gives their names once aux file 03 has been renamed. A run that
// stops early, or fails to write any of its files, leaves the folder's files as they were.
class Exporter : public ResultSink {
 public:
  explicit Exporter(ExportOptions options);
  ~Exporter() override;
  void run_start(const RunModel& model, const RunFiles& files, const Bins& bins) override;
  void source_done(const Source& src, const Bins& bins) override;
  void block_reported(std::vector<SiteResult> sites) override;
  void run_end(const Bins& bins) override;
  void commit() override;
  // What the site loop fills for the sites of options.deagg; null when there are none.
  LevelPass* level_pass();

 private:
  std::string file(const std::string& name) const;
  void write_maps(const exporting::Block& b, const std::string& stem);
  void write_page();
  void block_done();  // the maps of the block just reported, with all_blocks
  struct State;
  ExportOptions options_;
  std::unique_ptr<State> state_;
  std::unique_ptr<exporting::GisExport> gis_;  // hazard.nc and cells.geojson, when asked
  std::unique_ptr<exporting::Deagg> deagg_;    // the sites of options.deagg
  std::clock_t cpu0_;                          // the run's start, for the times report.html gives
  std::chrono::steady_clock::time_point wall0_;
};

// Makes the export folder when it is missing and tries a file in it, so that a folder that
// cannot be written fails the run before it starts: FileError naming the folder.
void prepare_export_dir(const std::string& dir);

// The names a run with `options` writes (hazard.nc and cells.geojson when asked), except the
// per-block maps (map_blockN.csv and .geojson), with their temporary names after them.
std::vector<std::string> export_files(const ExportOptions& options);

// hazbox-export: aux file 02 to DIR/aux02.csv and DIR/aux02.geojson (returning its count of
// site records; west_positive: the run's longitudes count west, the GeoJSON gets them negated),
// aux file 03 to DIR/aux03.csv. FileError, naming the file and the record, for a file that is
// not a work file of that kind.
std::int32_t export_aux02(const std::string& path, const std::string& dir,
                          bool west_positive = false);
void export_aux03(const std::string& path, const std::string& dir);

}  // namespace hazbox
