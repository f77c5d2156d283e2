#include "deck.h"

namespace hazbox {

bool over_one_run(const Grid& g) {
  return g.irows > kSites || g.icols > kSites || std::int64_t{g.irows} * g.icols + g.npts > kSites;
}

void read_head(Deck& deck, ReportFile& rep, RunModel& m, const HeadSteps& steps) {
  const auto step = [&m](const std::function<void(const RunModel&)>& f) {
    if (f) f(m);
  };
  read_title(deck, rep, m.head);
  read_run_mode(deck, rep, m.head);
  step(steps.run_mode_read);
  read_exposure(deck, rep, m.extprb, m.exptim);
  read_grid(deck, rep, m, steps.max_sites);
  step(steps.grid_read);
  if (!steps.table) return;
  read_atten(deck, rep, m.atten);
  BOX(m.scale.scale, m.scale.sigma, m.boxlev, m.nbox);
  step(steps.levels_built);
  // The windows of a split each fit the tables; the whole window need not.
  if (!over_one_run(m.grid)) fill_sincos(rep, m.grid, m.sincos);
}

}  // namespace hazbox
