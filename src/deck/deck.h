// The head of the deck: title, run mode, exposure data, scale record, the new equator, the site
// grid with its run window and site lines, the attenuation table and the box levels.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "deck_reader.h"
#include "fixed.h"
#include "frame.h"
#include "report_file.h"

namespace hazbox {

// Degrees to radians, pi/180 in single precision.
inline constexpr float kRad = 3.1415927f / 180.0f;

// Title, run mode and location-uncertainty limit.
struct Head {
  std::string title;  // 80 characters
  std::int32_t isw;   // 0 new run; otherwise a continuation of the results in aux file 03
  float sigmax;       // largest location-uncertainty sigma of any source, km
};

// Shared block EXTPRB: the extreme probability of the report.
struct Extprb {
  float prob;    // probability of not being exceeded in an exposure time
  float aprob;   // -ln(prob)
  float alprob;  // ln(-ln(prob))
};

// Shared block EXPTIM: exposure times. The print switch of the source in hand is its header's
// iprint, which the report is handed with each source.
struct Exptim {
  Vec<float, kExposures> texp{"texp"};         // years
  Vec<std::int32_t, kExposures> iexp{"iexp"};  // years, as read
  std::int32_t nexp = 0;
};

// The scale record.
struct Scale {
  float scale;          // scale factor of the box levels
  std::int32_t imode;   // 0 decimal degrees, 1 degrees.minutes
  float sigma;          // standard deviation of ln ground motion
  std::int32_t isplit;  // 1 splits every seismicity level in two
};

// Site layout: the bordered grid in new coordinates (radians), the run window, the line sites.
struct Grid {
  float delta = 0, dkm = 0, dlon = 0;               // grid step: radians, km, signed column step
  std::int32_t nbord = 0;                           // border rows and columns on each side
  float xul = 0, yul = 0;                           // row 1, column 1 (moved out by the border)
  float xlr = 0, ylr = 0;                           // lower-right corner as read
  std::int32_t nrows = 0, ncols = 0;                // whole bordered grid
  std::int32_t irow1 = 0, irow2 = 0;                // window rows, irow2 with 2 nbord added
  std::int32_t icol1 = 0, icol2 = 0;                // window columns, icol2 with 2 nbord added
  std::int32_t irow2in = 0, icol2in = 0;            // last row and column of the window as read
  std::int32_t irows = 0, icols = 0;                // window rows and columns; 0 without grid sites
  std::int32_t nsite = 0;                           // grid sites of the window, irows * icols
  std::int32_t window_line1 = 0, window_line2 = 0;  // deck lines of the window record
  std::int32_t lines_line1 = 0, lines_line2 = 0;    // deck lines of the site-line records
  std::int32_t npts = 0;                            // line sites
  Vec<float, kLineSites> xpt{"xpt"}, ypt{"ypt"};    // line sites, km
  Vec<float, kLineSites> plon{"plon"}, plat{"plat"};  // line sites, degrees

  // Deck lines where the orientation and the corners records end.
  std::int32_t orientation_line = 0, corners_line = 0;

  // A window with irow1 or icol1 equal to 0 has no grid sites: a run for line sites only.
  bool has_grid() const { return irow1 != 0 && icol1 != 0; }
  // Number of the grid site in row i, column j of the window (row by row from 1).
  std::int32_t site_number(std::int32_t i, std::int32_t j) const {
    return (i - irow1) * icols + (j - icol1) + 1;
  }
};

// "12 sites (10 grid sites with the border, plus 2 line sites)": the sites of a run, and what
// they are, for every message that counts them.
std::string site_count(const Grid& grid);

// Attenuation table: ln ground motion by distance (rows) and magnitude (columns).
struct Atten {
  std::int32_t jent = 0, mdis = 0;  // magnitudes, distances
  std::string atname;               // 10 characters
  Vec<float, kMagnitudes> amag{"amag"};
  // Deck lines of the size record, of each magnitude and of each row, for the errors a source
  // meets later.
  std::int32_t jent_line = 0;
  Vec<std::int32_t, kMagnitudes> amag_line{"amag_line"};
  Vec<std::int32_t, kDistances> dist_line{"dist_line"};
  Vec<float, kDistances> dist{"dist"};               // km
  Mat<float, kDistances, kSourceLevels> acc{"acc"};  // ln ground motion
};

// Shared block BOXLEV: ground-motion box levels, increasing, and their logarithms.
struct Boxlev {
  Vec<float, kLevels + 1> box{"box"};
  Vec<float, kLevels + 1> boxln{"boxln"};
};

// Shared block NBOX: level counts.
struct Nbox {
  std::int32_t nbscl = 0;  // index of the level equal to scale
  std::int32_t nbox = 0;   // boxes accumulated per site
  std::int32_t nball = 0;  // levels built
};

// Deck records 1 to 3: title, run mode, extreme probability and exposure times, with echo.
// `load_previous` is called right after the run-mode record when isw is not 0.
void read_title(Deck& deck, ReportFile& rep, Head& head);
void read_run_mode(Deck& deck, ReportFile& rep, Head& head);
void read_exposure(Deck& deck, ReportFile& rep, Extprb& extprb, Exptim& exptim);

// Deck records 9 to 11: the attenuation table, stored as logarithms, with its echo.
void read_atten(Deck& deck, ReportFile& rep, Atten& atten);

// Builds the box levels from scale and sigma (then boxln is ln box).
void BOX(float scale, float sigma, Boxlev& boxlev, Nbox& nbox);

// Sine and cosine of every window row and column, one more of each than the window.
void fill_sincos(ReportFile& rep, const Grid& grid, Sincos& sincos);

// A window whose sites, with the border and the line sites, are more than one run holds.
bool over_one_run(const Grid& grid);

// The head of the deck as a run reads it: made once by read_head, then only read, and passed
// down whole as one const reference. What changes as the sources go by (the source in hand,
// the bins, the files) is kept apart from it.
struct RunModel {
  Head head;
  Extprb extprb{};
  Exptim exptim;
  Scale scale{};
  Roteqr roteqr;
  Sincos sincos;
  Grid grid;
  Atten atten;
  Boxlev boxlev;
  Nbox nbox;
};

// Deck records 4 to 8 into the model: scale record, new equator, grid corners, border, window,
// site lines (after the run mode's sigmax). `max_sites` is raised only to read the head of a
// region that is split over several runs.
void read_grid(Deck& deck, ReportFile& rep, RunModel& model, std::int32_t max_sites = kSites);

// How far read_head goes and what its caller does between the records; a step may throw.
struct HeadSteps {
  std::int32_t max_sites = kSites;  // raised only for a region split over several runs
  bool table = true;                // false: the head ends with the site lines
  std::function<void(const RunModel&)> run_mode_read;  // right after the run-mode record
  std::function<void(const RunModel&)> grid_read;      // after the site lines
  std::function<void(const RunModel&)> levels_built;   // after the box levels
};

// Deck records 1 to 11 with their echo: title, run mode, exposure data, grid and site lines,
// then the attenuation table and the box levels, and last the sine and cosine tables when the
// window fits one run.
void read_head(Deck& deck, ReportFile& rep, RunModel& model, const HeadSteps& steps = {});

}  // namespace hazbox
