// Results: the per-site report and the two work files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "curve.h"
#include "deck.h"
#include "fixed.h"
#include "frame.h"
#include "hazard.h"
#include "records.h"
#include "report_file.h"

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

// Aux file 03 is rewritten in two steps, so that the old file is never left half written: the
// new counts (esite + eold of every site) go to a temporary file next to the file itself
// (next to the target of a symbolic link, which is then replaced, not the link), and only
// when every other output is safely written is it renamed over the old one. Either step
// removes the temporary file when it fails, and gives the system's reason.
std::string aux03_file(const std::string& path);  // the file itself: a link's target
std::string aux03_temp(const std::string& path);  // aux03_file(path) + ".tmp"
void write_aux03_temp(const std::string& path, const Grid& grid, const Bins& bins);
void commit_aux03(const std::string& path);
void discard_aux03(const std::string& path);  // removes the temporary file, if any

// The writes of OUT that every site makes, kept as text from one site to the next: their
// texts and the run's numbers stay, the site's own numbers are placed again.
struct OutWrites {
  KeptWrite site{"(' site at long ',F8.3,', lat ',F8.3)"};
  KeptWrite fault{"(' shortest dist to fault=',F9.3,' km')"};
  KeptWrite sigma{"(10X,'zero attenuation variability',18X,'variability in atten, sigma=',F5.2)"};
  KeptWrite columns{"(2('    g.m.   occ/yr    exc/yr  r(events) r(yrs) '))"};
  KeptWrite totals{
      "('   total yearly events ',F10.5,12X,'   total yearly events ',F10.5//"
      "10X,'zero attenuation variability',18X,'variability in atten, sigma=',F4.2)"};
  static constexpr const char* kLevel =
      "(F10.3,' ext prob =',F7.3,' for ',I5,' years',19X,F7.3,' for ',I4,' years')";
  KeptWrite level[kExposures] = {
      KeptWrite{kLevel}, KeptWrite{kLevel}, KeptWrite{kLevel}, KeptWrite{kLevel},
      KeptWrite{kLevel}, KeptWrite{kLevel}, KeptWrite{kLevel}, KeptWrite{kLevel},
      KeptWrite{kLevel}, KeptWrite{kLevel}, KeptWrite{kLevel}, KeptWrite{kLevel},
      KeptWrite{kLevel}, KeptWrite{kLevel}, KeptWrite{kLevel}, KeptWrite{kLevel},
      KeptWrite{kLevel}, KeptWrite{kLevel}, KeptWrite{kLevel}, KeptWrite{kLevel}};  // each j
  KeptWrite ratio{"('   ratio',I5,' yr',F6.3,' extreme value to',I5,' yr val   =',F7.2,7X,F7.2)"};
};

// The text of a table row's two level columns as the last site wrote them.
struct LevelText {
  std::uint32_t bits = 0;  // of the level
  std::int32_t decimals = -1;
  char text[20] = {};  // the 8 columns, then the 12
};

// Working values of OUT. The caller keeps one for a whole report pass and hands it to every
// site; nothing in it carries from one site's table to the next but the spreading shares, the
// kept writes and the level columns' texts.
struct OutWork {
  SiteCurve curve;                  // the site's numbers, as the table shows them
  SpreadShares shares;              // kept from one site to the next
  Mat<float, 10, 14> rows{"rows"};  // table rows waiting to be written, 10 values each
  std::int32_t iend = 0;            // set when both sides have run out of exceedances
  std::string line, form;           // a group of table rows as they are written, a field's scratch
  OutWrites writes;
  Vec<LevelText, kLevels> level_texts{"level_texts"};
};

// Per-site report after a source whose iprint is 0 or more: the inner window (lon, lat by
// BACKW), then the line sites; for each the title line (iprint <= 2), OUT on esite + eold, and
// its aux file 02 record (iprint >= 2). A negative iprint reports nothing (and leaves results
// as they are).
// With results, every site's result goes there, in report order. The sites are worked out on
// the threads of pool, when one is given, and written in order: the same bytes.
class WorkerPool;
void report_sites(const RunModel& model, std::int32_t iprint, const Bins& bins, ReportFile& rep,
                  RecordWriter& aux02, std::vector<SiteResult>* results = nullptr,
                  WorkerPool* pool = nullptr);

// Aux file 02 site record: lon, lat, gmq(1..nexp), gmv(1..nexp), from gmq[0] and gmv[0] on.
// `record` is reused so that the site loop does not allocate.
void write_aux02_site(RecordWriter& aux02, Record& record, float lon, float lat, std::int32_t nexp,
                      const float* gmq, const float* gmv);

// One site: its curve (site_curve) into w.curve, and the header, the table of occurrences,
// exceedances and return periods without and with the spreading by sigma, the totals, the
// extreme-value levels and their interpolation's lines, as iprint (the source's print switch)
// asks. ndig > 3 prints the levels with 4 decimals. sdist is the shortest distance to a fault,
// km.
void OUT(const Ebox& ebox, std::int32_t ndig, float lon, float lat, float sigma, float sdist,
         std::int32_t iprint, const RunModel& model, ReportFile& rep, OutWork& w);

// Extreme-value level x for t years from the box counts a(1..nint-1): the level at which
// t times the yearly exceedances equals -ln(prob), by interpolating ln(count) linearly in the
// level between two box levels. x = 0 when no level is reached. Returns what the report says
// of the interpolation.
LevelNote LININT(Col<float> a, std::int32_t nint, float t, float& x, const Boxlev& boxlev,
                 const Extprb& extprb);

// p = probability that a standard normal variable exceeds z (rational approximation of
// erfc good to about 3e-7); 0 or 1 beyond |z| = 6.
void BBGAUS(float z, float& p);

}  // namespace hazbox
