#include "Shared/Foundation/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Every item runs exactly once, and what ForEach reports as the workers' share is the number of
// items that ran on other threads than the caller's.
TEST(WorkerPoolTest, EveryItemRunsOnceAndTheWorkersShareIsWhatRanElsewhere)
{
  for (unsigned threads : {1u, 4u})
  {
    SCOPED_TRACE(threads);
    WorkerPool pool(threads);
    for (size_t count : {size_t(0), size_t(1), size_t(257)})
    {
      SCOPED_TRACE(count);
      std::vector<std::atomic<int>> runs(count);
      std::atomic<size_t> elsewhere{0};
      const std::thread::id caller = std::this_thread::get_id();
      const size_t reported = pool.ForEach(count, [&](size_t i) {
        runs[i].fetch_add(1);
        if (std::this_thread::get_id() != caller)
          elsewhere.fetch_add(1);
      });
      for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(runs[i].load(), 1) << i;
      EXPECT_EQ(reported, elsewhere.load());
      if (threads == 1)
      {
        EXPECT_EQ(reported, 0u);
      }
    }
  }
}
} // namespace
