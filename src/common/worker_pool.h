// A fixed set of threads, started once for the whole run, that the site loop, the fault
// placing and the report hand their work to.
#pragma once

#include <cstdint>
#include <memory>

namespace hazbox {

// The cores this process may run on: those of its CPU affinity mask (a taskset, a container's
// cpuset), else every core of the machine.
std::int32_t usable_cores();

class WorkerPool {
 public:
  using Job = void (*)(void* context, std::int32_t worker);

  // threads - 1 helper threads; the thread that calls run is worker 0. The helpers are
  // started by the first of them, so the caller goes on with its own work meanwhile.
  explicit WorkerPool(std::int32_t threads);
  // Tells the helpers to end and returns without waiting for them.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  std::int32_t threads() const { return threads_; }
  // The helpers running so far (threads() - 1 once all are started; their start allocates).
  std::int32_t started() const;
  // Runs job(context, 0) on the calling thread and job(context, w) on each helper w that
  // joins the round before worker 0 has returned from it; returns when every worker that
  // joined has returned. A helper that is late (not yet started, or not given a core in
  // time) misses the round instead of holding it up, so a job hands its work out from a
  // shared count, never by worker number, and worker 0 alone must be able to do it all.
  // job must not throw.
  void run(Job job, void* context);

 private:
  struct Shared;  // what the helpers use; they own it with the pool
  std::int32_t threads_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace hazbox
