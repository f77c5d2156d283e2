// The pool's rounds: the caller takes part in each, a helper at most once, and what the
// workers of a round wrote is seen by the caller once the round has returned.
#include "worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace hazbox {
namespace {

struct Round {
  std::thread::id caller;
  bool caller_elsewhere = false;
  std::int32_t ran[8] = {};  // plain ints: a round that returned early would race on them
  std::atomic<std::int32_t> arrived{0};
  bool wait_for_all = false;
};

void count(void* context, std::int32_t worker) {
  auto& r = *static_cast<Round*>(context);
  ++r.ran[worker];
  if (worker == 0) {
    if (std::this_thread::get_id() != r.caller) r.caller_elsewhere = true;
    // Every helper is started by the pool and joins a round that stays open long enough.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (r.wait_for_all && r.arrived.load() < 7 && std::chrono::steady_clock::now() < until) {
      std::this_thread::yield();
    }
  } else {
    ++r.arrived;
  }
}

std::int32_t run_round(WorkerPool& pool, Round& r) {
  r.caller = std::this_thread::get_id();
  pool.run(&count, &r);
  EXPECT_FALSE(r.caller_elsewhere);
  EXPECT_EQ(1, r.ran[0]);
  std::int32_t helpers = 0;
  for (std::int32_t w = 1; w < 8; ++w) {
    EXPECT_LE(r.ran[w], 1) << "worker " << w;
    helpers += r.ran[w];
  }
  return helpers;
}

TEST(WorkerPool, EachRoundRunsTheCallerOnceAndEachHelperAtMostOnce) {
  WorkerPool pool(8);
  ASSERT_EQ(8, pool.threads());
  Round all;
  all.wait_for_all = true;
  EXPECT_EQ(7, run_round(pool, all));
  for (std::int32_t k = 0; k < 2000; ++k) {
    Round r;
    run_round(pool, r);
    if (testing::Test::HasFailure()) break;
  }
}

// A pool may end while its first helper is still starting the others, and between rounds
// without waiting for its helpers to end.
TEST(WorkerPool, EndsAtOnceAtAnyPoint) {
  for (std::int32_t k = 0; k < 50; ++k) {
    auto pool = std::make_unique<WorkerPool>(16);
    if (k % 2 == 1) {
      Round r;
      run_round(*pool, r);
    }
    pool.reset();
  }
}

}  // namespace
}  // namespace hazbox
