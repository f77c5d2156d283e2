#include <algorithm>
#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "report.h"
#include "results.h"
#include "worker_pool.h"

namespace hazbox {

namespace {

// A site as the report shows it: its number, lon and lat.
struct ReportedSite {
  std::int32_t isite;
  float lon, lat;
};

// Grid sites of the inner window row by row (the border rows and columns are only there for
// the smoothing), then the line sites: site n = 0, 1, .. of the report.
class SiteOrder {
 public:
  SiteOrder(const Grid& grid, const Roteqr& roteqr, const Sincos& sincos)
      : grid_(grid), roteqr_(roteqr), sincos_(sincos) {
    if (grid.has_grid()) {
      rows_ = std::max(0, grid.irow2 - grid.irow1 - 2 * grid.nbord + 1);
      cols_ = std::max(0, grid.icol2 - grid.icol1 - 2 * grid.nbord + 1);
    }
  }
  std::int32_t size() const { return rows_ * cols_ + grid_.npts; }
  ReportedSite at(std::int32_t n) const {
    if (n < rows_ * cols_) {
      const std::int32_t i = grid_.irow1 + grid_.nbord + n / cols_;
      const std::int32_t j = grid_.icol1 + grid_.nbord + n % cols_;
      ReportedSite s{grid_.site_number(i, j), 0.0f, 0.0f};
      BACKW(roteqr_, sincos_, j, i, s.lon, s.lat);
      return s;
    }
    const std::int32_t m = n - rows_ * cols_ + 1;
    return ReportedSite{grid_.nsite + m, grid_.plon(m), grid_.plat(m)};
  }

 private:
  const Grid& grid_;
  const Roteqr& roteqr_;
  const Sincos& sincos_;
  std::int32_t rows_ = 0, cols_ = 0;
};

// What every site's report reads.
struct ReportSetup {
  const Head& head;
  const Extprb& extprb;
  const Exptim& exptim;
  const Scale& scale;
  const Boxlev& boxlev;
  const Nbox& nbox;
  const Bins& bins;
  std::string title;  // with its page break
};

// The title line, OUT on esite + eold of the site, as iprint asks.
void report_site(const ReportSetup& r, const ReportedSite& s, ReportFile& rep, Ebox& ebox,
                 OutWork& w) {
  for (std::int32_t k = 1; k <= r.nbox.nbox; ++k) {
    ebox(k) = r.bins.esite(k, s.isite) + r.bins.eold(k, s.isite);
  }
  if (r.exptim.iprint <= 2) rep.line(r.title);
  OUT(ebox, 0, s.lon, s.lat, r.scale.sigma, r.bins.sdmin(s.isite), r.extprb, r.exptim, r.boxlev,
      r.nbox, rep, w);
}

// The report on the threads of a pool, a round of sites at a time: each thread writes the
// sites of a group into its own text, and the groups' texts and aux file 02 records go to the
// files in site order after the round, so that both are the same bytes as on one thread.
class ParallelReport {
 public:
  static constexpr std::int32_t kGroup = 4;   // sites a thread takes at a time
  static constexpr std::int32_t kRound = 64;  // sites whose text is held at once
  static constexpr std::int32_t kThreads = 16;

  ParallelReport(const ReportSetup& setup, const SiteOrder& order, WorkerPool& pool)
      : setup_(setup), order_(order), pool_(pool) {}

  // The sites written: all of them, or those before the round in which a site failed on a
  // thread (nothing of that round is written).
  std::int32_t run(ReportFile& rep, RecordWriter& aux02, Record& record) {
    const std::int32_t n = order_.size();
    for (round_ = 0; round_ < n; round_ += kRound) {
      count_ = std::min(kRound, n - round_);
      next_ = 0;
      pool_.run(&ParallelReport::work, this);
      if (failed_) return round_;
      write_round(rep, aux02, record);
    }
    return n;
  }

 private:
  struct Group {
    std::string text, words;
  };
  struct Worker {
    std::ostringstream text;
    ReportFile rep;
    Ebox ebox{"ebox"};
    OutWork w;
    Worker() { rep.attach(text); }
  };

  static void work(void* self, std::int32_t worker) {
    auto& p = *static_cast<ParallelReport*>(self);
    if (worker >= kThreads) return;
    try {
      p.work_groups(worker);
    } catch (...) {
      p.failed_ = true;
    }
  }

