// What the exporter keeps of a run between its start and its normal end.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "results.h"
#include "tables.h"

namespace hazbox::exporting {

// The report after a source, and each of its sites' results.
struct Block {
  std::int32_t number = 0;  // from 1
  std::int32_t source = 0;  // the source whose report it is, from 1 in deck order
  std::string name;
  std::vector<SiteResult> sites;
};

// The change of every site's bins (esite + eold) across each source, and what aux file 03
// carried in (source 0). They are kept in an unnamed file of their own, not in memory: a
// deck of thousands of sources would need gigabytes for them.
class Contributions {
 public:
  // The file is made in `dir` (the export folder), or among the system's temporary files
  // where that folder cannot hold unnamed files.
  Contributions(const std::string& dir, std::int32_t nsites);
  ~Contributions();
  Contributions(const Contributions&) = delete;
  Contributions& operator=(const Contributions&) = delete;
  // Element (k, isite) of `bins` at (isite - 1) * 55 + k - 1.
  void add(std::int32_t source, const std::string& name, const std::vector<float>& bins);
  std::size_t size() const { return parts_.size(); }
  std::int32_t source(std::size_t i) const { return parts_[i].first; }
  const std::string& name(std::size_t i) const { return parts_[i].second; }
  // The 55 bins of site `isite` in contribution i. The bins of a run of sites from `isite` on
  // are read from every contribution at once and kept, at most 16 MiB of them.
  void site_bins(std::size_t i, std::int32_t isite, Ebox& ebox);

 private:
  [[noreturn]] void fail(int error) const;
  void load(std::int32_t isite);
  std::string dir_;
  std::int32_t nsites_;
  int fd_ = -1;
  std::vector<std::pair<std::int32_t, std::string>> parts_;
  std::int32_t first_ = 0, count_ = 0;  // the sites whose bins are held
  std::vector<float> held_;             // (k, site - first_, contribution), k fastest
};

struct Collected {
  Fields meta;  // of every file
  std::vector<std::int32_t> iexp;
  std::vector<std::int32_t> levels;  // box levels of the curves
  std::vector<std::string> level_names;
};

// curves.csv: the metadata line and the header, then one row per block and site: its
// exceedances at the curve levels, without variability (0 above level nbscl), then with it.
void write_curves_header(std::ostream& out, const Collected& c);
void write_curve_row(std::ostream& out, const Collected& c, const Block& b, const SiteResult& s,
                     std::int32_t nbscl);
MapTable block_map(const Collected& c, const Block& block);

// Disaggregation by source at the final hazard's extreme-value levels; totals: each reported
// site's result after the last source, in report order.
void write_sources(std::ostream& out, const Collected& c, Contributions& parts,
                   const std::vector<SiteResult>& totals, const RunModel& model);

}  // namespace hazbox::exporting
