// Items worked on the threads of a pool and handed back in order: work(i, worker) runs once for
// every item i = 0 .. count - 1 on whichever thread takes it, and replay(i) runs on the calling
// thread in item order, 0, 1, 2, .., as the items are done. What an item writes for its replay
// lives in slot i % Slots of the caller's: item i is begun only after item i - Slots has been
// replayed, which bounds what is held at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "sizes.h"
#include "worker_pool.h"

namespace hazbox {

struct OrderedPlan {
  std::int32_t count = 0;    // items 0 .. count - 1
  std::int32_t threads = 0;  // the most threads of the pool that take items; 0: every one
  // Each thread takes a run of neighbouring items at a time, (items left) / (2 x threads) of
  // them, instead of one: neighbours often take the same paths and run faster one after
  // another, and the runs shrink towards the end so that the threads finish together. Once
  // every item is handed out, a thread with none left takes the upper half of the longest run
  // still waiting, so that a thread held up in an item (or kept from its core) holds up only
  // that item.
  bool runs = false;
};

// What a call keeps between the threads: the claims, the first failure, the replay's progress
// and, for each slot, which item is done in it (the marks are held by OrderedParallel).
class OrderedCore {
 public:
  OrderedCore(const OrderedCore&) = delete;
  OrderedCore& operator=(const OrderedCore&) = delete;

 protected:
  struct Calls {
    void (*work)(void* f, std::int32_t item, std::int32_t worker);
    void* work_f;
    void (*replay)(void* f, std::int32_t item);
    void* replay_f;
  };

  OrderedCore(std::atomic<std::int32_t>* marks, std::int32_t slots)
      : marks_(marks), slots_(slots) {}
  ~OrderedCore() = default;
  std::int32_t run_calls(WorkerPool* pool, const OrderedPlan& plan, const Calls& calls);

 private:
  static void job(void* self, std::int32_t worker);
  void take(std::int32_t worker);
  bool next_item(std::int32_t worker, std::int32_t& item);
  bool claim(std::int32_t worker, std::int32_t& item);
  bool steal(std::int32_t worker, std::int32_t& item);
  bool replay_done();
  void fail(std::int32_t item);

  std::atomic<std::int32_t>* const marks_;  // slot s: the item last done in it, -1 none
  const std::int32_t slots_;
  const Calls* calls_ = nullptr;
  std::int32_t count_ = 0, window_ = 0, takers_ = 1;
  bool runs_ = false;
  // A cache line each: every thread reads failed_at_ before each item, claims move next_, and
  // the calling thread moves replayed_ after each replay.
  alignas(64) std::atomic<std::int32_t> next_{0};       // the first item nobody has taken
  alignas(64) std::atomic<std::int32_t> failed_at_{0};  // the first item whose work or replay threw
  alignas(64) std::atomic<std::int32_t> replayed_{0};   // items replayed, by the calling thread
  // Of each thread, the items of its run not yet begun: the first in the low half, the end in
  // the high half. The thread takes from the front, others take the back half.
  struct alignas(64) Run {
    std::atomic<std::uint64_t> span{0};
  };
  Run runs_of_[kMaxThreads];
};

// Items through Slots slots (as many as the items for no bound). Made once and used call after
// call, it allocates nothing.
template <std::int32_t Slots>
class OrderedParallel : public OrderedCore {
  static_assert(Slots >= 1);

 public:
  OrderedParallel() : OrderedCore(slot_marks_, Slots) {}

  // Works the items on the pool (on this thread alone without one) and replays them in order;
  // returns the items replayed: plan.count, or the first item whose work or replay threw. No
  // item after that one is replayed, and none is begun once it has thrown; the caller does
  // the rest in order on one thread, where the fault comes again in its place.
  template <class Work, class Replay>
  std::int32_t run(WorkerPool* pool, const OrderedPlan& plan, Work&& work, Replay&& replay) {
    using W = std::remove_reference_t<Work>;
    using R = std::remove_reference_t<Replay>;
    const Calls calls{[](void* f, std::int32_t i, std::int32_t w) { (*static_cast<W*>(f))(i, w); },
                      &work, [](void* f, std::int32_t i) { (*static_cast<R*>(f))(i); }, &replay};
    return run_calls(pool, plan, calls);
  }

 private:
  std::atomic<std::int32_t> slot_marks_[Slots];
};

}  // namespace hazbox
