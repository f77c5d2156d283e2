// The run driver: prompts, files, the run order and the stop handler.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "deck.h"
#include "deck_reader.h"
#include "report_file.h"
#include "sources.h"
#include "stop.h"

namespace hazbox {

// The four files of a run.
struct Files {
  std::string deck, report, aux02, aux03;
};

// Sees the deck as a run reads it, to warn of what a run accepts but is likely a mistake:
// every fixed-column read and every number of a free-format read, the head once the table and
// the box levels are in hand, and each source once its tables are built (`line`: its
// header's deck line), before its sites, with the run model it was read against.
class DeckWatch {
 public:
  virtual ~DeckWatch() = default;
  virtual void fixed_read(const FixedRead& read) = 0;
  virtual void free_value(const FreeValue& value) = 0;
  virtual void head_read(const RunModel& model) = 0;
  virtual void source_read(const RunModel& model, const Source& src, std::int32_t line) = 0;
};

// Switches of a run that the command line sets; a run from the prompts has them all off.
struct RunOptions {
  bool verbose = false;        // one line of figures on standard error at the normal end
  std::string export_dir;      // when not empty, the export files are written there at the end
  bool all_blocks = false;     // the export also holds one map per report block
  bool netcdf = false;         // the export also holds hazard.nc
  bool cells = false;          // the export also holds cells.geojson
  bool west_positive = false;  // the deck's longitudes count west: flipped in GIS files
  std::int32_t threads = 0;    // threads of the site loop; 0: HAZBOX_THREADS, else every core
  DeckWatch* watch = nullptr;  // when set, sees the deck as it is read

  // The maps' extra columns: the level of each return period (years), and the yearly rate
  // and return period of each ground motion; units names the ground motions.
  std::vector<float> return_periods;
  std::vector<float> levels;
  std::string units = "table units";
  // The warnings of the run as they are given, and the colour breaks of its report page's map.
  const std::vector<std::string>* warnings = nullptr;
  std::vector<float> map_breaks;
  // The run's site numbers of the sites whose hazard the export disaggregates by magnitude and
  // distance.
  std::vector<std::int32_t> deagg;
};

// Runs one whole batch job and returns the exit status: 0 after the normal end, 1 after any
// other stop code, 2 after an input or file error.
// From the four names typed at the prompts (the first 60 characters of each line):
int run_program(const RunOptions& options = {});
// From four names given as they are:
int run_program(const Files& files, const RunOptions& options = {});

// The end of a run that did not reach its end record, on standard error; both return the exit
// status. A stop: "stop 6666: " and the reason the report gives (and `detail` after it, when
// there is one), then a line end and the code.
int end_with_stop(const Stop& s, const ReportFile& rep, const std::string& detail = "");

// What the 9999 stop of such a window adds on standard error.
inline constexpr char kSplitAdvice[] =
    "hazbox-split cuts the window into runs that fit (hazbox --check DECK says how)";
// What the 2222 stop of a ground motion past the top box level adds on standard error: the
// source, whose header is at deck line `line`, and how far its table reaches.
std::string top_box_detail(const Source& src, std::int32_t line, const RunModel& model);
// An input or file error: its message, also on the report when that is open. Any other fault
// names the deck line after which it happened.
int end_with_error(const RunError& e, const Deck& deck, ReportFile& rep);
// A line end and the four digits of a stop code, the last line a run writes.
void show_code(std::int32_t code);

}  // namespace hazbox
