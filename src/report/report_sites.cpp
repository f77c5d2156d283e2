#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ordered_parallel.h"
#include "report.h"
#include "results.h"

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

// The report on the threads of a pool: the sites go out in groups, each group's lines into a
// slot of its own, and the calling thread writes the slots' lines and aux file 02 records to
// the files in site order as they are done, so that both are the same bytes as on one
// thread. A group is taken only when its slot has been written out, which bounds the text
// held at once.
class ParallelReport {
 public:
  // Sites per group, slots (the groups in hand at once), and the threads that take groups
  // (more gain little for the few milliseconds of a report, and each holds working values).
  static constexpr std::int32_t kGroup = 2;
  static constexpr std::int32_t kSlots = 16;
  static constexpr std::int32_t kThreads = 8;

  ParallelReport(const ReportSetup& setup, const SiteOrder& order, WorkerPool& pool,
                 ReportFile& rep, RecordWriter& aux02, Record& record)
      : setup_(setup),
        order_(order),
        pool_(pool),
        rep_(rep),
        aux02_(aux02),
        record_(record),
        groups_((order.size() + kGroup - 1) / kGroup) {
    for (std::int32_t w = 0; w < std::min(kThreads, pool.threads()); ++w) {
      workers_[w] = std::make_unique<Worker>();
    }
  }

  // The sites written: all of them, or those before the group in which a site failed on a
  // thread (nothing of that group or after it is written).
  std::int32_t run() {
    const std::int32_t written = ordered_.run(
        &pool_, OrderedPlan{groups_, kThreads},
        [this](std::int32_t g, std::int32_t worker) {
          fill(g, *workers_[static_cast<std::size_t>(worker)]);
        },
        [this](std::int32_t g) { write_out(g); });
    return std::min(written * kGroup, order_.size());
  }

 private:
  struct Slot {
    std::ostringstream text;
    ReportFile rep;
    ReportedSite sites[kGroup] = {};
    float gm[kGroup][40] = {};  // gmq(1..20) and gmv(1..20) of each site
    Slot() { rep.attach(text); }
  };
  struct Worker {
    Ebox ebox{"ebox"};
    OutWork w;
  };

  void fill(std::int32_t g, Worker& wk) {
    Slot& slot = slots_[g % kSlots];
    slot.rep.forget_words();
    const std::int32_t nexp = setup_.exptim.nexp;
    for (std::int32_t c = 0; c < kGroup && g * kGroup + c < order_.size(); ++c) {
      ReportedSite& s = slot.sites[c];
      s = order_.at(g * kGroup + c);
      report_site(setup_, s, slot.rep, wk.ebox, wk.w);
      for (std::int32_t j = 1; j <= nexp; ++j) {
        slot.gm[c][j - 1] = wk.w.gmq(j);
        slot.gm[c][20 + j - 1] = wk.w.gmv(j);
      }
    }
  }

  // Group g's lines and records to the files.
  void write_out(std::int32_t g) {
    Slot& slot = slots_[g % kSlots];
    rep_.replay(slot.text.view(), slot.rep.last_words());
    slot.text.str("");
    for (std::int32_t c = 0; c < kGroup && g * kGroup + c < order_.size(); ++c) {
      if (setup_.exptim.iprint >= 2) {
        write_aux02_site(aux02_, record_, slot.sites[c].lon, slot.sites[c].lat, setup_.exptim.nexp,
                         slot.gm[c], slot.gm[c] + 20);
      }
    }
  }

  const ReportSetup& setup_;
  const SiteOrder& order_;
  WorkerPool& pool_;
  ReportFile& rep_;
  RecordWriter& aux02_;
  Record& record_;
  const std::int32_t groups_;
  Slot slots_[kSlots];
  // The working values of the threads that take groups, each made on its own: in one block
  // they would pass the size above which the allocator maps fresh pages for every report.
  std::unique_ptr<Worker> workers_[kThreads];
  OrderedParallel<kSlots> ordered_;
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
    done = std::make_unique<ParallelReport>(setup, order, *pool, rep, aux02, record)->run();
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
