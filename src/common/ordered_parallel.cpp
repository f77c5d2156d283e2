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
  takers_ =
      std::min({plan.threads > 0 ? std::min(plan.threads, threads) : threads, count_, kMaxThreads});
  runs_ = plan.runs;
  for (std::int32_t w = 0; w < takers_; ++w) runs_of_[w].span.store(0, std::memory_order_relaxed);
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
  std::int32_t item = 0;
  // Once one item has thrown, later ones are not needed; every item of a thread's run comes
  // after the one in its hands, so those before the failure stay with threads still taking.
  while (next_item(worker, item) && item < failed_at_.load(std::memory_order_acquire)) {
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
    if (worker == 0) replay_done();
  }
  if (worker != 0 || window_ == count_) return;
  // The others may be waiting for slots: replay until every item before the end (or before
  // the first that threw) is out.
  while (replayed_.load(std::memory_order_relaxed) < failed_at_.load(std::memory_order_acquire)) {
    if (!replay_done()) std::this_thread::yield();
  }
}

namespace {

std::uint64_t span(std::int32_t first, std::int32_t end) {
  return static_cast<std::uint32_t>(first) | std::uint64_t{static_cast<std::uint32_t>(end)} << 32;
}
std::int32_t first_of(std::uint64_t s) { return static_cast<std::int32_t>(s & 0xffffffffu); }
std::int32_t end_of(std::uint64_t s) { return static_cast<std::int32_t>(s >> 32); }

}  // namespace

// The next item for this thread: the front of its run, else the first of a new run, else
// one taken from another thread's run; false when none is left.
bool OrderedCore::next_item(std::int32_t worker, std::int32_t& item) {
  std::atomic<std::uint64_t>& own = runs_of_[worker].span;
  std::uint64_t s = own.load(std::memory_order_relaxed);
  while (first_of(s) < end_of(s)) {
    if (own.compare_exchange_weak(s, span(first_of(s) + 1, end_of(s)), std::memory_order_relaxed)) {
      item = first_of(s);
      return true;
    }
  }
  return claim(worker, item) || steal(worker, item);
}

bool OrderedCore::claim(std::int32_t worker, std::int32_t& item) {
  std::int32_t at = next_.load(std::memory_order_relaxed);
  std::int32_t n = 1;
  do {
    if (at >= count_) return false;
    n = runs_ ? std::max(1, (count_ - at) / (2 * takers_)) : 1;
  } while (!next_.compare_exchange_weak(at, at + n, std::memory_order_relaxed));
  item = at;
  runs_of_[worker].span.store(span(at + 1, at + n), std::memory_order_relaxed);
  return true;
}

// The upper half of the longest run not yet begun (the whole of a run of one); its first
// item is this thread's, the rest its run.
bool OrderedCore::steal(std::int32_t worker, std::int32_t& item) {
  for (;;) {
    std::int32_t from = -1, most = 0;
    std::uint64_t seen = 0;
    for (std::int32_t w = 0; w < takers_; ++w) {
      const std::uint64_t s = runs_of_[w].span.load(std::memory_order_relaxed);
      if (w != worker && end_of(s) - first_of(s) > most) {
        from = w;
        most = end_of(s) - first_of(s);
        seen = s;
      }
    }
    if (from < 0) return false;
    const std::int32_t mid = first_of(seen) + most / 2;
    if (runs_of_[from].span.compare_exchange_strong(seen, span(first_of(seen), mid),
                                                    std::memory_order_relaxed)) {
      item = mid;
      runs_of_[worker].span.store(span(mid + 1, end_of(seen)), std::memory_order_relaxed);
      return true;
    }
  }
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
