#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ordered_parallel.h"
#include "report.h"
#include "site_order.h"

namespace hazbox {

namespace {

// What every site's report reads.
struct ReportSetup {
  const RunModel& model;
  std::int32_t iprint;  // of the source just done
  const Bins& bins;
  std::string title;                 // with its page break
  std::vector<SiteResult>* results;  // each site's, in report order, when asked for
};

// The title line, OUT on esite + eold of the site, as iprint asks; the site's result as the
// n-th (from 0), when asked for.
void report_site(const ReportSetup& r, std::int32_t n, const PlacedSite& s, ReportFile& rep,
                 Ebox& ebox, OutWork& w) {
  for (std::int32_t k = 1; k <= r.model.nbox.nbox; ++k) {
    ebox(k) = r.bins.esite(k, s.isite) + r.bins.eold(k, s.isite);
  }
  if (r.iprint <= 2) rep.line(r.title);
  OUT(ebox, 0, s.lon, s.lat, r.model.scale.sigma, r.bins.sdmin(s.isite), r.iprint, r.model, rep, w);
  if (r.results != nullptr) {
    (*r.results)[static_cast<std::size_t>(n)] = {s.isite, s.lon, s.lat, r.bins.sdmin(s.isite),
                                                 w.curve};
  }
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
    PlacedSite sites[kGroup] = {};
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
    const std::int32_t nexp = setup_.model.exptim.nexp;
    for (std::int32_t c = 0; c < kGroup && g * kGroup + c < order_.size(); ++c) {
      PlacedSite& s = slot.sites[c];
      s = order_.at(g * kGroup + c);
      report_site(setup_, g * kGroup + c, s, slot.rep, wk.ebox, wk.w);
      for (std::int32_t j = 1; j <= nexp; ++j) {
        slot.gm[c][j - 1] = wk.w.curve.gmq(j);
        slot.gm[c][20 + j - 1] = wk.w.curve.gmv(j);
      }
    }
  }

  // Group g's lines and records to the files.
  void write_out(std::int32_t g) {
    Slot& slot = slots_[g % kSlots];
    rep_.replay(slot.text.view(), slot.rep.last_words());
    slot.text.str("");
    for (std::int32_t c = 0; c < kGroup && g * kGroup + c < order_.size(); ++c) {
      if (setup_.iprint >= 2) {
        write_aux02_site(aux02_, record_, slot.sites[c].lon, slot.sites[c].lat,
                         setup_.model.exptim.nexp, slot.gm[c], slot.gm[c] + 20);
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

void report_sites(const RunModel& model, std::int32_t iprint, const Bins& bins, ReportFile& rep,
                  RecordWriter& aux02, std::vector<SiteResult>* results, WorkerPool* pool) {
  if (iprint < 0) return;
  ReportSetup setup{model, iprint, bins, model.head.title, results};
  setup.title.resize(80, ' ');
  setup.title.insert(setup.title.begin(), '\f');  // every site starts a new page
  const SiteOrder order(model.grid, model.roteqr, model.sincos);
  Record record;
  std::int32_t done = 0;
  if (results != nullptr) results->assign(static_cast<std::size_t>(order.size()), SiteResult{});
  if (pool != nullptr && pool->threads() > 1 && order.size() > 1) {
    done = std::make_unique<ParallelReport>(setup, order, *pool, rep, aux02, record)->run();
    // Short of the end, a site failed on a thread: its error comes again here, in order.
  }
  OutWork w;
  Ebox ebox{"ebox"};
  for (std::int32_t n = done; n < order.size(); ++n) {
    const PlacedSite s = order.at(n);
    report_site(setup, n, s, rep, ebox, w);
    if (iprint >= 2) {
      write_aux02_site(aux02, record, s.lon, s.lat, model.exptim.nexp, &w.curve.gmq(1),
                       &w.curve.gmv(1));
    }
  }
}

}  // namespace hazbox
