#include "worker_pool.h"

#include <sched.h>

#include <algorithm>

namespace hazbox {

namespace {

// Rounds follow closely (a source's sites, its report, the next source after its reading):
// a thread that has finished one looks for the next for about half a millisecond before it
// sleeps, so that the next round finds it awake; waking every thread again costs more than a
// small round. With more threads than cores a looking thread would only keep a working one
// from its core, so then they sleep at once.
constexpr int kSpins = 20000;

int spins_for(std::int32_t threads) { return threads <= usable_cores() ? kSpins : 0; }

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Waits until v holds something other than old, looking `spins` times before it sleeps;
// returns what v holds then.
template <class T>
T wait_change(const std::atomic<T>& v, T old, int spins) {
  for (int s = 0; s < spins; ++s) {
    const T now = v.load(std::memory_order_acquire);
    if (now != old) return now;
    pause();
  }
  for (;;) {
    v.wait(old, std::memory_order_acquire);
    const T now = v.load(std::memory_order_acquire);
    if (now != old) return now;
  }
}

}  // namespace

std::int32_t usable_cores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<std::int32_t>(std::min(cores, 1u << 16));
}

WorkerPool::WorkerPool(std::int32_t threads) : spins_(spins_for(threads)) {
  for (std::int32_t w = 1; w < threads; ++w) helpers_.emplace_back([this, w] { serve(w); });
}

WorkerPool::~WorkerPool() {
  quit_ = true;
  round_.fetch_add(1, std::memory_order_release);
  round_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

void WorkerPool::run(Job job, void* context) {
  job_ = job;
  context_ = context;
  busy_.store(static_cast<std::int32_t>(helpers_.size()), std::memory_order_relaxed);
  round_.fetch_add(1, std::memory_order_release);
  round_.notify_all();
  job(context, 0);
  for (std::int32_t left = busy_.load(std::memory_order_acquire); left != 0;
       left = busy_.load(std::memory_order_acquire)) {
    wait_change(busy_, left, spins_);
  }
}

void WorkerPool::serve(std::int32_t worker) {
  std::uint32_t seen = 0;
  for (;;) {
    seen = wait_change(round_, seen, spins_);
    if (quit_) return;
    job_(context_, worker);
    if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) busy_.notify_one();
  }
}

}  // namespace hazbox
