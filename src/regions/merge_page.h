// report.html of a merged region.
#pragma once

#include <filesystem>

#include "regions.h"
#include "report_page.h"

namespace hazbox::regions {

struct RegionPage {
  const Manifest& m;
  const std::filesystem::path& out;     // the split's folder, with a folder for each window
  const std::filesystem::path& merged;  // where the merged files were written
  double merge_wall;                    // seconds the merge took so far
};
// The page of the merged files: the sites of map.csv, their curves of its block, their source
// shares; the run summary and sources from the split deck, the windows' warnings and times.
// The files hold no shortest fault distance and no source curves, and the merge no report.
exporting::ReportPage region_page(const RegionPage& r);

}  // namespace hazbox::regions
