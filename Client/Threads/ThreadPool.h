#pragma once
// The client's worker threads: terrain and cube meshing, shader compiles and the software
// renderer's texture expansion run on them. The main thread queues jobs at any time; once a frame
// Update hands queued jobs out to the workers (an even share each, at most WorkerThread::kQueueRoom
// queued per worker) and finishes the jobs they executed. Long jobs go one to a worker, which then
// gets nothing else until the job finished, and only max(1, workers - 2) run at once, so meshing
// keeps part of the pool.
//
// The pool also owns the voxel lock: meshing jobs hold it shared while they read voxels and
// placed cubes; the main thread holds it exclusively while it changes them. It is never held
// across a frame, and no worker's lock is taken under it.
//
// Every member function is for the main thread.

#include "Client/Threads/ThreadJob.h"
#include "Client/Threads/WorkerThread.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <shared_mutex>
#include <vector>

class ThreadPool
{
public:
  ThreadPool() = default;
  // Stops the workers, as Shutdown.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // The number of workers for a "Thread Count" setting: the setting when at least 1, otherwise
  // one less than the hardware threads (at least 1).
  static int WorkerCount(int threadCountSetting, unsigned hardwareThreads);
  // Long jobs allowed at once for a number of workers.
  static uint32_t LongJobLimit(int workers);

  // Starts WorkerCount(threadCountSetting, the machine's hardware threads) workers. The number
  // started, or -1 with a log line when a thread could not be made (the others are stopped).
  int Start(int threadCountSetting);
  // Takes over the job; it runs in a later frame.
  void QueueJob(std::unique_ptr<ThreadJob> job);
  // Once a frame: hands out queued jobs, then finishes what the workers executed.
  void Update();
  // Stops and deletes the workers; jobs not finished yet are deleted without running further.
  void Shutdown();

  std::shared_mutex& VoxelLock() { return mVoxelLock; }

  int GetWorkerCount() const { return static_cast<int>(mWorkers.size()); }
  size_t GetPendingCount() const { return mPending.size(); }
  size_t GetLongJobCount() const { return mLongJobs.size(); }
  uint32_t GetLongJobsInFlight() const { return mLongJobsInFlight; }

private:
  // Hands a worker its share of the pending jobs, from position `first`; returns how many it took.
  size_t HandOut(WorkerThread& worker, size_t first, size_t want);
  void FinishJobs(WorkerThread& worker);

  std::vector<std::unique_ptr<WorkerThread>> mWorkers;
  std::deque<std::unique_ptr<ThreadJob>> mPending;
  std::deque<std::unique_ptr<ThreadJob>> mLongJobs;
  uint32_t mLongJobsInFlight = 0;
  uint32_t mLongJobLimit = 1;
  std::shared_mutex mVoxelLock;
};

// The one pool; null before start-up creates it and after shutdown.
extern ThreadPool* gThreadPool;
