// Results as files that other tools open: hazard curves, maps and source shares as CSV and
// GeoJSON, written from the run's own values, and the same from the work files of earlier runs.
//
// File formats (read by hazbox-merge and tools/hazplot.py):
// - Every CSV starts with one metadata comment line, then a header row, then data rows:
//     # hazbox 1.0.0, title="TITLE", prob=0.9, sigma=0.6, scale=1, deck="PATH"
//   The title and the deck name are in double quotes (a quote inside doubled; control bytes
//   and the backslash as \xNN, so that the line stays one line). Numbers are the
//   shortest decimal that reads back as the same single-precision value.
// - curves.csv: block,source,name,site,lon,lat, then exc_G for every box level G from the
//   fifth on (yearly rate of ground motion at or above G, zero variability), then
//   exc_sigma_G (the same with variability sigma). G has 4 decimals (more when two levels
//   would share a name). One row per report block and reported site; a block is the report
//   after a source whose iprint is 0 or more, numbered from 1; site is the run's site number
//   (the record of aux file 03).
// - map.csv: site,lon,lat,gm_Tyr for every exposure time T (extreme-value level, zero
//   variability), then gm_Tyr_sigma; the sites of the last block. map.geojson: the same as a
//   FeatureCollection of Points [lon, lat] with these properties. With all_blocks also
//   map_blockN.csv and map_blockN.geojson for each block N.
// - sources.csv: site,lon,lat,source,name, then for each T gm_Tyr,rate_Tyr,share_Tyr and for
//   each T gm_Tyr_sigma,rate_Tyr_sigma,share_Tyr_sigma: the final hazard's extreme-value level
//   (after the last source), the source's share of the site's yearly rate of exceeding it, and
//   its own rate (the share times the site's rate there, -ln(prob) / T). A source's part is the
//   change of the site's bins across it (smoothed sources with their smoothed values); its
//   share at a level between two box levels is interpolated linearly between its shares at
//   those two, so the shares of a site add up to 1. Source 0, "previous runs", stands for what
//   aux file 03 carried in. Rate and share are empty where the level is 0 (not reached).
// - The map files' metadata line ends with block=N, the block they show (0: none). An exposure
//   time given twice in the deck is Tyr_2 the second time.
// - hazbox-export: aux02.csv (block,record,lon,lat,gm_Tyr...,gm_Tyr_sigma...; record counts
//   within its block; the metadata line holds the run record), aux02.geojson, and aux03.csv
//   (site,bin_1..bin_55).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "results.h"

namespace hazbox {

namespace exporting {
struct Block;
}

struct ExportOptions {
  std::string dir;          // made by prepare_export_dir before the run
  bool all_blocks = false;  // also one map per report block
};

// Writes a run's export files as the run goes, under temporary names (NAME.tmp in the
// folder), which commit() gives their names once aux file 03 has been renamed. A run that
// stops early, or fails to write any of its files, leaves the folder's files as they were.
class Exporter : public ResultSink {
 public:
  explicit Exporter(ExportOptions options);
  ~Exporter() override;
  void run_start(const RunModel& model, std::int32_t carried, const std::string& deck,
                 const Bins& bins) override;
  void source_done(const SourceHeader& header, const Bins& bins) override;
  void block_reported(std::vector<SiteResult> sites) override;
  void run_end(const Bins& bins) override;
  void commit() override;

 private:
  std::string file(const std::string& name) const;
  void write_maps(const exporting::Block& b, const std::string& stem);
  void block_done();  // the maps of the block just reported, with all_blocks
  struct State;
  ExportOptions options_;
  std::unique_ptr<State> state_;
};

// Makes the export folder when it is missing and tries a file in it, so that a folder that
// cannot be written fails the run before it starts: FileError naming the folder.
void prepare_export_dir(const std::string& dir);

// The names a run with `options` writes, except the per-block maps (map_blockN.csv and
// .geojson), with their temporary names after them.
std::vector<std::string> export_files(const ExportOptions& options);

// hazbox-export: aux file 02 to DIR/aux02.csv and DIR/aux02.geojson (returning its count of
// site records), aux file 03 to DIR/aux03.csv. FileError, naming the file and the record, for a
// file that is not a work file of that kind.
std::int32_t export_aux02(const std::string& path, const std::string& dir);
void export_aux03(const std::string& path, const std::string& dir);

}  // namespace hazbox
