#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "driver.h"
#include "report.h"
#include "results.h"
#include "site_loop.h"
#include "smooth.h"
#include "sources.h"
#include "stop.h"

namespace hazbox {

namespace {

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
  Ebox ebox{"ebox"};
  Source src;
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
void run_source(Deck& deck, ReportFile& rep, RecordWriter& aux02, bool first, Run& run,
                ResultSink* sink) {
  Source& src = run.src;
  read_source(deck, rep, run.scale, run.roteqr, src);
  build_tables(rep, run.atten, run.boxlev, run.nbox, src);
  SITES(SiteContext{first, run.grid, src, run.atten, run.boxlev, rep, run.bins}, run.ebox);
  SMOOTH(src.header, src.ifault, run.grid, run.bins, run.ebox);
  if (sink != nullptr) sink->source_done(src.header, run.bins);
  run.exptim.iprint = src.header.iprint;
  if (src.header.iprint >= 0) {
    report_sites(run.head, run.extprb, run.exptim, run.grid, run.scale, run.roteqr, run.sincos,
                 run.boxlev, run.nbox, run.bins, rep, aux02, sink);
  }
  run.head.isw = 1;
}

// The deck from its head to the end record. Returns at the normal end, after aux file 03 has
// been rewritten; every other end is thrown.
void run_deck(const Files& files, Deck& deck, ReportFile& rep, RecordWriter& aux02, Run& run,
              ResultSink* sink) {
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
  if (sink != nullptr) {
    sink->run_start(RunSetup{run.head, run.extprb, run.exptim, run.scale, run.grid, run.roteqr,
                             run.sincos, run.boxlev, run.nbox, carried, files.deck},
                    run.bins);
  }

  bool first = true;
  while (begin_source(deck, rep, run.src)) {
    run_source(deck, rep, aux02, first, run, sink);
    first = false;
  }
  write_aux03(files.aux03, run.grid, run.bins);
  if (sink != nullptr) sink->run_end(run.bins);
}

void show_code(std::int32_t code) {
  char b[8];
  std::snprintf(b, sizeof b, "%04d", static_cast<int>(code));
  std::cerr << '\n' << b << std::endl;
}

}  // namespace

int run_program(ResultSink* sink) {
  auto run = std::make_unique<Run>();
  Deck deck;
  ReportFile rep;
  RecordWriter aux02;
  int status = 0;
  try {
    const Files files = ask_names();
    deck.open(files.deck);
    rep.open(files.report);
    aux02 = RecordWriter(files.aux02);
    touch_file(files.aux03);
    run_deck(files, deck, rep, aux02, *run, sink);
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
  try {
    aux02.close();
  } catch (const RunError& e) {
    std::cerr << e.what() << std::endl;
    status = 2;
  }
  return status;
}

}  // namespace hazbox
