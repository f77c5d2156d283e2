/*
 * Runs one job at a time on a fixed set of threads: run() publishes the job under the mutex, calls
 * it as worker 0 on its own thread and waits until busy_ is back to 0. Helpers 1 to threads - 1
 * loop in serve() until the destructor sets quit_.
 */
#include "worker_pool.h"

namespace hazbox {

WorkerPool::WorkerPool(std::int32_t threads) {
  for (std::int32_t w = 1; w < threads; ++w) helpers_.emplace_back([this, w] { serve(w); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

void WorkerPool::run(Job job, void* context) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = job;
    context_ = context;
    busy_ = static_cast<std::int32_t>(helpers_.size());
    ++round_;
  }
  wake_.notify_all();
  job(context, 0);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return busy_ == 0; });
}

void WorkerPool::serve(std::int32_t worker) {
  std::uint64_t seen = 0;
  for (;;) {
    Job job = nullptr;
    void* context = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Comparing round numbers lets a helper that was not yet waiting when notify_all ran still
      // find the new round.
      wake_.wait(lock, [&] { return quit_ || round_ != seen; });
      if (quit_) return;
      seen = round_;
      job = job_;
      context = context_;
    }
    job(context, worker);
    std::lock_guard<std::mutex> lock(mutex_);
    if (--busy_ == 0) done_.notify_one();
  }
}

}  // namespace hazbox
