// hazard.nc and cells.geojson of a run: the last report block's sites as the report gives them,
// written at the normal end beside the other export files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gis.h"
#include "new_file.h"
#include "results.h"

namespace hazbox::exporting {

struct GisOptions {
  std::string dir;
  bool netcdf = false, cells = false, west_positive = false;
};

// Fed by the exporter, which hands on what it sees of the run.
class GisExport {
 public:
  explicit GisExport(GisOptions options) : options_(std::move(options)) {}
  // The model lives until run_end.
  void run_start(const RunModel& model, const RunFiles& files);
  void source_done(const SourceHeader& header);
  void block_reported(const std::vector<SiteResult>& sites);
  void run_end();
  void commit();

 private:
  GisOptions options_;
  const RunModel* model_ = nullptr;
  GisInput in_;
  std::vector<std::int32_t> levels_;  // box levels of the curves
  std::vector<std::unique_ptr<NewFile>> files_;
};

}  // namespace hazbox::exporting
