// Items worked on a pool and replayed in order: every item once, in order, on the calling
// thread, with its slot untouched until its replay, at any thread count.
#include "ordered_parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace hazbox {
namespace {

struct Case {
  const char* name;
  std::int32_t threads;  // of the pool; 1: no pool
  std::int32_t count;
  std::int32_t slow;  // an item that takes 20 ms, -1 none
  bool runs;
  std::int32_t cap;  // OrderedPlan::threads
};

// What one call saw: the items in replay order, how often each was worked, which workers
// took part, and whether a slot or the thread of a replay was ever wrong.
struct Seen {
  std::vector<std::int32_t> order;
  std::unique_ptr<std::atomic<std::int32_t>[]> worked;
  std::atomic<std::uint64_t> workers{0};
  std::atomic<bool> early{false};  // an item begun before the one Slots before it was replayed
  bool wrong_slot = false, wrong_thread = false;
};

template <std::int32_t Slots>
std::int32_t run_case(const Case& c, Seen& seen, std::int32_t fail_at = -1) {
  std::unique_ptr<WorkerPool> pool;
  if (c.threads > 1) pool = std::make_unique<WorkerPool>(c.threads);
  seen.worked = std::make_unique<std::atomic<std::int32_t>[]>(static_cast<std::size_t>(c.count));
  std::int32_t slot[Slots] = {};
  std::atomic<std::int32_t> replayed{0};
  const std::thread::id caller = std::this_thread::get_id();
  OrderedParallel<Slots> ordered;
  return ordered.run(
      pool.get(), OrderedPlan{c.count, c.cap, c.runs},
      [&](std::int32_t i, std::int32_t worker) {
        if (i >= replayed.load() + Slots) seen.early = true;
        seen.workers |= std::uint64_t{1} << worker;
        ++seen.worked[static_cast<std::size_t>(i)];
        if (i == c.slow) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (i == fail_at) throw std::runtime_error("item fails");
        slot[i % Slots] = 3 * i + 1;
      },
      [&](std::int32_t i) {
        if (slot[i % Slots] != 3 * i + 1) seen.wrong_slot = true;
        if (std::this_thread::get_id() != caller) seen.wrong_thread = true;
        seen.order.push_back(i);
        replayed.store(i + 1);
      });
}

void expect_all_in_order(const Case& c, const Seen& seen, std::int32_t returned) {
  EXPECT_EQ(c.count, returned);
  ASSERT_EQ(static_cast<std::size_t>(c.count), seen.order.size());
  for (std::int32_t i = 0; i < c.count; ++i) {
    ASSERT_EQ(i, seen.order[static_cast<std::size_t>(i)]);
    ASSERT_EQ(1, seen.worked[static_cast<std::size_t>(i)].load()) << "item " << i;
  }
  EXPECT_FALSE(seen.wrong_slot);
  EXPECT_FALSE(seen.wrong_thread);
  EXPECT_FALSE(seen.early);
  const std::int32_t cap = c.cap > 0 ? c.cap : c.threads;
  EXPECT_EQ(0u, seen.workers.load() >> cap) << "a worker beyond the cap took an item";
}

const Case kCases[] = {
    {"OneThread", 1, 50, -1, false, 0},           {"OneThreadInRuns", 1, 50, 7, true, 0},
    {"MoreThreadsThanItems", 7, 3, -1, false, 0}, {"OneItem", 7, 1, 0, false, 0},
    {"ManyItems", 7, 100000, -1, false, 0},       {"ManyItemsInRuns", 7, 100000, -1, true, 0},
    {"SlowFirstItem", 7, 200, 0, false, 0},       {"SlowItemInRuns", 3, 701, 350, true, 0},
    {"ThreadsCapped", 7, 500, 10, false, 2},
};

class Ordered : public testing::TestWithParam<Case> {};

// Four slots: the threads wait for the replay; a slot for every item: they never do.
TEST_P(Ordered, EveryItemOnceReplayedInOrderOnTheCallingThread) {
  const Case& c = GetParam();
  {
    SCOPED_TRACE("4 slots");
    Seen seen;
    expect_all_in_order(c, seen, run_case<4>(c, seen));
  }
  {
    SCOPED_TRACE("a slot for every item");
    Seen seen;
    expect_all_in_order(c, seen, run_case<100000>(c, seen));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Ordered, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.name; });

// A throwing item ends the call there: every item before it is replayed, none after it,
// and the count returned is where the caller takes over.
TEST(Ordered, AThrowingItemEndsTheReplayJustBeforeIt) {
  for (const Case& c : {Case{"one", 1, 100, -1, false, 0}, Case{"seven", 7, 100, 5, false, 0},
                        Case{"runs", 7, 100, 60, true, 0}}) {
    SCOPED_TRACE(c.name);
    for (const bool bounded : {true, false}) {
      Seen seen;
      const std::int32_t n = bounded ? run_case<4>(c, seen, 37) : run_case<128>(c, seen, 37);
      EXPECT_EQ(37, n);
      ASSERT_EQ(37u, seen.order.size());
      for (std::int32_t i = 0; i < 37; ++i) EXPECT_EQ(i, seen.order[static_cast<std::size_t>(i)]);
      EXPECT_FALSE(seen.wrong_slot);
    }
  }
}

TEST(Ordered, AThrowingReplayEndsTheCallAtItsItem) {
  WorkerPool pool(3);
  OrderedParallel<8> ordered;
  std::vector<std::int32_t> order;
  const std::int32_t n = ordered.run(
      &pool, OrderedPlan{40}, [](std::int32_t, std::int32_t) {},
      [&](std::int32_t i) {
        if (i == 12) throw std::runtime_error("replay fails");
        order.push_back(i);
      });
  EXPECT_EQ(12, n);
  EXPECT_EQ(12u, order.size());
}

// The same object call after call, as the site loop uses it source after source.
TEST(Ordered, CallsAfterCallsStartAfresh) {
  WorkerPool pool(4);
  OrderedParallel<16> ordered;
  for (const std::int32_t count : {30, 0, 5, 16, 17}) {
    std::vector<std::int32_t> order;
    const std::int32_t n = ordered.run(
        &pool, OrderedPlan{count, 0, true}, [](std::int32_t, std::int32_t) {},
        [&](std::int32_t i) { order.push_back(i); });
    EXPECT_EQ(count, n);
    for (std::int32_t i = 0; i < count; ++i) ASSERT_EQ(i, order[static_cast<std::size_t>(i)]);
  }
}

// The first run of neighbouring items goes to the thread that takes item 0, which is then
// held up in it: the others take the rest of its run instead of waiting for it.
TEST(Ordered, AThreadHeldUpInAnItemLeavesTheRestOfItsRunToOthers) {
  WorkerPool pool(3);
  OrderedParallel<701> ordered;
  std::vector<std::atomic<std::int32_t>> by(701);
  std::atomic<std::int32_t> held{-1};
  const std::int32_t n = ordered.run(
      &pool, OrderedPlan{701, 0, true},
      [&](std::int32_t i, std::int32_t worker) {
        by[static_cast<std::size_t>(i)] = worker;
        if (i != 0) return;
        held = worker;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      },
      [](std::int32_t) {});
  EXPECT_EQ(701, n);
  for (std::int32_t i = 1; i < 701; ++i) {
    ASSERT_NE(held.load(), by[static_cast<std::size_t>(i)].load()) << "item " << i;
  }
}

}  // namespace
}  // namespace hazbox
