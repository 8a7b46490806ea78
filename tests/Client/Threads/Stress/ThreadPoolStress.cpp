// A bounded stress run of the thread pool: 10,000 jobs on 4 workers that read a shared table
// under the voxel lock while the main thread rewrites it under the exclusive lock, queues, hands
// out and finishes. Built from the pool's own sources with the thread sanitizer, which fails the
// run on any data race; the program also fails when a job is lost or finished twice.

#include "Client/Threads/ThreadPool.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace
{
constexpr int kJobs = 10000;
constexpr int kWorkers = 4;

std::array<int, 64> gTable{};
std::atomic<int> gExecuted{0};
int gFinished = 0; // main thread only

class StressJob : public ThreadJob
{
public:
  explicit StressJob(ThreadPool& pool)
      : mPool(pool)
  {
  }
  void Execute(WorkerThread&) override
  {
    std::shared_lock<std::shared_mutex> lock(mPool.VoxelLock());
    for (int value : gTable)
      mSum += value;
    ++gExecuted;
  }
  void Finish() override { ++gFinished; }

private:
  ThreadPool& mPool;
  long mSum = 0;
};
} // namespace

int main()
{
  ThreadPool pool;
  if (pool.Start(kWorkers) != kWorkers)
    return 1;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int queued = 0;
  while (gFinished < kJobs && std::chrono::steady_clock::now() < until)
  {
    for (int i = 0; i < 50 && queued < kJobs; ++i, ++queued)
      pool.QueueJob(std::make_unique<StressJob>(pool));
    {
      std::unique_lock<std::shared_mutex> lock(pool.VoxelLock());
      for (int& value : gTable)
        ++value;
    }
    pool.Update();
  }
  pool.Shutdown();
  std::printf("queued %d, executed %d, finished %d\n", queued, gExecuted.load(), gFinished);
  return gFinished == kJobs && gExecuted == kJobs ? 0 : 1;
}
