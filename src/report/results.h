// The run's results as they are computed, for readers beyond the report (the export writers).
// The driver hands them over; nothing below the report knows it exists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report.h"
#include "sources.h"

namespace hazbox {

// The run's facts besides its model: the files it was given and what aux file 03 carried in.
struct RunFiles {
  std::string deck;          // the deck's file name, as given
  std::string report;        // the report's
  std::int32_t carried = 0;  // site records read from aux file 03
};

class ResultSink {
 public:
  virtual ~ResultSink() = default;
  // Before the first source, with the run model the results are measured against (it lives
  // until commit) and the run's files; bins hold what aux file 03 carried in.
  virtual void run_start(const RunModel& model, const RunFiles& files, const Bins& bins) = 0;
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
