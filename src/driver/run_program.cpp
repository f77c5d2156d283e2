#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "driver.h"
#include "report.h"
#include "site_loop.h"
#include "smooth.h"
#include "sources.h"
#include "stop.h"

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

// Every block of the run, made once; the bin arrays alone are about 300 KB.
struct Run {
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
  Bins bins;
  SiteLoop sites{default_threads()};  // its area blocks live for the whole run
  Source src;
  PhaseTimes times;
};

struct Files {
  std::string deck, report, aux02, aux03;
};

// One answer: the first 60 characters of the typed line, without trailing blanks.
std::string ask(const char* prompt, const char* what) {
  std::cout << prompt << std::endl;
  std::string text;
  if (!std::getline(std::cin, text)) {
    throw FileError(std::string("file error: no file name given for the ") + what);
  }
  text = text.substr(0, 60);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
  if (text.empty()) throw FileError(std::string("file error: empty file name for the ") + what);
  return text;
}

Files ask_names() {
  Files f;
  f.deck = ask("Enter input file name  ", "input deck");
  f.report = ask("Enter output file name  ", "report");
  f.aux02 = ask("Enter auxilliary file name 02  ", "aux file 02");
  f.aux03 = ask("Enter auxilliary file name 03  ", "aux file 03");
  return f;
}

// One source: its records, its tables, its contribution to every site, the smoothing of a
// kind-98 area source, and the report when its iprint asks for one.
void run_source(Deck& deck, ReportFile& rep, RecordWriter& aux02, bool first, Run& run) {
  Source& src = run.src;
  read_source(deck, rep, run.scale, run.roteqr, src);
  build_tables(rep, run.atten, run.boxlev, run.nbox, src);
  run.times.charge(PhaseTimes::reading);
  run.sites.run(SiteContext{first, run.grid, src, run.atten, run.boxlev, rep, run.bins});
  run.times.charge(src.ifault == 1 ? PhaseTimes::fault : PhaseTimes::area);
  SMOOTH(src.header, src.ifault, run.grid, run.bins, run.sites.scratch().ebox);
  run.times.charge(PhaseTimes::smoothing);
  run.exptim.iprint = src.header.iprint;
  if (src.header.iprint >= 0) {
    report_sites(run.head, run.extprb, run.exptim, run.grid, run.scale, run.roteqr, run.sincos,
                 run.boxlev, run.nbox, run.bins, rep, aux02);
  }
  run.times.charge(PhaseTimes::report);
  run.head.isw = 1;
}

// The deck from its head to the end record. Returns at the normal end, after aux file 03 has
// been rewritten; every other end is thrown.
void run_deck(const Files& files, Deck& deck, ReportFile& rep, RecordWriter& aux02, Run& run) {
  read_title(deck, rep, run.head);
  read_run_mode(deck, rep, run.head);
  std::int32_t carried = 0;
  if (run.head.isw != 0) carried = read_aux03(files.aux03, run.bins);
  read_exposure(deck, rep, run.extprb, run.exptim);
  read_grid(deck, rep, run.head.sigmax, run.scale, run.roteqr, run.sincos, run.grid);
  check_aux03_sites(files.aux03, carried, run.grid);
  read_atten(deck, rep, run.atten);
  BOX(run.scale.scale, run.scale.sigma, run.boxlev, run.nbox);
  write_aux02_run(aux02, run.grid, run.exptim, run.extprb, run.scale);
  fill_sincos(rep, run.grid, run.sincos);

  bool first = true;
  while (begin_source(deck, rep, run.src)) {
    run_source(deck, rep, aux02, first, run);
    first = false;
  }
  write_aux03(files.aux03, run.grid, run.bins);
  run.times.charge(PhaseTimes::report);
}

void show_code(std::int32_t code) {
  char b[8];
  std::snprintf(b, sizeof b, "%04d", static_cast<int>(code));
  std::cerr << '\n' << b << std::endl;
}

}  // namespace

int run_program() {
  std::unique_ptr<Run> run;
  Deck deck;
  ReportFile rep;
  RecordWriter aux02;
  int status = 0;
  try {
    run = std::make_unique<Run>();
    const Files files = ask_names();
    deck.open(files.deck);
    rep.open(files.report);
    aux02 = RecordWriter(files.aux02);
    touch_file(files.aux03);
    run_deck(files, deck, rep, aux02, *run);
    show_code(7777);
  } catch (const Stop& s) {
    show_code(s.code);
    status = 1;
  } catch (const RunError& e) {
    std::string message = e.what();
    if (dynamic_cast<const InputError*>(&e) == nullptr &&
        dynamic_cast<const FileError*>(&e) == nullptr) {
      message = "error after deck line " + std::to_string(deck.line()) + ": " + message;
    }
    if (rep.is_open()) rep.line(" " + message);
    std::cerr << message << std::endl;
    status = 2;
  }
  rep.close();
  if (run) run->times.write();
  try {
    aux02.close();
  } catch (const RunError& e) {
    std::cerr << e.what() << std::endl;
    status = 2;
  }
  return status;
}

}  // namespace hazbox
