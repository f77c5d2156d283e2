// The run's thread count: the cores the process may run on, as its CPU affinity says.
#include "threads.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>

#include "worker_pool.h"

namespace hazbox {
namespace {

TEST(Threads, TheDefaultCountIsTheCoresOfTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(0, sched_getaffinity(0, sizeof all, &all));
  unsetenv("HAZBOX_THREADS");
  EXPECT_EQ(CPU_COUNT(&all), usable_cores());
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(0, sched_setaffinity(0, sizeof one, &one));
  const std::int32_t cores = usable_cores(), threads = default_threads();
  ASSERT_EQ(0, sched_setaffinity(0, sizeof all, &all));
  EXPECT_EQ(1, cores);
  EXPECT_EQ(1, threads);
}

}  // namespace
}  // namespace hazbox
