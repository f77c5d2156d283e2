// A fixed set of threads, started once for the whole run, that the site loop, the fault
// placing and the report hand their work to.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace hazbox {

// The cores this process may run on: those of its CPU affinity mask (a taskset, a container's
// cpuset), else every core of the machine.
std::int32_t usable_cores();

class WorkerPool {
 public:
  using Job = void (*)(void* context, std::int32_t worker);

  // threads - 1 helper threads; the thread that calls run is worker 0.
  explicit WorkerPool(std::int32_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  std::int32_t threads() const { return static_cast<std::int32_t>(helpers_.size()) + 1; }
  // Runs job(context, w) once for every worker w = 0 .. threads() - 1 at the same time and
  // returns when all have returned. job must not throw.
  void run(Job job, void* context);

 private:
  void serve(std::int32_t worker);

  const int spins_;  // how long a thread looks for the next round before it sleeps
  std::vector<std::thread> helpers_;
  // Written before round_ moves on, read by the helpers after they see it move.
  Job job_ = nullptr;
  void* context_ = nullptr;
  bool quit_ = false;
  std::atomic<std::uint32_t> round_{0};  // counts the calls of run (and the last, to quit)
  std::atomic<std::int32_t> busy_{0};    // helpers still in the current round
};

}  // namespace hazbox
