// What the exporter keeps of a run between its start and its normal end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "report_page.h"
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
// The exceedances of a curves.csv row, appended to `out`.
void add_curve(const Collected& c, const SiteCurve& curve, std::int32_t nbscl,
               std::vector<float>& out);
MapTable block_map(const Collected& c, const Block& block);

// Disaggregation by source at the final hazard's extreme-value levels; totals: each reported
// site's result after the last source, in report order.
// A part's share of the site's exceedances at ground motion x: its share at each of the two box
// levels around x, interpolated linearly in ground motion. At each box level the shares of all
// parts add up to 1, so they do at x. None when x is 0 (not reached) or the site has no
// exceedance there.
std::optional<float> part_share(const SiteCurve& part, const SiteCurve& total, const RunModel& m,
                                bool sigma, float x);
// What the report page takes of it: for each site its kPageParts parts of the largest shares,
// largest first: `which` (site, slot) the part's index in ids, -1 for an empty slot; its share
// at every map column, (site, slot, column), NaN where none; its curves, (site, slot, excq then
// excv at the curve levels).
struct PartShares {
  std::vector<std::int32_t> ids;
  std::vector<std::string> names;
  std::vector<std::int32_t> which;
  std::vector<float> shares, curves;
};
void write_sources(std::ostream& out, const Collected& c, Contributions& parts,
                   const std::vector<SiteResult>& totals, const RunModel& model,
                   PartShares* page = nullptr);
// Appends to `page` one site's kPageParts parts of the largest shares (at any column), from
// `shares` (part, column) and `curves` (part, curve level; none when empty).
void keep_largest(const std::vector<float>& shares, const std::vector<float>& curves,
                  std::size_t parts, std::size_t cols, PartShares& page);

// The run summary of the page, but for the deck's checksum; deck: its file name as given.
void page_summary(const RunModel& model, const std::string& deck, ReportPage& p);

// The report page of a one-window run, from what the exporter kept.
struct RunPage {
  const RunModel& model;
  const RunFiles& files;
  const Collected& c;
  const std::vector<PageSource>& sources;
  const std::vector<PageBlock>& earlier;  // the levels of the report blocks before the last
  const Block& last;                      // the last report block (number 0: none)
  PartShares& parts;
};
ReportPage run_page(const RunPage& r);
// A block's extreme-value levels as the page's map columns take them.
PageBlock page_block(const Collected& c, const Block& b);
// The sites in the page's terms: numbers, places, the rows and columns of the deck's grid and
// the cells; and the window's outline. Grid sites are numbered as a run over `g` numbers them.
struct PageSite {
  std::int32_t isite;
  float lon, lat;
};
void page_sites(const Grid& g, const Roteqr& roteqr, const std::vector<PageSite>& sites,
                ReportPage& p);
// The source as the page shows it: kind, name, recurrence and geometry in degrees.
PageSource page_source(const Source& src, const Roteqr& roteqr);
// Each site's lines of the last report block, in report order, read from the report: a
// site's lines run from its title line (a form feed first) to its ratio line. Empty when
// the report holds fewer than `sites` such blocks.
std::vector<std::string> site_blocks(std::istream& report, std::size_t sites);

}  // namespace hazbox::exporting
