// Results: the per-site report and the two work files.
#pragma once

#include <cstdint>
#include <string>

#include "deck.h"
#include "hazard.h"
#include "records.h"

namespace hazbox {

// Aux file 02 run record: the window as read, the line-site count, the exposure times, prob
// and sigma.
void write_aux02_run(RecordWriter& aux02, const Grid& grid, const Exptim& exptim,
                     const Extprb& extprb, const Scale& scale);

// Loads the counts of an earlier run from aux file 03 into eold, record r into site r, until
// the end of the file; returns the number of records. FileError for a record shorter than
// 55 reals or for more records than there is room for.
std::int32_t read_aux03(const std::string& path, Bins& bins);

// FileError when aux file 03 held more records than this run has sites.
void check_aux03_sites(const std::string& path, std::int32_t records, const Grid& grid);

// Rewrites aux file 03 with esite + eold of every site, through a temporary file next to it
// that is renamed over it, so the old file is never left half written.
void write_aux03(const std::string& path, const Grid& grid, const Bins& bins);

}  // namespace hazbox
