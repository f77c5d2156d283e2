// Regions larger than one run: the window of a deck cut into windows that each fit one run,
// a deck and a job line for each, a manifest, and the merge of the windows' exports.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "deck.h"
#include "report_page.h"
#include "sha256.h"

namespace hazbox::regions {

// A fault of the split or the merge: one complete message, exit status 2.
class RegionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using hazbox::sha256_hex;

// The head of a deck (title to site lines) as a run reads it, and the deck's text.
struct DeckHead {
  std::string bytes;  // the whole deck as it stands
  // Its grid is read without the 701-site limit of one run, with the box levels; no table, no
  // sine and cosine tables.
  std::shared_ptr<const RunModel> model;
  std::string atname;  // of the attenuation table after the head; empty where it does not read
};
// Reads the head with the program's own readers: a missing deck or a bad record gives the
// run's own message; a stop code of the head gives its report lines and the code. With
// `sources`, also the table and the deck's sources as the report page shows them (no sources
// when they do not read as a run reads them).
DeckHead read_head(const std::string& path, std::vector<exporting::PageSource>* sources = nullptr);

// One window in the numbering of the window record: inner rows and columns, without border.
struct Window {
  std::int32_t row1 = 0, row2 = 0, col1 = 0, col2 = 0;
  bool line_sites = false;  // carries the deck's site lines

  std::int32_t rows() const { return row1 == 0 ? 0 : row2 - row1 + 1; }
  std::int32_t cols() const { return col1 == 0 ? 0 : col2 - col1 + 1; }
  // Sites of the window's run: grid sites with a border of `nbord`, plus its line sites.
  std::int32_t run_sites(std::int32_t nbord, std::int32_t npts) const;
};

// How large the windows may be: at most `sites` inner sites, or `rows` x `cols` when given.
// slots > 0: the window count is a multiple of slots, so that that many jobs at a time run
// in even waves.
struct Shape {
  std::int32_t sites = kSites;
  std::int32_t rows = 0, cols = 0;
  std::int32_t slots = 0;
};
// Windows covering every inner site of the deck's window exactly once, in grid order (row
// bands from the top, columns from the left), each fitting one run with its border; the
// first carries the line sites. A window that needs no split gives itself (unless slots asks
// for more).
std::vector<Window> plan_windows(const Grid& grid, const Shape& shape);

// The deck of one window: the deck's text with only the window record changed and, but for
// the window carrying them, the site lines replaced by a count of 0 (line numbers kept).
std::string window_deck(const DeckHead& head, const Window& w);

struct ManifestWindow {
  std::string name;  // its folder below the split folder, "w001"
  Window window;
  std::int32_t run_sites = 0;
  std::string deck;  // file name of its deck in its folder, carrying the deck's checksum
  std::string deck_sha256;
};

// What a split wrote: read back by the merge.
struct Manifest {
  std::string deck;  // the split deck, absolute path
  std::string deck_sha256;
  std::string title;
  std::int32_t nbord = 0;
  std::int32_t npts = 0;
  Window whole;  // the deck's own window
  std::vector<ManifestWindow> windows;

  std::int32_t grid_sites() const { return whole.rows() * whole.cols(); }
};
std::string manifest_json(const Manifest& m);
// RegionError naming the file when it is missing or not a manifest of a split.
Manifest read_manifest(const std::string& path);

struct SplitOptions {
  Shape shape;
  std::string hazbox;          // the program the job lines run
  std::int32_t threads = 1;    // threads of each job's run (-j): the jobs share the cores
  bool west_positive = false;  // the job lines pass --west-positive
};
// Writes OUTDIR/wNNN/ with each window's deck, OUTDIR/jobs (one command line per window,
// each an export into the window's folder) and OUTDIR/manifest.json. Returns the manifest.
Manifest split(const std::string& deck_path, const std::string& outdir, const SplitOptions& opt);

// A word for a POSIX shell: in single quotes unless it is plain.
std::string shell_word(std::string_view s);

}  // namespace hazbox::regions

namespace hazbox::regions {

// The site number that a run over the deck's whole window gives to site `s` of window
// `w`'s run (grid sites row by row with the border, then the line sites).
std::int32_t whole_site(const Manifest& m, const Window& w, std::int32_t s);

// Longitude and latitude, as the export writes them, of every reported site of a run over
// the window `whole` of the deck whose head is `head`, by site number. The grid's are not
// quite those of a window's run: the sine/cosine tables are summed from the window's first
// row and column.
std::map<std::int32_t, std::pair<std::string, std::string>> whole_coordinates(const DeckHead& head,
                                                                              const Window& whole);

// The whole window of the deck whose head is `head` as one run's grid, with its sines and
// cosines summed from that window's first row and column.
Grid whole_grid(const DeckHead& head, const Window& whole, Sincos& sincos);

struct MergeOptions {
  bool netcdf = false;  // also merged/hazard.nc
  bool cells = false;   // also merged/cells.geojson
  // The merged maps' columns of a run's --return-periods and --levels.
  std::vector<float> return_periods, levels;
  bool extras() const { return !return_periods.empty() || !levels.empty(); }
};

// Joins the exports of every window listed in OUTDIR/manifest.json into OUTDIR/merged/:
// curves.csv, map.csv, map.geojson and sources.csv of the whole window (and the first
// window's sources.geojson, the same in each), each site once, in grid order, numbered as a
// single run over the whole window would number them; with return_periods or levels, the maps'
// columns of those options, worked out from each window's aux file 03 as the run works them
// out; and the report.html of the whole. Throws RegionError naming every window that is
// missing, failed or from another deck; then nothing is written.
void merge(const std::string& outdir, const MergeOptions& options = {});

// hazard.nc and cells.geojson of the whole window into `dir`, from the merged map.csv and
// curves.csv (their metadata line and rows), as a run over the whole window writes them.
struct MergedTables {
  std::string meta;                           // map.csv's metadata line
  std::vector<std::string_view> map, curves;  // rows, without metadata line and header
};
void write_region_gis(const std::string& dir, const Manifest& m, const DeckHead& head,
                      const MergedTables& t, const MergeOptions& options);

// The longitude convention a metadata line names: true for west-positive.
bool west_positive_meta(std::string_view meta);

// The columns of return_periods and levels for each site of the merged map (by its
// whole-region number): from each window's aux file 03, which holds the final bins of every
// site of its run. `levels` also gets, per site, its levels of the deck's exposure times
// (gm_Tyr ..., gm_Tyr_sigma ...) as the map writes them, by which the caller checks that the
// map shows that final hazard.
struct ExtraColumns {
  std::vector<std::string> names;
  std::map<std::int32_t, std::vector<float>> values;
  std::map<std::int32_t, std::vector<std::string>> levels;
};
ExtraColumns extra_columns(const Manifest& m, const std::string& outdir, const DeckHead& head,
                           const MergeOptions& options);

}  // namespace hazbox::regions
