// The site loop runs per site, quadrilateral or fault, and level: it must not allocate.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <thread>

#include "site_loop.h"
#include "sources.h"

// The replacements pair malloc with free, which the compiler cannot see through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> counting = false;  // the site loop's threads allocate too
std::atomic<long> allocations = 0;
}  // namespace

void* operator new(std::size_t n) {
  if (counting) ++allocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace hazbox {
namespace {

const char kHead[] =
    "1.0 0 0.6 0\n17.0 41.0 12.5 41.0\n13.0 42.0 14.0 40.5 0.1\n1 8 1 8\n1\n3\n"
    "13.0 41.4 14.0 41.4\n"
    "3 5\nT 7.0 6.0 5.0\n1 0.6 0.4 0.2\n10 0.4 0.2 0.08\n30 0.2 0.08 0.03\n"
    "100 0.05 0.02 0.006\n300 0.01 0.004 0.001\n";

const char kSources[] =
    " 1     100.0-1       0.0AREA\n3 1 1\n13.2 41.8 13.8 41.8\n13.1 41.4 13.9 41.4\n"
    "13.2 41.0 13.8 41.0\n  50.0  20.0   8.0\n   5.0   5.5   6.0\n"
    "99    1000.0-1       5.0FLTS-1.085 0.389 0.52\n3 1 2\n13.3 41.9 13.5 41.5 13.6 41.1\n"
    "2 2 2\n13.9 41.8 13.8 41.0\n  30.0  10.0   3.0\n   5.5   6.0   6.5\n";

struct Prepared {
  RunModel model;
  Source src;
  Bins bins;
  SiteScratch scratch;
};

// Both sources through SITES (loop == nullptr) or through a SiteLoop, counting allocations.
void run_both_sources(SiteLoop* loop) {
  auto p = std::make_unique<Prepared>();
  std::istringstream in(std::string(kHead) + kSources);
  std::ostringstream out;
  Deck deck;
  deck.attach(in);
  ReportFile rep;
  rep.attach(out);
  RunModel& m = p->model;
  m.head.sigmax = 0.0f;
  read_grid(deck, rep, m);
  read_atten(deck, rep, m.atten);
  BOX(m.scale.scale, m.scale.sigma, m.boxlev, m.nbox);
  for (int source = 0; source < 2; ++source) {
    ASSERT_TRUE(begin_source(deck, rep, p->src));
    read_source(deck, rep, m.scale, m.roteqr, p->src);
    build_tables(rep, m.atten, m.boxlev, m.nbox, p->src);
    allocations = 0;
    counting = true;
    if (loop == nullptr) {
      SITES(m, p->src, source == 0, rep, p->bins, p->scratch);
    } else {
      loop->run(m, p->src, source == 0, rep, p->bins);
    }
    counting = false;
    EXPECT_EQ(0, allocations.load()) << (source == 0 ? "area source" : "fault source");
  }
  float total = 0;
  for (std::int32_t k = 1; k <= kBins; ++k) total += p->bins.esite(k, 1);
  EXPECT_NEAR(0.78f + 0.043f, total, 0.02f);  // both sources reached the first site
}

TEST(SITES, AllocatesNothingForAreaOrFaultSources) { run_both_sources(nullptr); }

// On three threads too: the pool and the threads' scratch are made with the loop, before
// (the pool's threads are started in the background; their start is not the loop's).
TEST(SITES, AllocatesNothingOnThreadsEither) {
  SiteLoop loop(3);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (loop.pool()->started() < 2 && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
  run_both_sources(&loop);
}

}  // namespace
}  // namespace hazbox
