// The site loop of one source: every grid site of the run window row by row, then the line
// sites, each receiving the source's contribution in its bins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "deck.h"
#include "faultgeom.h"
#include "hazard.h"
#include "ordered_parallel.h"
#include "report_file.h"
#include "sizes.h"
#include "sources.h"
#include "worker_pool.h"

namespace hazbox {

class LevelPass;

// What the site loop works in: the bins of the site in hand, and the blocks the area code
// keeps from one site and source to the next.
struct SiteScratch {
  Ebox ebox{"ebox"};
  AreaBlocks area;
  AreaLevels levels;  // of the area source in hand (area_levels)
  // The break tables and rupture positions of the fault source in hand (fault_breaks); a
  // thread's own scratch has none, its threads share those of the loop's.
  std::unique_ptr<SourceBreaks> faults;
  SiteScratch() : faults(std::make_unique<SourceBreaks>()) {}
  explicit SiteScratch(std::nullptr_t) {}
};

// The sites of the source src on one thread, in order, each adding to its bins; the first
// source of the run starts every site from empty bins. Report lines go to rep and the fault
// code's screen warnings to standard output; src.mbins serves as SPREAD's scratch.
void SITES(const RunModel& model, Source& src, bool first_source, ReportFile& rep, Bins& bins,
           SiteScratch& scratch);

// The site loop of every source of a run, on a pool of threads made once. Each thread works
// in scratch of its own; the report lines and screen warnings of each site are written after
// the loop in site order, and the area blocks are left as the last site in order left them,
// so that every output is the same as on one thread. A site that stops the run (or fails)
// has the source's site loop done again on one thread, in order, from the bins it started
// from: its stop, dump and every line before them come out as on one thread.
class SiteLoop {
 public:
  explicit SiteLoop(std::int32_t threads);
  ~SiteLoop();
  SiteLoop(const SiteLoop&) = delete;
  SiteLoop& operator=(const SiteLoop&) = delete;

  std::int32_t threads() const { return threads_; }
  SiteScratch& scratch() { return scratch_; }  // the run's own, used on one thread
  WorkerPool* pool() { return pool_.get(); }   // none on one thread
  // SITES on the threads (the same arguments and outputs).
  void run(const RunModel& model, Source& src, bool first_source, ReportFile& rep, Bins& bins);
  // The chosen sites whose bins the loop also works out level by level after each source.
  void set_level_pass(LevelPass* pass) { level_pass_ = pass; }

  struct Pass;    // the source's pass over the sites, which every site reads
  struct Worker;  // one thread's scratch and output
  struct Note;    // what a site left for its replay
  struct Saved;   // the bins a source's site loop started from

 private:
  // Site item + 1 on the thread worker; its replay, in site order on the calling thread.
  void work_site(std::int32_t item, std::int32_t worker);
  void replay_site(std::int32_t item);
  bool parallel(const Pass& pass, ReportFile& rep, std::int32_t nsites);
  void write_logs(ReportFile& rep);
  void pass_levels(const RunModel& model, const Source& src);

  std::int32_t threads_;
  SiteScratch scratch_;
  std::unique_ptr<WorkerPool> pool_;
  std::vector<std::unique_ptr<Worker>> workers_;
  const Pass* pass_ = nullptr;
  // A slot for every site: the loop's threads never wait for the replay.
  OrderedParallel<kSites> ordered_;
  std::vector<Note> notes_;  // of site item + 1 (a site beyond the bins' kSites fails first)
  static constexpr std::int32_t kKept = 9;  // crossing points 1..4 (x and y) and the angle
  // The area blocks as the last site in order that wrote them left them, and the sites that
  // wrote something, in order (worker, entry of its log): put out once every site is done.
  float kept_[kKept] = {};
  std::uint32_t kept_set_ = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> logged_;
  std::unique_ptr<Saved> saved_;
  LevelPass* level_pass_ = nullptr;
};

}  // namespace hazbox
