#include "site_loop.h"

#include <bit>
#include <iostream>

#include "cellgeom.h"
#include "faultgeom.h"
#include "intrinsics.h"
#include "level_pass.h"

namespace hazbox {

namespace {

std::int32_t grid_sites(const Grid& g) {
  return g.has_grid() ? (g.irow2 - g.irow1 + 1) * (g.icol2 - g.icol1 + 1) : 0;
}

}  // namespace

struct SiteLoop::Pass {
  const RunModel& model;
  Source& src;        // its mbins are SPREAD's scratch on the calling thread
  bool first_source;  // the first source of the run starts every site from empty bins
  Bins& bins;
  const SourceBreaks* breaks;  // of every fault of the source
};

namespace {

// One site: its bins are loaded (or started), the source adds to them, they go back.
void visit(const SiteLoop::Pass& p, const SiteWork& w, std::int32_t isite, float xs, float ys,
           std::int32_t row, std::int32_t col) {
  Ebox& ebox = w.ebox;
  if (p.first_source) {
    ebox.fill(0.0f);
    p.bins.sdmin(isite) = 9999.999f;
  } else {
    for (std::int32_t m = 1; m <= kBins; ++m) ebox(m) = p.bins.esite(m, isite);
  }
  if (p.src.ifault == 1) {
    FAULT(xs, ys, p.model, p.src, w, p.bins.sdmin(isite), p.breaks);
  } else {
    AREA(xs, ys, row, col, p.src, w);
  }
  for (std::int32_t m = 1; m <= kBins; ++m) p.bins.esite(m, isite) = ebox(m);
}

// Site isite of the loop's order: a grid site row by row, then the line sites.
void visit_number(const SiteLoop::Pass& p, const SiteWork& w, std::int32_t isite) {
  const Grid& g = p.model.grid;
  const std::int32_t ngrid = grid_sites(g);
  if (isite <= ngrid) {
    const std::int32_t ncols = g.icol2 - g.icol1 + 1;
    const std::int32_t i = g.irow1 + (isite - 1) / ncols;
    const std::int32_t j = g.icol1 + (isite - 1) % ncols;
    const float xs = (g.xul - static_cast<float>(j - 1) * g.dlon) * kEarthRadius;
    const float ys = (g.yul - static_cast<float>(i - 1) * g.delta) * kEarthRadius;
    visit(p, w, isite, xs, ys, i, j);
  } else {
    const std::int32_t n = isite - ngrid;
    visit(p, w, isite, g.xpt(n), g.ypt(n), 1, n);
  }
}

// The area blocks a dump may show (SiteLoop::kKept of them): crossing points 1..4 (x and y)
// and the angle.
float* kept(AreaBlocks& b, std::int32_t e) {
  if (e == 8) return &b.angle;
  return e < 4 ? &b.quadc.xc(e + 1) : &b.quadc.yc(e - 3);
}

// A signalling NaN, which no arithmetic produces: what a site did not write still holds it.
constexpr std::uint32_t kUnwritten = 0x7fa5a5a5u;

bool unwritten(float v) { return std::bit_cast<std::uint32_t>(v) == kUnwritten; }

}  // namespace

void SITES(const RunModel& model, Source& src, bool first_source, ReportFile& rep, Bins& bins,
           SiteScratch& scratch) {
  if (src.ifault == 1) {
    fault_breaks(src.faults, src.recur, src.breaks, src.dtable, *scratch.faults);
  } else {
    area_levels(src.area, src.recur, src.dtable, scratch.levels);
  }
  const SiteLoop::Pass p{model, src, first_source, bins, scratch.faults.get()};
  const SiteWork w{rep, std::cout, src.mbins, scratch.ebox, scratch.area, scratch.levels};
  const std::int32_t n = grid_sites(model.grid) + model.grid.npts;
  for (std::int32_t isite = 1; isite <= n; ++isite) visit_number(p, w, isite);
}

struct SiteLoop::Worker {
  std::ostringstream report_text, screen_text;
  ReportFile rep;
  SiteScratch scratch{nullptr};
  Mbins mbins;
  struct Entry {
    std::string report, screen;
    std::string words;  // the report's last words after the site, "" when it wrote none
  };
  std::vector<Entry> log;  // the sites that wrote something, in order

