// Comparing two runs by their export folders (of hazbox --export, or merged/ of hazbox-merge):
// the values of both per site, their differences and ratios, a summary, and whether they agree
// within a tolerance.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace hazbox::compare {

// A folder that cannot be read as an export: one complete message, exit status 2.
class CompareError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value of the files: a number, or an empty field (a rate or return period not reached).
struct Value {
  bool empty = true;
  float v = 0;
};

// One reported site: its map values (by map column) and the curves of the last report block
// (exc at every box level, then exc_sigma).
struct Site {
  std::int32_t site = 0;
  std::string lon, lat;  // as the files write them
  std::vector<Value> map, curve;
};

// What the comparison reads of one export folder.
struct Export {
  std::string dir;
  std::string title, deck, sha256;  // sha256 from report.html; empty without it
  std::string prob, sigma, scale;
  std::vector<std::string> exposure;       // years, as the metadata line's rp_Tyr fields name them
  std::vector<std::string> map_columns;    // after site,lon,lat
  std::vector<std::string> curve_columns;  // after block,source,name,site,lon,lat
  std::vector<Site> sites;                 // in map.csv's order
  // The source of the largest share at each site (by site number) and map column, from
  // sources.csv; empty where the file or the column is missing.
  std::map<std::int32_t, std::vector<std::string>> top_source;
};

// Reads map.csv, curves.csv (the block map.csv shows), sources.csv and report.html of `dir`;
// CompareError naming the file for a missing or malformed map.csv or curves.csv.
Export read_export(const std::string& dir);

// Why two runs cannot be compared, one line each naming both values; empty when they can.
std::vector<std::string> incompatibilities(const Export& a, const Export& b);

// B agrees with A when |B - A| <= atol + rtol |A|; an empty value agrees only with an empty one.
struct Tolerance {
  double rtol = 1e-5;
  double atol = 1e-9;
};
bool agrees(const Value& a, const Value& b, const Tolerance& t);

// Of one column (a map column, or "exc" and "exc_sigma" for all box levels of the curves).
struct ColumnSummary {
  std::string name;
  double max_abs = 0;        // largest |B - A|
  std::size_t abs_site = 0;  // index into the sites of the largest, with its column
  std::string abs_column;
  double max_rel = 0;  // largest |B - A| / |A|, of the values where A is not 0
  std::size_t rel_site = 0;
  std::string rel_column;
  double sum_sq = 0;       // of B - A, for the RMS
  std::size_t count = 0;   // pairs of numbers compared
  std::size_t beyond = 0;  // sites with a value beyond the tolerance
};

struct Comparison {
  std::vector<ColumnSummary> columns;
  bool all_agree = true;
};
// Compares two comparable runs, site by site in A's order (B's by site number).
Comparison compare_runs(const Export& a, const Export& b, const Tolerance& t);

// compare.csv: a metadata line naming both runs and the tolerances, then per site and map
// column, and per site and box level of the curves, A, B, B - A, B / A (empty where A is 0
// or a value is empty) and whether they agree.
void write_compare_csv(std::ostream& out, const Export& a, const Export& b, const Tolerance& t);

// The summary printed: a line for each column, then the count of columns beyond the tolerance.
void write_summary(std::ostream& out, const Export& a, const Export& b, const Comparison& c,
                   const Tolerance& t);

// compare.html: both runs' report pages in one, with the difference and ratio views. False
// (nothing written) when either folder has no report.html of hazbox.
bool write_compare_page(std::ostream& out, const Export& a, const Export& b, const Tolerance& t);

// Writes compare.csv and compare.html into `out_dir` (made when missing), each whole or not at
// all; returns the note for a page not written, or empty.
std::string write_files(const std::string& out_dir, const Export& a, const Export& b,
                        const Tolerance& t);

}  // namespace hazbox::compare
