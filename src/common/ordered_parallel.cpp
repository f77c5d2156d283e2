#include "ordered_parallel.h"

#include <algorithm>
#include <thread>

namespace hazbox {

std::int32_t OrderedCore::run_calls(WorkerPool* pool, const OrderedPlan& plan, const Calls& calls) {
  if (plan.count <= 0) return 0;
  calls_ = &calls;
  count_ = plan.count;
  window_ = std::min(slots_, plan.count);
  const std::int32_t threads = pool != nullptr ? pool->threads() : 1;
  takers_ = std::min(plan.threads > 0 ? std::min(plan.threads, threads) : threads, count_);
  runs_ = plan.runs;
  for (std::int32_t s = 0; s < window_; ++s) marks_[s].store(-1, std::memory_order_relaxed);
  next_.store(0, std::memory_order_relaxed);
  replayed_.store(0, std::memory_order_relaxed);
  failed_at_.store(count_, std::memory_order_relaxed);
  if (takers_ > 1) {
    pool->run(&OrderedCore::job, this);
  } else {
    take(0);
  }
  // With a slot for every item nobody waits for the replay: it is done here, after them all.
  replay_done();
  calls_ = nullptr;
  return replayed_.load(std::memory_order_relaxed);
}

void OrderedCore::job(void* self, std::int32_t worker) {
  auto& core = *static_cast<OrderedCore*>(self);
  if (worker < core.takers_) core.take(worker);
}

void OrderedCore::take(std::int32_t worker) {
  std::int32_t item = 0, end = 0;  // the run in hand: item .. end - 1
  for (;;) {
    if (item == end) claim(item, end);
    // Items are taken in order: once one has thrown, later ones are not needed.
    if (item >= count_ || item >= failed_at_.load(std::memory_order_acquire)) break;
    // The item's slot is free once the item Slots before it has been replayed; the calling
    // thread replays while it waits, so the lowest item not replayed can always go on.
    bool gave_up = false;
    while (window_ < count_ && item >= replayed_.load(std::memory_order_acquire) + window_) {
      if (item >= failed_at_.load(std::memory_order_acquire)) {
        gave_up = true;
        break;
      }
      if (worker != 0 || !replay_done()) std::this_thread::yield();
    }
    if (gave_up) break;
    try {
      calls_->work(calls_->work_f, item, worker);
    } catch (...) {
      fail(item);
      break;
    }
    marks_[item % window_].store(item, std::memory_order_release);
    ++item;
    if (worker == 0) replay_done();
  }
  if (worker != 0 || window_ == count_) return;
  // The others may be waiting for slots: replay until every item before the end (or before
  // the first that threw) is out.
  while (replayed_.load(std::memory_order_relaxed) < failed_at_.load(std::memory_order_acquire)) {
    if (!replay_done()) std::this_thread::yield();
  }
}

void OrderedCore::claim(std::int32_t& item, std::int32_t& end) {
  if (!runs_) {
    item = next_.fetch_add(1, std::memory_order_relaxed);
    end = item + 1;
    return;
  }
  std::int32_t at = next_.load(std::memory_order_relaxed);
  std::int32_t n = 1;
  do {
    n = std::max(1, (count_ - at) / (2 * takers_));
  } while (!next_.compare_exchange_weak(at, at + n, std::memory_order_relaxed));
  item = at;
  end = at + n;
}

bool OrderedCore::replay_done() {
  bool any = false;
  for (std::int32_t r = replayed_.load(std::memory_order_relaxed);
       r < failed_at_.load(std::memory_order_acquire); ++r) {
    if (marks_[r % window_].load(std::memory_order_acquire) != r) break;
    try {
      calls_->replay(calls_->replay_f, r);
    } catch (...) {
      fail(r);
      break;
    }
    replayed_.store(r + 1, std::memory_order_release);
    any = true;
  }
  return any;
}

void OrderedCore::fail(std::int32_t item) {
  std::int32_t at = failed_at_.load(std::memory_order_relaxed);
  while (item < at && !failed_at_.compare_exchange_weak(at, item, std::memory_order_acq_rel)) {
  }
}

}  // namespace hazbox
