// report.html: one file that shows a run's results offline, in any browser. The page's
// template, style sheet and script are carried by the program (src/export/web/); the writer
// puts a run's numbers into it as they are, single-precision values bit for bit.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace hazbox::exporting {

// One source of the run, for the table of sources and the map.
struct PageSource {
  std::string kind;  // "area", "smoothed area" or "fault"
  std::string name;
  std::int32_t levels = 0;  // recurrence levels in use
  float rate = 0;           // earthquakes a year, all its levels (before any splitting)
  std::int32_t line = 0;    // deck line of its header
  // lon, lat pairs in degrees: each quadrilateral's four corners, or each fault's trace.
  std::vector<std::vector<float>> parts;
};

// The extreme-value levels of one report block: for each site, the map columns in order.
struct PageBlock {
  std::int32_t number = 0;  // from 1
  std::string name;         // the source whose report it is
  std::vector<float> values;
};

// Everything the page shows. The per-site vectors hold the reported sites in report order.
// A site's magnitude-distance disaggregation on the page: the run's site number; its cells,
// summed over the sources, each magnitude level and distance band (dist_hi NaN: open) with its
// share at each map column, (cell: mag, dist_lo, dist_hi, share per column); and per map column
// the mean and modal magnitude and distance, (column: mean_mag, mean_dist, mode_mag, mode_dist).
struct PageDeagg {
  std::int32_t isite = 0;
  std::vector<float> cells, summary;
};

struct ReportPage {
  // The run.
  std::string title, deck, deck_sha256, version;
  float prob = 0, sigma = 0, scale = 0;
  std::vector<std::int32_t> iexp;  // exposure times, years
  std::int32_t rows = 0, cols = 0, nbord = 0;
  float step = 0, step_km = 0;  // grid increment: as the deck gives it, and in km
  std::int32_t grid_sites = 0, line_sites = 0;
  std::vector<std::string> warnings;
  std::string run_times;      // the one text that differs from one run of a deck to the next
  std::vector<float> breaks;  // the map's colour breaks; empty: the page picks round ones
  std::vector<float> window;  // outline of the reported window, lon, lat pairs
  std::vector<PageSource> sources;

  // The sites.
  std::vector<std::int32_t> isite, row, col;  // row and col 0 for a line site
  std::vector<float> lon, lat, sdmin;
  std::vector<float> cell;        // 4 corners (lon, lat) per site; NaN for a line site
  std::vector<std::string> maps;  // map column names, as map.csv has them
  std::vector<PageBlock> blocks;  // the last one is map.csv's
  // Exceedance curves of the last block at the box levels `levels`: per site, the rates
  // without variability, then with it.
  std::vector<float> levels, curves;
  // Source shares at each map column's level, for each site's kPageParts sources of the largest
  // shares: share_which (site, slot) the index of the source in share_ids, -1 for none; shares
  // (site, slot, column), NaN where none; source_curves (site, slot, both sides at `levels`).
  std::vector<std::int32_t> share_ids;
  std::vector<std::string> share_names;
  std::vector<std::int32_t> share_which;
  std::vector<float> shares;
  std::vector<float> source_curves;
  std::vector<PageDeagg> deagg;  // the sites of --deagg
  // Each site's report block, or empty when the report has none (a merged region).
  std::vector<std::string> text;
};

// Sources a site's shares and curves show: of a deck of thousands, the page and the exporter's
// memory would otherwise grow with every source.
constexpr std::size_t kPageParts = 10;
// Report blocks whose maps the page holds, the last ones: a deck that reports after each of
// hundreds of sources would otherwise make a page of that many maps.
constexpr std::size_t kPageBlocks = 50;

// Writes the page. Arrays go in as base64 of their little-endian bytes, gzipped above 64 KiB
// (the page inflates them with the browser's DecompressionStream).
void write_report_page(std::ostream& out, const ReportPage& page);
// The page's template with `data` (a JSON object holding no '<') as its data block, titled
// "TITLE — hazbox KIND".
void write_page(std::ostream& out, std::string_view title, std::string_view kind,
                std::string_view run_times, std::string_view data);

// "cpu 1.23 s, wall 0.45 s".
std::string run_times_text(double cpu, double wall);

}  // namespace hazbox::exporting
