#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "faultgeom.h"
#include "indpt.h"
#include "ordered_parallel.h"

namespace hazbox {

namespace {

// Every break at least as long as the fault (flen km of tlen) becomes one whole-fault rupture
// with their summed weight; the breaks that remain are all shorter than the fault.
void break_tables(float flen, float tlen, const Recur& recur, const Breaks& b, FaultBreaks& t) {
  for (std::int32_t l = 1; l <= recur.nlev; ++l) {
    for (std::int32_t n = 1; n <= b.nbrk; ++n) {
      t.rlf(n, l) = b.rl(n, l);
      t.wbrkf(n, l) = b.wbrk(n);
    }
    std::int32_t nb = b.nbrk;
    if (nb >= 1 && flen <= t.rlf(1, l)) {
      t.rlf(1, l) = flen;
      while (nb > 1 && flen <= t.rlf(2, l)) {
        t.wbrkf(1, l) = t.wbrkf(1, l) + t.wbrkf(2, l);
        for (std::int32_t n = 2; n < nb; ++n) {
          t.rlf(n, l) = t.rlf(n + 1, l);
          t.wbrkf(n, l) = t.wbrkf(n + 1, l);
        }
        nb = nb - 1;
      }
    }
    t.nbrkf(l) = nb;
    for (std::int32_t n = 1; n <= nb; ++n) {
      // Used only for breaks shorter than the fault (a whole-fault one divides by 0 here).
      t.per_km(n, l) = t.wbrkf(n, l) / (flen - t.rlf(n, l));
    }
    t.rfault(l) = flen / tlen * recur.occ(l);
    for (std::int32_t n = 1; n <= nb; ++n) {
      t.cover(n, l) = t.rfault(l) / (flen - t.rlf(n, l));
      t.half(n, l) = t.rlf(n, l) / 2.0f;
      t.rw(n, l) = recur.occ(l) * t.wbrkf(n, l);
    }
    for (std::int32_t n = 1; n <= nb; ++n) {
      float dens = 0.0f;
      for (std::int32_t m = n; m <= nb; ++m) dens = dens + t.per_km(m, l);
      t.dens(n, l) = dens;
    }
  }
}

}  // namespace

void fault_breaks(const Faults& faults, const Recur& recur, const Breaks& breaks,
                  const Dtable& dtable, SourceBreaks& tables, WorkerPool* pool) {
  for (std::int32_t l = 1; l <= recur.nlev; ++l) {
    const std::int32_t jmax = dtable.jmax(l);
    tables.falls(l) =
        jmax >= 1 && jmax <= dtable.rdist.rows() && falling(dtable.rdist.col(l), jmax);
  }
  // Where the stretch of each fault's positions starts; those beyond the room are not
  // tabulated (fault_general walks them for each site).
  std::array<std::int32_t, 27> start{};
  for (std::int32_t k = 1; k <= faults.nflt; ++k) {
    const auto u = static_cast<std::size_t>(k);
    FaultBreaks& brk = tables.per_fault[u - 1];
    break_tables(faults.flen(k), faults.tlen, recur, breaks, brk);
    start[u] = start[u - 1] + std::min(count_positions(faults, k, recur.nlev, brk),
                                       SourceBreaks::kPositions - start[u - 1]);
  }
  // A fault a thread; each fault's positions go to its own stretch, so nothing is replayed.
  const auto place = [&](std::int32_t k) {
    const auto u = static_cast<std::size_t>(k);
    place_positions(faults, k, recur.nlev, tables.per_fault[u - 1], tables.positions.get(),
                    start[u - 1], start[u]);
  };
  OrderedParallel<26> ordered;  // a slot for each fault a source may have
  const std::int32_t placed = ordered.run(
      pool, OrderedPlan{faults.nflt}, [&](std::int32_t item, std::int32_t) { place(item + 1); },
      [](std::int32_t) {});
  // A fault that failed on a thread fails again here, with the faults after it in order.
  for (std::int32_t k = placed + 1; k <= faults.nflt; ++k) place(k);
}

void FAULT(float xs, float ys, const RunModel& model, const Source& src, const SiteWork& w,
           float& site_sdmin, const SourceBreaks* tables) {
  const Faults& faults = src.faults;
  const Recur& recur = src.recur;
  const Breaks& breaks = src.breaks;
  const Dtable& dtable = src.dtable;
  Fdist fdist;
  Fproj fproj;
  // Worked out here only without tables: an empty optional of it would be cleared (9 KB) on
  // every call.
  std::unique_ptr<FaultBreaks> own;
  float sdmin = site_sdmin;
  for (std::int32_t k = 1; k <= faults.nflt; ++k) {
    CLDIS(xs, ys, k, faults, fdist, fproj);
    if (tables == nullptr) {
      own = std::make_unique<FaultBreaks>();
      break_tables(faults.flen(k), faults.tlen, recur, breaks, *own);
    }
    const FaultBreaks& brk =
        tables != nullptr ? tables->per_fault[static_cast<std::size_t>(k - 1)] : *own;
    const RupturePosition* positions = tables != nullptr ? tables->positions.get() : nullptr;
    const Vec<std::int32_t, 25>* falls = tables != nullptr ? &tables->falls : nullptr;
    const float dclose = std::sqrt(fdist.dmin2);
    // The site's shortest distance is read from a copy: the threads of the site loop write
    // those of neighbouring sites, which share its cache line.
    if (sdmin > dclose) {
      sdmin = dclose;
      site_sdmin = dclose;
    }
    const FaultView view{faults, k,         recur, dtable, model,   fdist, fproj,
                         brk,    positions, falls, dclose, w.mbins, w.rep, w.screen};
    if (fdist.icase == 0) {
      fault_general(view, w.ebox);
    } else {
      fault_branches(view, src.header.ddum, w.ebox);
    }
  }
}

}  // namespace hazbox
