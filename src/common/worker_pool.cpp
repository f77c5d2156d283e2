#include "worker_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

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

// The gate of a round: its number in the high half, then the closed bit and the count of
// helpers that have joined it.
constexpr std::uint64_t kClosed = std::uint64_t{1} << 31;
constexpr std::uint64_t kJoined = kClosed - 1;

std::uint32_t round_of(std::uint64_t gate) { return static_cast<std::uint32_t>(gate >> 32); }

}  // namespace

struct WorkerPool::Shared {
  explicit Shared(std::int32_t threads) : threads(threads), spins(spins_for(threads)) {}

  void start_helpers(const std::shared_ptr<Shared>& self);
  void serve(std::int32_t worker);
  bool join(std::uint32_t& round_seen);
  void leave();

  const std::int32_t threads;
  const int spins;  // how long a thread looks for the next round before it sleeps
  // Written before the gate opens, read by the helpers that join.
  Job job = nullptr;
  void* context = nullptr;
  std::atomic<bool> quit{false};
  std::atomic<std::uint32_t> round{0};       // moves on to wake the helpers (rounds and the end)
  std::atomic<std::uint64_t> gate{kClosed};  // see kClosed
  std::atomic<std::int32_t> left{0};         // helpers of the round that have returned
  std::atomic<std::int32_t> started{0};      // helpers running
};

// Thread 1 starts the others and then serves; one it cannot start is a helper less, which
// the rounds do without.
void WorkerPool::Shared::start_helpers(const std::shared_ptr<Shared>& self) {
  for (std::int32_t w = 2; w < threads && !quit.load(std::memory_order_relaxed); ++w) {
    try {
      std::thread([self, w] { self->serve(w); }).detach();
    } catch (const std::system_error&) {
      break;
    }
  }
}

void WorkerPool::Shared::serve(std::int32_t worker) {
  started.fetch_add(1, std::memory_order_release);
  std::uint32_t seen = 0;  // the last round this helper has joined or found closed
  for (;;) {
    // A round's gate opens just before the count moves on to it, so a helper may have joined
    // it before the count shows it: wait for a count past the round seen, not just another.
    for (std::uint32_t now = round.load(std::memory_order_acquire);
         static_cast<std::int32_t>(now - seen) <= 0;) {
      now = wait_change(round, now, spins);
    }
    if (quit.load(std::memory_order_acquire)) return;
    if (!join(seen)) continue;
    job(context, worker);
    leave();
  }
}

// Joins the open round, if any, and sets round_seen to the round it found.
bool WorkerPool::Shared::join(std::uint32_t& round_seen) {
  std::uint64_t g = gate.load(std::memory_order_relaxed);
  while ((g & kClosed) == 0) {
    if (gate.compare_exchange_weak(g, g + 1, std::memory_order_seq_cst)) {
      round_seen = round_of(g);
      return true;
    }
  }
  round_seen = round_of(g);
  return false;
}

// The last helper to leave a closed round wakes the caller, which may be asleep on `left`.
void WorkerPool::Shared::leave() {
  const std::int32_t n = left.fetch_add(1, std::memory_order_seq_cst) + 1;
  const std::uint64_t g = gate.load(std::memory_order_seq_cst);
  if ((g & kClosed) != 0 && static_cast<std::int32_t>(g & kJoined) == n) left.notify_one();
}

std::int32_t usable_cores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<std::int32_t>(std::min(cores, 1u << 16));
}

WorkerPool::WorkerPool(std::int32_t threads)
    : threads_(std::max(threads, 1)), shared_(std::make_shared<Shared>(threads_)) {
  if (threads_ < 2) return;
  std::thread([self = shared_] {
    self->start_helpers(self);
    self->serve(1);
  }).detach();
}

std::int32_t WorkerPool::started() const {
  return shared_->started.load(std::memory_order_acquire);
}

// The helpers are asleep or about to be (no round is open); each ends when it next wakes,
// and the process may end before they all have.
WorkerPool::~WorkerPool() {
  shared_->quit.store(true, std::memory_order_release);
  shared_->round.fetch_add(1, std::memory_order_release);
  shared_->round.notify_all();
}

void WorkerPool::run(Job job, void* context) {
  Shared& s = *shared_;
  s.job = job;
  s.context = context;
  s.left.store(0, std::memory_order_relaxed);
  const std::uint32_t r = s.round.load(std::memory_order_relaxed) + 1;
  s.gate.store(std::uint64_t{r} << 32, std::memory_order_release);
  s.round.store(r, std::memory_order_release);
  s.round.notify_all();
  job(context, 0);
  // Those not in by now keep out; the round ends when those in have left.
  const auto joined =
      static_cast<std::int32_t>(s.gate.fetch_or(kClosed, std::memory_order_seq_cst) & kJoined);
  for (std::int32_t n = s.left.load(std::memory_order_seq_cst); n != joined;
       n = s.left.load(std::memory_order_seq_cst)) {
    wait_change(s.left, n, s.spins);
  }
}

}  // namespace hazbox
