#pragma once
// A fixed set of worker threads that run the items of one batch at a time: ForEach(count, work)
// calls work(i) once for every i below count, spread over the workers and the calling thread,
// and returns when all are done. Which thread runs which item is left to chance, so the work of
// an item must not depend on the others; the caller merges the results in its own order.
//
// One caller at a time (the thread that owns the pool). The work must not throw and must not use
// the general memory pool or the game's random generator.

#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool
{
public:
  // threadCount counts the caller too: 1 runs everything on the caller; 0 takes the machine's
  // hardware threads.
  explicit WorkerPool(unsigned threadCount = 0);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned ThreadCount() const { return unsigned(mThreads.size()) + 1; }
  // Returns how many of the items the workers ran (the caller ran the rest): few when the
  // machine's cores are busy elsewhere.
  size_t ForEach(size_t count, const std::function<void(size_t)>& work);

private:
  void WorkerLoop();
  // Takes and runs items of the current batch until none is left; how many it ran.
  size_t RunItems(std::unique_lock<std::mutex>& lock);

  std::vector<std::thread> mThreads;
  std::mutex mMutex;
  std::condition_variable mWake;
  std::condition_variable mDone;
  const std::function<void(size_t)>* mWork = nullptr;
  size_t mCount = 0;
  size_t mNext = 0;
  size_t mFinished = 0;
  uint64_t mBatch = 0;
  bool mStop = false;
};
