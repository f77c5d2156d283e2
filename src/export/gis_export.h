// hazard.nc and cells.geojson of a run: the last report block's sites as the report gives them,
// written at the normal end beside the other export files.
#pragma once

#include <memory>
#include <optional>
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

class GisExport : public ResultSink {
 public:
  explicit GisExport(GisOptions options) : options_(std::move(options)) {}
  void run_start(const RunSetup& setup, const Bins& bins) override;
  void source_done(const SourceHeader& header, const Bins& bins) override;
  void site_reported(std::int32_t isite, float lon, float lat, const OutWork& w) override;
  void run_end(const Bins& bins) override;
  void commit() override;

 private:
  GisOptions options_;
  std::optional<RunSetup> setup_;
  GisInput in_;
  std::vector<std::int32_t> levels_;  // box levels of the curves
  std::vector<std::unique_ptr<NewFile>> files_;
};

}  // namespace hazbox::exporting
