/*
 * Checks the binary aux files 02 and 03 record by record and exports them, 02 as CSV and GeoJSON,
 * 03 as CSV. File 02 opens with a run record, which fixes the length of the site records after it
 * and how many make a block; in file 03 each record is a site. The checks end in not_work_file,
 * which throws with the path and the record number. The rows are gathered in memory and the
 * outputs opened only after the last record has passed, so a bad record leaves no half-written
 * export.
 */
#include <cmath>
#include <filesystem>

#include "export.h"
#include "gis.h"
#include "hazard.h"
#include "new_file.h"
#include "records.h"
#include "stop.h"
#include "tables.h"

namespace hazbox {

using namespace exporting;

namespace {

// Does not return, so code after a failed check can rely on the condition it tested. Records are
// numbered from 1.
[[noreturn]] void not_work_file(const std::string& path, std::int32_t record,
                                const std::string& what) {
  throw FileError("file error: " + path + ": record " + std::to_string(record) + ": " + what);
}

// Each value takes 4 bytes. This check has to come before values are read by index, or a short
// record would be read past its end.
void check_length(const std::string& path, std::int32_t record, const Record& r, std::size_t values,
                  const std::string& what) {
  if (r.bytes().size() != 4 * values) {
    not_work_file(path, record,
                  std::to_string(r.bytes().size()) + " bytes where " + what + " has " +
                      std::to_string(4 * values));
  }
}

// from counts from 0 and the message from 1. A run record is checked only from prob on, because
// the integers before it need not form finite numbers when read as reals.
void check_finite(const std::string& path, std::int32_t record, const Record& r, std::size_t from) {
  for (std::size_t i = from; i < r.values(); ++i) {
    if (!std::isfinite(r.real(i))) {
      not_work_file(path, record, "value " + std::to_string(i + 1) + " is not a finite number");
    }
  }
}

// A site record of aux file 02: a longitude and latitude in degrees and levels of 0 or more.
void check_site(const std::string& path, std::int32_t record, const Record& r) {
  // A NaN would pass these comparisons, so check_finite must have run before.
  if (std::fabs(r.real(0)) > 360.0f || std::fabs(r.real(1)) > 90.0f) {
    not_work_file(path, record,
                  "longitude " + number(r.real(0)) + ", latitude " + number(r.real(1)) +
                      " is not a place on the earth in degrees");
  }
  // The levels start after the longitude and latitude; 0 is accepted.
  for (std::size_t i = 2; i < r.values(); ++i) {
    if (r.real(i) < 0.0f) {
      not_work_file(path, record,
                    "value " + std::to_string(i + 1) + " is " + number(r.real(i)) +
                        ": a ground motion must be 0 or more");
    }
  }
}

// A site record of aux file 03: yearly counts of 0 or more, as a run reads them.
void check_counts(const std::string& path, std::int32_t record, const Record& r) {
  // Like check_site, relies on check_finite having turned away NaN.
  for (std::size_t k = 0; k < r.values(); ++k) {
    if (r.real(k) < 0.0f) {
      not_work_file(path, record,
                    "bin " + std::to_string(k + 1) + " holds " + number(r.real(k)) +
                        ": a yearly count must be 0 or more");
    }
  }
}

// The run record: window, line sites, exposure times, prob, sigma.
struct RunRecord {
  // A zero irow1 or icol1 means that the run has no grid, only its npts line sites.
  std::int32_t irow1, irow2, icol1, icol2, npts;
  std::vector<std::int32_t> iexp;
  float prob, sigma;

  // Counted in 64 bits: a window of any size the record can hold.
  std::int64_t sites_per_block() const {
    // Both ends count: rows 1 to 10, columns 1 to 20 and 5 line sites make 205.
    const bool grid = irow1 != 0 && icol1 != 0;
    return (grid ? (std::int64_t{irow2} - irow1 + 1) * (std::int64_t{icol2} - icol1 + 1) : 0) +
           npts;
  }
};

RunRecord run_record(const std::string& path, const Record& r) {
  const std::string what = "a run record (window, npts, nexp, nexp times, prob, sigma)";
  // The first 24 bytes hold the six integers up to nexp. A shorter record cannot equal the 32
  // bytes asked for here, so this call throws before anything is read.
  if (r.bytes().size() < 24) check_length(path, 1, r, 8, what);
  RunRecord run{r.integer(0), r.integer(1), r.integer(2), r.integer(3), r.integer(4), {}, 0, 0};
  const std::int32_t nexp = r.integer(5);
  // The range is tested before nexp is used as a size: a negative value would turn into a huge
  // unsigned one.
  if (nexp < 1 || nexp > 20) {
    not_work_file(path, 1, "nexp " + std::to_string(nexp) + " is not 1 to 20: not a run record");
  }
  // With nexp = 3 the record has 11 values, 44 bytes: six integers, three times, then prob at
  // index 9 and sigma at index 10.
  check_length(path, 1, r, 8 + static_cast<std::size_t>(nexp), what);
  for (std::int32_t j = 0; j < nexp; ++j) run.iexp.push_back(r.integer(6 + std::size_t(j)));
  run.prob = r.real(6 + std::size_t(nexp));
  run.sigma = r.real(7 + std::size_t(nexp));
  check_finite(path, 1, r, 6 + std::size_t(nexp));
  if (!(run.prob > 0.0f && run.prob < 1.0f) || run.sigma < 0.0f) {
    not_work_file(path, 1,
                  "prob " + number(run.prob) + " or sigma " + number(run.sigma) +
                      " is not that of a run (prob above 0 and below 1, sigma 0 or more)");
  }
  const bool grid = run.irow1 != 0 && run.icol1 != 0;
  // The order matters: sites_per_block comes last, when no start is negative and no end lies
  // before its start. Both factors are then below 2^31 and the product fits in 64 bits.
  if (run.irow1 < 0 || run.icol1 < 0 || run.npts < 0 || run.npts > kSites ||
      (grid && (run.irow2 < run.irow1 || run.icol2 < run.icol1)) ||
      run.sites_per_block() > kSites) {
    not_work_file(path, 1, "the window or the line-site count is not that of a run");
  }
  return run;
}

// A folder that already exists is no error. Missing parents are made too, and a failure is
// reported as a FileError like the others.
std::string in_dir(const std::string& dir, const std::string& name) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw FileError("file error: cannot make folder '" + dir + "': " + ec.message());
  return (std::filesystem::path(dir) / name).string();
}

}  // namespace