  void work_groups(std::int32_t worker) {
    auto& slot = workers_[static_cast<std::size_t>(worker)];
    if (!slot) slot = std::make_unique<Worker>();
    Worker& wk = *slot;
    const std::int32_t nexp = setup_.exptim.nexp;
    for (std::int32_t g = next_.fetch_add(1); g * kGroup < count_; g = next_.fetch_add(1)) {
      wk.rep.forget_words();
      for (std::int32_t c = g * kGroup; c < std::min(count_, (g + 1) * kGroup); ++c) {
        ReportedSite& s = sites_[static_cast<std::size_t>(c)];
        s = order_.at(round_ + c);
        report_site(setup_, s, wk.rep, wk.ebox, wk.w);
        float* gm = &gm_[static_cast<std::size_t>(c) * 40];
        for (std::int32_t j = 1; j <= nexp; ++j) {
          gm[j - 1] = wk.w.gmq(j);
          gm[20 + j - 1] = wk.w.gmv(j);
        }
      }
      Group& out = groups_[static_cast<std::size_t>(g)];
      out.text = wk.text.str();
      out.words = wk.rep.last_words();
      wk.text.str("");
    }
  }

  void write_round(ReportFile& rep, RecordWriter& aux02, Record& record) {
    const std::int32_t ngroups = (count_ + kGroup - 1) / kGroup;
    for (std::int32_t g = 0; g < ngroups; ++g) {
      const Group& group = groups_[static_cast<std::size_t>(g)];
      rep.replay(group.text, group.words);
    }
    if (setup_.exptim.iprint < 2) return;
    for (std::int32_t c = 0; c < count_; ++c) {
      const ReportedSite& s = sites_[static_cast<std::size_t>(c)];
      const float* gm = &gm_[static_cast<std::size_t>(c) * 40];
      write_aux02_site(aux02, record, s.lon, s.lat, setup_.exptim.nexp, gm, gm + 20);
    }
  }

  const ReportSetup& setup_;
  const SiteOrder& order_;
  WorkerPool& pool_;
  std::unique_ptr<Worker> workers_[kThreads];
  Group groups_[kRound / kGroup];
  ReportedSite sites_[kRound] = {};
  float gm_[kRound * 40] = {};  // gmq(1..20) and gmv(1..20) of each site of the round
  std::int32_t round_ = 0, count_ = 0;
  std::atomic<std::int32_t> next_{0};
  std::atomic<bool> failed_{false};
};

}  // namespace

void write_aux02_site(RecordWriter& aux02, Record& record, float lon, float lat, std::int32_t nexp,
                      const float* gmq, const float* gmv) {
  record.bytes().clear();
  record.put(lon);
  record.put(lat);
  for (std::int32_t j = 0; j < nexp; ++j) record.put(gmq[j]);
  for (std::int32_t j = 0; j < nexp; ++j) record.put(gmv[j]);
  aux02.write(record);
}

void report_sites(const Head& head, const Extprb& extprb, Exptim& exptim, const Grid& grid,
                  const Scale& scale, const Roteqr& roteqr, const Sincos& sincos,
                  const Boxlev& boxlev, const Nbox& nbox, const Bins& bins, ReportFile& rep,
                  RecordWriter& aux02, ResultSink* sink, WorkerPool* pool) {
  if (exptim.iprint < 0) return;
  ReportSetup setup{head, extprb, exptim, scale, boxlev, nbox, bins, head.title};
  setup.title.resize(80, ' ');
  setup.title.insert(setup.title.begin(), '\f');  // every site starts a new page
  const SiteOrder order(grid, roteqr, sincos);
  Record record;
  std::int32_t done = 0;
  // The export sees the sites one by one, in order, on this thread.
  if (pool != nullptr && pool->threads() > 1 && sink == nullptr && order.size() > 1) {
    done = std::make_unique<ParallelReport>(setup, order, *pool)->run(rep, aux02, record);
    // Short of the end, a site failed on a thread: its error comes again here, in order.
  }
  OutWork w;
  Ebox ebox{"ebox"};
  for (std::int32_t n = done; n < order.size(); ++n) {
    const ReportedSite s = order.at(n);
    report_site(setup, s, rep, ebox, w);
    if (exptim.iprint >= 2) {
      write_aux02_site(aux02, record, s.lon, s.lat, exptim.nexp, &w.gmq(1), &w.gmv(1));
    }
    if (sink != nullptr) sink->site_reported(s.isite, s.lon, s.lat, w);
  }
}

}  // namespace hazbox
