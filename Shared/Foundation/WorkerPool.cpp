/*
 * Shares one batch of items among threads under a single mutex, which is released while an item
 * runs. ForEach publishes the batch, wakes the workers and takes items itself through RunItems, as
 * each worker does from WorkerLoop; whoever finishes the last item wakes the caller.
 */
#include "Shared/Foundation/WorkerPool.h"

#include <algorithm>

WorkerPool::WorkerPool(unsigned threadCount)
{
  if (threadCount == 0)
    threadCount = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned i = 1; i < threadCount; ++i)
    mThreads.emplace_back([this] { WorkerLoop(); });
}

WorkerPool::~WorkerPool()
{
  {
    std::lock_guard lock(mMutex);
    mStop = true;
  }
  mWake.notify_all();
  for (std::thread& thread : mThreads)
    thread.join();
}

size_t WorkerPool::ForEach(size_t count, const std::function<void(size_t)>& work)
{
  if (count == 0)
    return 0;
  if (mThreads.empty() || count == 1)
  {
    for (size_t i = 0; i < count; ++i)
      work(i);
    return 0;
  }
  std::unique_lock lock(mMutex);
  mWork = &work;
  mCount = count;
  mNext = 0;
  mFinished = 0;
  ++mBatch;
  mWake.notify_all();
  const size_t ranHere = RunItems(lock);
  // The caller may run out of items while workers are still busy with theirs, and work must
  // outlive those calls.
  mDone.wait(lock, [this] { return mFinished == mCount; });
  mWork = nullptr;
  return count - ranHere;
}

size_t WorkerPool::RunItems(std::unique_lock<std::mutex>& lock)
{
  size_t ran = 0;
  while (mWork && mNext < mCount)
  {
    const size_t item = mNext++;
    const std::function<void(size_t)>& work = *mWork;
    lock.unlock();
    work(item);
    lock.lock();
    ++ran;
    if (++mFinished == mCount)
      mDone.notify_all();
  }
  return ran;
}

void WorkerPool::WorkerLoop()
{
  std::unique_lock lock(mMutex);
  uint64_t seen = 0;
  while (true)
  {
    // The batch number keeps a worker from spinning on a batch it has already joined while others
    // finish it.
    mWake.wait(lock, [&] { return mStop || (mBatch != seen && mWork); });
    if (mStop)
      return;
    seen = mBatch;
    RunItems(lock);
  }
}
