#include "level_pass.h"

#include <ostream>
#include <streambuf>

#include "cellgeom.h"
#include "deck.h"
#include "faultgeom.h"
#include "intrinsics.h"
#include "ordered_parallel.h"
#include "report_file.h"
#include "sources.h"
#include "worker_pool.h"

namespace hazbox {

namespace {

// Swallows what the pass would write: the site loop has already written it once.
class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

struct Place {
  float xs, ys;
  std::int32_t row, col;
};

// Site isite of the loop's order: a grid site row by row, then the line sites.
Place place_of(const Grid& g, std::int32_t isite) {
  const std::int32_t ngrid = g.has_grid() ? g.nsite : 0;
  if (isite > ngrid) {
    const std::int32_t n = isite - ngrid;
    return {g.xpt(n), g.ypt(n), 1, n};
  }
  const std::int32_t ncols = g.icol2 - g.icol1 + 1;
  const std::int32_t i = g.irow1 + (isite - 1) / ncols;
  const std::int32_t j = g.icol1 + (isite - 1) % ncols;
  return {(g.xul - static_cast<float>(j - 1) * g.dlon) * kEarthRadius,
          (g.yul - static_cast<float>(i - 1) * g.delta) * kEarthRadius, i, j};
}

}  // namespace

struct LevelPass::Scratch {
  NullBuffer sink;
  std::ostream quiet{&sink};
  ReportFile rep;
  AreaBlocks blocks;
  AreaLevels levels;
  Mbins mbins;
  Ebox ebox{"ebox"};
  Source src;  // the source in hand with the rates of all levels but one at 0
  Scratch() { rep.attach(quiet); }
};

LevelPass::LevelPass(std::vector<std::int32_t> sites) : sites_(std::move(sites)) {
  parts_.assign(sites_.size() * kSourceLevels, Ebox{"part"});
}

LevelPass::~LevelPass() = default;

void LevelPass::run(const RunModel& model, const Source& src, WorkerPool* pool) {
  nlev_ = src.recur.nlev;
  occ_.assign(static_cast<std::size_t>(nlev_), 0.0f);
  for (std::int32_t l = 1; l <= nlev_; ++l)
    occ_[static_cast<std::size_t>(l - 1)] = src.recur.occ(l);
  const std::size_t threads = pool != nullptr ? static_cast<std::size_t>(pool->threads()) : 1;
  while (scratch_.size() < threads) scratch_.push_back(std::make_unique<Scratch>());
  for (const auto& w : scratch_) {
    w->src = src;
    w->mbins = src.mbins;
  }
  // The levels are independent: a level a thread, each with scratch of its own.
  OrderedParallel<kSourceLevels> ordered;
  const std::int32_t done = ordered.run(
      pool, OrderedPlan{nlev_},
      [&](std::int32_t item, std::int32_t worker) {
        run_level(model, item + 1, *scratch_[static_cast<std::size_t>(worker)]);
      },
      [](std::int32_t) {});
  // A level that failed on a thread fails again here, on the calling thread.
  for (std::int32_t l = done + 1; l <= nlev_; ++l) run_level(model, l, *scratch_[0]);
}

void LevelPass::run_level(const RunModel& model, std::int32_t l, Scratch& w) {
  Source& s = w.src;
  for (std::int32_t m = 1; m <= nlev_; ++m) s.recur.occ(m) = 0.0f;
  s.recur.occ(l) = occ_[static_cast<std::size_t>(l - 1)];
  if (s.ifault != 1) area_levels(s.area, s.recur, s.dtable, w.levels);
  for (std::size_t i = 0; i < sites_.size(); ++i) {
    const Place p = place_of(model.grid, sites_[i]);
    Ebox& part = parts_[i * kSourceLevels + static_cast<std::size_t>(l - 1)];
    w.ebox.fill(0.0f);
    const SiteWork work{w.rep, w.quiet, w.mbins, w.ebox, w.blocks, w.levels};
    if (s.ifault == 1) {
      float sdmin = 9999.999f;  // the run's shortest distances are the site loop's
      FAULT(p.xs, p.ys, model, s, work, sdmin);
    } else {
      AREA(p.xs, p.ys, p.row, p.col, s, work);
    }
    part = w.ebox;
  }
}

}  // namespace hazbox