  Worker() { rep.attach(report_text); }
};

struct SiteLoop::Note {
  float kept[kKept];
  std::uint32_t written;       // bit e: the site wrote kept value e
  std::int32_t worker, entry;  // its lines: entry of that worker's log, -1 none
};

struct SiteLoop::Saved {
  Mat<float, kBins, kSites> esite{"esite"};
  Vec<float, kSites> sdmin{"sdmin"};
};

SiteLoop::SiteLoop(std::int32_t threads) : threads_(threads) {
  if (threads_ > 1) {
    pool_ = std::make_unique<WorkerPool>(threads_);
    for (std::int32_t t = 0; t < threads_; ++t) workers_.push_back(std::make_unique<Worker>());
    notes_.resize(kSites);
    logged_.reserve(kSites);
    saved_ = std::make_unique<Saved>();
  }
}

SiteLoop::~SiteLoop() = default;

void SiteLoop::run(const RunModel& model, Source& src, bool first_source, ReportFile& rep,
                   Bins& bins) {
  const std::int32_t n = grid_sites(model.grid) + model.grid.npts;
  if (threads_ > 1 && n > 1) {
    if (parallel(Pass{model, src, first_source, bins, scratch_.faults.get()}, rep, n)) {
      return pass_levels(model, src);
    }
    // A site stopped: the whole source again on one thread, from the bins it started from.
    if (!first_source) bins.esite = saved_->esite;
    bins.sdmin = saved_->sdmin;
  }
  SITES(model, src, first_source, rep, bins, scratch_);
  pass_levels(model, src);
}

void SiteLoop::pass_levels(const RunModel& model, const Source& src) {
  if (level_pass_ != nullptr) level_pass_->run(model, src, pool_.get());
}

bool SiteLoop::parallel(const Pass& c, ReportFile& rep, std::int32_t nsites) {
  if (!c.first_source) saved_->esite = c.bins.esite;
  saved_->sdmin = c.bins.sdmin;
  const Source& s = c.src;
  if (s.ifault == 1) {
    fault_breaks(s.faults, s.recur, s.breaks, s.dtable, *scratch_.faults, pool_.get());
  } else {
    area_levels(s.area, s.recur, s.dtable, scratch_.levels);
  }
  for (auto& w : workers_) {
    if (c.src.ifault == 1) {
      w->mbins = c.src.mbins;
    } else {
      w->scratch.levels = scratch_.levels;
    }
    w->log.clear();
    // What a site that failed last time had begun to write.
    w->report_text.str("");
    w->screen_text.str("");
    w->rep.forget_words();
  }
  kept_set_ = 0;
  logged_.clear();
  pass_ = &c;
  const std::int32_t done = ordered_.run(
      pool_.get(), OrderedPlan{nsites, 0, true},
      [this](std::int32_t item, std::int32_t worker) { work_site(item, worker); },
      [this](std::int32_t item) { replay_site(item); });
  pass_ = nullptr;
  if (done < nsites) return false;
  for (std::int32_t e = 0; e < kKept; ++e) {
    if ((kept_set_ >> e & 1u) != 0) *kept(scratch_.area, e) = kept_[e];
  }
  write_logs(rep);
  return true;
}

void SiteLoop::work_site(std::int32_t item, std::int32_t worker) {
  Worker& w = *workers_[static_cast<std::size_t>(worker)];
  const Pass& c = *pass_;
  Source& s = c.src;
  const SiteWork work{w.rep,          w.screen_text,  s.ifault == 1 ? w.mbins : s.mbins,
                      w.scratch.ebox, w.scratch.area, w.scratch.levels};
  for (std::int32_t e = 0; e < kKept; ++e) {
    *kept(w.scratch.area, e) = std::bit_cast<float>(kUnwritten);
  }
  visit_number(c, work, item + 1);
  Note& note = notes_[static_cast<std::size_t>(item)];
  note.written = 0;
  for (std::int32_t e = 0; e < kKept; ++e) {
    const float v = *kept(w.scratch.area, e);
    if (unwritten(v)) continue;
    note.kept[e] = v;
    note.written |= 1u << e;
  }
  note.worker = worker;
  note.entry = -1;
  if (w.report_text.tellp() > 0 || w.screen_text.tellp() > 0) {
    note.entry = static_cast<std::int32_t>(w.log.size());
    w.log.push_back({w.report_text.str(), w.screen_text.str(), w.rep.last_words()});
    w.rep.forget_words();
    w.report_text.str("");
    w.screen_text.str("");
  }
}

void SiteLoop::replay_site(std::int32_t item) {
  const Note& note = notes_[static_cast<std::size_t>(item)];
  for (std::int32_t e = 0; e < kKept; ++e) {
    if ((note.written >> e & 1u) != 0) kept_[e] = note.kept[e];
  }
  kept_set_ |= note.written;
  if (note.entry >= 0) logged_.emplace_back(note.worker, note.entry);
}

void SiteLoop::write_logs(ReportFile& rep) {
  for (const auto& [worker, entry] : logged_) {
    const Worker::Entry& e =
        workers_[static_cast<std::size_t>(worker)]->log[static_cast<std::size_t>(entry)];
    rep.replay(e.report, e.words);
    std::cout << e.screen;
  }
}

}  // namespace hazbox
