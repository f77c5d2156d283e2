// The contribution of the source in hand to a few chosen sites, level by level: the bins that
// each of its magnitude levels alone brings to each of those sites.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "hazard.h"
#include "sizes.h"

namespace hazbox {

struct RunModel;
struct Source;
class WorkerPool;

// Every level of an area source, and of a fault source, adds to a site's bins on its own (the
// bins are sums over the levels), so each level's part is the source worked out again with
// the rates of the other levels set to 0. Only the chosen sites pay for it.
class LevelPass {
 public:
  explicit LevelPass(std::vector<std::int32_t> sites);
  ~LevelPass();
  LevelPass(const LevelPass&) = delete;
  LevelPass& operator=(const LevelPass&) = delete;

  // The run's site numbers of the chosen sites, as given.
  const std::vector<std::int32_t>& sites() const { return sites_; }
  // After the site loop of a source: each level's bins at each chosen site, the levels on the
  // threads of pool when one is given. Writes nothing to the report or the screen and leaves
  // the run's bins as they are.
  void run(const RunModel& model, const Source& src, WorkerPool* pool = nullptr);
  // Of the source last run: its levels, and the bins of level l (1..nlev) at chosen site i
  // (0-based, in the order given).
  std::int32_t nlev() const { return nlev_; }
  const Ebox& part(std::size_t i, std::int32_t l) const {
    return parts_[i * kSourceLevels + static_cast<std::size_t>(l - 1)];
  }

 private:
  struct Scratch;
  void run_level(const RunModel& model, std::int32_t l, Scratch& w);
  std::vector<std::int32_t> sites_;
  std::int32_t nlev_ = 0;
  std::vector<float> occ_;                         // the source's rate of each level
  std::vector<Ebox> parts_;                        // (level, site), level fastest
  std::vector<std::unique_ptr<Scratch>> scratch_;  // a thread's own, made when first needed
};

}  // namespace hazbox
