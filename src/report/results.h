// The run's results as they are computed, for readers beyond the report (the export writers).
// The driver hands them over; nothing below the report knows it exists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report.h"
#include "sources.h"

namespace hazbox {

// What the results are measured against, fixed before the first source.
struct RunSetup {
  const Head& head;
  const Extprb& extprb;
  const Exptim& exptim;  // exposure times; iprint changes from source to source
  const Scale& scale;
  const Grid& grid;
  const Roteqr& roteqr;
  const Sincos& sincos;
  const Boxlev& boxlev;
  const Nbox& nbox;
  std::int32_t carried;       // site records read from aux file 03
  const std::string& deck;    // the deck's file name, as given
  const std::string& atname;  // the attenuation table's name
  const std::string& report;  // the report's
};

class ResultSink {
 public:
  virtual ~ResultSink() = default;
  // Before the first source; bins hold what aux file 03 carried in.
  virtual void run_start(const RunSetup& setup, const Bins& bins) = 0;
  // After a source's contribution and its smoothing, before its report.
  virtual void source_done(const Source& src, const Bins& bins) = 0;
  // After the report of the source last done: each site's result, in report order.
  virtual void block_reported(std::vector<SiteResult> sites) = 0;
  // After the end record, before aux file 03 is rewritten; bins are the final hazard.
  virtual void run_end(const Bins& bins) = 0;
  // After aux file 03 has been renamed: what run_end wrote takes its names.
  virtual void commit() = 0;
};

}  // namespace hazbox