// Returns the number of site records, without the run record. Nothing is committed unless every
// record passes.
std::int32_t export_aux02(const std::string& path, const std::string& dir, bool west_positive) {
  RecordReader in(path);
  Record r;
  if (!in.read(r)) not_work_file(path, 1, "the file is empty: no run record");
  const RunRecord run = run_record(path, r);
  const auto nexp = run.iexp.size();
  MapTable t;
  t.meta = metadata({{"irow1", std::to_string(run.irow1)},
                     {"irow2", std::to_string(run.irow2)},
                     {"icol1", std::to_string(run.icol1)},
                     {"icol2", std::to_string(run.icol2)},
                     {"npts", std::to_string(run.npts)},
                     {"prob", number(run.prob)},
                     {"sigma", number(run.sigma)},
                     {"aux02", quoted(path)},
                     {"longitude", longitude_convention(west_positive)}});
  t.key_names = {"block", "record"};
  t.value_names = exposure_names(run.iexp, "gm_");
  // Taken once, as the divisor that splits the running count n into blocks.
  const std::int64_t per_block = run.sites_per_block();
  std::int64_t n = 0;
  while (in.read(r)) {
    const std::int32_t record = in.records();
    // Also guards the division below, which would otherwise be by zero.
    if (per_block == 0) not_work_file(path, record, "a site record, but the run has no sites");
    // Length first, then finite values, then ranges: each check relies on the one before.
    check_length(path, record, r, 2 + 2 * nexp, "a site record (lon, lat, 2 x nexp levels)");
    check_finite(path, record, r, 0);
    check_site(path, record, r);
    // n counts from 0 and both keys from 1. With 205 sites per block, n = 204 is block 1, record
    // 205, and n = 205 is block 2, record 1.
    MapRow row{{static_cast<std::int32_t>(n / per_block + 1),
                static_cast<std::int32_t>(n % per_block + 1)},
               r.real(0),
               r.real(1),
               {}};
    for (std::size_t i = 2; i < r.values(); ++i) row.values.push_back(r.real(i));
    t.rows.push_back(std::move(row));
    ++n;
  }
  NewFile csv(in_dir(dir, "aux02.csv"), "export file");
  write_map_csv(csv.out(), t);
  csv.close();
  NewFile geojson(in_dir(dir, "aux02.geojson"), "export file");
  // The longitudes are negated in the table itself, so the CSV, which keeps the file's own
  // convention, has to be written before this.
  if (west_positive) {
    for (MapRow& row : t.rows) row.lon = -row.lon;  // GeoJSON counts longitude east
  }
  write_map_geojson(geojson.out(), t);
  geojson.close();
  // Both files are written and closed before either is committed, so trouble with the second does
  // not leave the first behind alone.
  csv.commit();
  geojson.commit();
  return n;
}

// Without a run record to read first, an aux03 file with no records gives a CSV with headings
// only.
void export_aux03(const std::string& path, const std::string& dir) {
  RecordReader in(path);
  Record r;
  std::string rows;
  while (in.read(r)) {
    const std::int32_t record = in.records();
    // The record number doubles as the site number, so it may not exceed the kSites a run can
    // have.
    if (record > kSites) {
      not_work_file(path, record, "more than " + std::to_string(kSites) + " site records");
    }
    check_length(path, record, r, kBins, "a site record (55 bins)");
    check_finite(path, record, r, 0);
    check_counts(path, record, r);
    rows += std::to_string(record);
    for (std::size_t k = 0; k < r.values(); ++k) rows += ',' + number(r.real(k));
    rows += '\n';
  }
  // Opened only now, when every row has been checked and formatted.
  NewFile csv(in_dir(dir, "aux03.csv"), "export file");
  std::ostream& o = csv.out();
  o << metadata({{"aux03", quoted(path)}}) << "\nsite";
  // check_length held each record to kBins values, so the headings match every row.
  for (std::int32_t k = 1; k <= kBins; ++k) o << ",bin_" << k;
  o << '\n' << rows;
  csv.commit();
}

}  // namespace hazbox
