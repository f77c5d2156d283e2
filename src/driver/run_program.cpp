#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "check_bins.h"
#include "driver.h"
#include "export.h"
#include "file_checks.h"
#include "report.h"
#include "site_loop.h"
#include "smooth.h"
#include "sources.h"
#include "threads.h"

namespace hazbox {

namespace {

// Wall time of the phases of a run, written to the file named by HAZBOX_TIMES (make bench).
class PhaseTimes {
 public:
  enum Phase { reading, area, fault, smoothing, report, count };
  // Charges the time since the last call to phase p.
  void charge(Phase p) {
    const auto now = std::chrono::steady_clock::now();
    seconds_[p] += std::chrono::duration<double>(now - last_).count();
    last_ = now;
  }
  void write() const {
    const char* path = std::getenv("HAZBOX_TIMES");
    if (path == nullptr) return;
    std::ofstream out(path, std::ios::app);
    out << "read " << seconds_[reading] << " area " << seconds_[area] << " fault "
        << seconds_[fault] << " smooth " << seconds_[smoothing] << " report " << seconds_[report]
        << '\n';
  }

 private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
  double seconds_[count] = {};
};

// Every block of the run, made once; the bin arrays alone are about 300 KB. The model is
// filled by read_head and only read after it; the rest changes as the sources go by.
struct Run {
  explicit Run(std::int32_t threads) : sites(threads) {}
  RunModel model;
  Source src;  // the source in hand
  Bins bins;
  ResultSink* sink = nullptr;  // when set, receives the results as they are computed
  DeckWatch* watch = nullptr;  // when set, sees the deck as it is read
  SiteLoop sites;              // its threads and area blocks live for the whole run
  PhaseTimes times;
  std::int32_t sources = 0;  // sources run, for the figures of -v
  std::int32_t reports = 0;  // site reports written after them
  std::string stop_detail;   // what standard error adds to the stop's line
};

// A file name as the run uses it; `typed` holds the whole line when the prompt cut it.
struct Name {
  std::string path;
  std::string typed;
};

constexpr std::size_t kPromptWidth = 60;

// One answer: the first 60 characters of the typed line, without trailing blanks.
Name ask(const char* prompt, const char* what) {
  std::cout << prompt << std::endl;
  check_stdout();
  std::string text;
  if (!std::getline(std::cin, text)) {
    throw FileError(std::string("file error: no file name given for the ") + what);
  }
  const auto trim = [](std::string& s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  };
  trim(text);
  Name n{text.substr(0, kPromptWidth), ""};
  trim(n.path);
  if (n.path.empty()) throw FileError(std::string("file error: empty file name for the ") + what);
  if (text.size() > kPromptWidth) n.typed = text;
  return n;
}

// Opens a file by its name; a name cut at the prompt says so, in the error when the cut name
// cannot be opened and in a warning when it can.
template <class Open>
void open_named(const Name& n, const Open& open) {
  if (n.typed.empty()) return open(n.path);
  const std::string what = "file name longer than " + std::to_string(kPromptWidth) +
                           " characters at the prompt: '" + n.typed + "'";
  const char* advice = "; give the names as arguments instead";
  try {
    open(n.path);
  } catch (const FileError&) {
    throw FileError("file error: " + what + advice);
  }
  std::cerr << "warning: " << what << " is read as '" << n.path << "'" << advice << std::endl;
}

void open_deck(const Name& n, Deck& deck) {
  open_named(n, [&](const std::string& path) { deck.open(path); });
}

void open_outputs(const Name& report, const Name& aux02, const Name& aux03, ReportFile& rep,
                  RecordWriter& aux02_file) {
  open_named(report, [&](const std::string& path) { rep.open(path); });
  open_named(aux02, [&](const std::string& path) { aux02_file = RecordWriter(path); });
  open_named(aux03, [&](const std::string& path) { touch_file(path); });
}

// The prompts. The deck is opened as soon as its name is typed, so that a wrong name is
// reported before the other three questions.
Files open_prompted(Deck& deck, ReportFile& rep, RecordWriter& aux02,
                    const ExportOptions* exports) {
  const Name d = ask("Enter input file name  ", "input deck");
  open_deck(d, deck);
  const Name r = ask("Enter output file name  ", "report");
  const Name a2 = ask("Enter auxilliary file name 02  ", "aux file 02");
  const Name a3 = ask("Enter auxilliary file name 03  ", "aux file 03");
  const Files files{d.path, r.path, a2.path, a3.path};
  check_distinct(files, exports);
  open_outputs(r, a2, a3, rep, aux02);
  return files;
}

Files open_given(const Files& f, Deck& deck, ReportFile& rep, RecordWriter& aux02,
                 const ExportOptions* exports) {
  check_distinct(f, exports);
  open_deck({f.deck, ""}, deck);
  open_outputs({f.report, ""}, {f.aux02, ""}, {f.aux03, ""}, rep, aux02);
  return f;
}

// The site loop of the source in hand. A ground motion past the top box level (2222) names
// the source and how far its table reaches on standard error.
void run_sites(bool first, std::int32_t line, Run& run, ReportFile& rep) {
  try {
    run.sites.run(run.model, run.src, first, rep, run.bins);
  } catch (const Stop& s) {
    if (s.code == 2222) run.stop_detail = top_box_detail(run.src, line, run.model);
    throw;
  }
}

// One source: its records, its tables, its contribution to every site, the smoothing of a
// kind-98 area source, and the report when its iprint asks for one. `line`: its header's.
void run_source(Deck& deck, ReportFile& rep, RecordWriter& aux02, bool first, std::int32_t line,
                Run& run) {
  const RunModel& m = run.model;
  Source& src = run.src;
  ResultSink* sink = run.sink;
  read_source(deck, rep, m.scale, m.roteqr, src);
  build_tables(rep, m.atten, m.boxlev, m.nbox, src);
  if (run.watch != nullptr) run.watch->source_read(m, src, line);
  run.times.charge(PhaseTimes::reading);
  run_sites(first, line, run, rep);
  run.times.charge(src.ifault == 1 ? PhaseTimes::fault : PhaseTimes::area);
  SMOOTH(src.header, src.ifault, m.grid, run.bins);
  run.times.charge(PhaseTimes::smoothing);
  check_bins(deck, src.header, m.grid, run.bins);
  if (sink != nullptr) sink->source_done(src, run.bins);
  if (src.header.iprint >= 0) {
    std::vector<SiteResult> results;
    report_sites(m, src.header.iprint, run.bins, rep, aux02, sink != nullptr ? &results : nullptr,
                 run.sites.pool());
    if (sink != nullptr) sink->block_reported(std::move(results));
    ++run.reports;
  }
  run.times.charge(PhaseTimes::report);
  ++run.sources;
}

// A continued run whose aux file 03 has fewer records than the run has sites goes on with the
// later sites from zero; that is rarely what was meant, so it is said.
void warn_short_aux03(const std::string& path, std::int32_t records, const Grid& grid) {
  const std::int32_t sites = grid.nsite + grid.npts;
  if (records >= sites) return;
  const std::string later = records + 1 == sites ? "site " + std::to_string(sites) + " starts"
                                                 : "sites " + std::to_string(records + 1) + " to " +
                                                       std::to_string(sites) + " start";
  std::cerr << "warning: aux file 03 '" << path << "' holds " << records
            << " site records but this run has " << site_count(grid) << ": " << later
            << " from zero" << std::endl;
}

// What a run does within the head: a continued run's results are read after the run mode (in
// `carried`, their site count) and checked against the grid; the run record follows the box
// levels.
HeadSteps run_steps(const Files& files, RecordWriter& aux02, Run& run, std::int32_t& carried) {
  HeadSteps steps;
  steps.run_mode_read = [&](const RunModel& m) {
    if (m.head.isw != 0) carried = read_aux03(files.aux03, run.bins);
  };
  steps.grid_read = [&](const RunModel& m) {
    check_aux03_sites(files.aux03, carried, m.grid);
    if (m.head.isw != 0) warn_short_aux03(files.aux03, carried, m.grid);
  };
  steps.levels_built = [&aux02](const RunModel& m) {
    write_aux02_run(aux02, m.grid, m.exptim, m.extprb, m.scale);
  };
  return steps;
}

// The deck from its head to the end record. Returns at the normal end, after aux file 03 has
// been rewritten and then the export files; every other end is thrown.
void run_deck(const Files& files, Deck& deck, ReportFile& rep, RecordWriter& aux02, Run& run) {
  ResultSink* sink = run.sink;
  DeckWatch* watch = run.watch;
  if (watch != nullptr) {
    deck.watch([watch](const FixedRead& r) { watch->fixed_read(r); });
    deck.watch_free([watch](const FreeValue& v) { watch->free_value(v); });
  }
  std::int32_t carried = 0;
  try {
    read_head(deck, rep, run.model, run_steps(files, aux02, run, carried));
  } catch (const Stop& s) {
    if (s.code == 9999 && over_one_run(run.model.grid)) run.stop_detail = kSplitAdvice;
    throw;
  }
  if (watch != nullptr) watch->head_read(run.model);
  if (sink != nullptr) sink->run_start(run.model, {files.deck, files.report, carried}, run.bins);

  bool first = true;
  while (begin_source(deck, rep, run.src)) {
    run_source(deck, rep, aux02, first, deck.line(), run);
    first = false;
  }
  if (sink != nullptr) sink->run_end(run.bins);
  finish_run(files, run.model.grid, run.bins, rep, aux02);
  if (sink != nullptr) sink->commit();
  run.times.charge(PhaseTimes::report);
}

// -v: what the run did and what it cost, one line.
void show_figures(const Run& run, std::clock_t cpu0, std::chrono::steady_clock::time_point t0) {
  const double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  char times[64];
  std::snprintf(times, sizeof times, "cpu %.2f s, wall %.2f s", cpu, wall);
  std::cerr << "hazbox: " << site_count(run.model.grid) << ", " << run.sources << " source"
            << (run.sources == 1 ? "" : "s") << ", " << run.reports << " site report"
            << (run.reports == 1 ? "" : "s") << " written, " << times << std::endl;
}

// A run too large for the memory it may use (a batch job's limit) ends as a file error.
std::string out_of_memory(const Deck& deck) {
  return "file error: out of memory after deck line " + std::to_string(deck.line()) +
         ": the run needs more memory than it may use";
}

int run_with(const RunOptions& options, const Files* given) {
  const std::clock_t cpu0 = std::clock();
  const auto t0 = std::chrono::steady_clock::now();
  std::unique_ptr<Run> run;
  Deck deck;
  ReportFile rep;
  RecordWriter aux02;
  int status = 0;
  ignore_write_signals();
  const ExportOptions exports{options.export_dir, options.all_blocks,    options.netcdf,
                              options.cells,      options.west_positive, options.return_periods,
                              options.levels,     options.units,         options.warnings,
                              options.map_breaks, options.deagg};
  const ExportOptions* to = options.export_dir.empty() ? nullptr : &exports;
  std::unique_ptr<Exporter> exporter;
  try {
    run = std::make_unique<Run>(options.threads > 0 ? options.threads : default_threads());
    run->watch = options.watch;
    if (to != nullptr) {
      prepare_export_dir(exports.dir);
      exporter = std::make_unique<Exporter>(exports);
      run->sink = exporter.get();
      run->sites.set_level_pass(exporter->level_pass());
    }
    const Files files = given != nullptr ? open_given(*given, deck, rep, aux02, to)
                                         : open_prompted(deck, rep, aux02, to);
    run_deck(files, deck, rep, aux02, *run);
    if (options.verbose) show_figures(*run, cpu0, t0);
    show_code(7777);
  } catch (const Stop& s) {
    status = end_with_stop(s, rep, run ? run->stop_detail : std::string());
  } catch (const RunError& e) {
    status = end_with_error(e, deck, rep);
  } catch (const std::bad_alloc&) {
    status = end_with_error(FileError(out_of_memory(deck)), deck, rep);
  }
  // After a stop or an error, which is the run's one ending, the files are closed as they are.
  rep.close();
  if (run) run->times.write();
  try {
    aux02.close();
  } catch (const RunError&) {
  }
  return status;
}

}  // namespace

int run_program(const RunOptions& options) { return run_with(options, nullptr); }

int run_program(const Files& files, const RunOptions& options) { return run_with(options, &files); }

}  // namespace hazbox
