#pragma once
// One thread of the ThreadPool with its own queue: it executes the jobs the main thread handed
// it, front first, and keeps them in its finished list until the main thread finishes them.
// The lock guards the queue and the finished list; the main thread holds it while it hands out
// and finishes, the worker only to take one job and to hand one back.

#include "Client/Mesher/BufferPool.h"
#include "Client/Threads/ThreadJob.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class WorkerThread
{
public:
  // Jobs a worker's queue holds at most after a hand-out, besides one long job.
  static constexpr size_t kQueueRoom = 10;

  explicit WorkerThread(int index);
  // Stops the thread (after the job it executes) and deletes every job it still holds unrun.
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Starts the thread at below-normal priority. False, with a log line, when no thread could be made.
  bool Start();
  // Asks the thread to end after its current job.
  void RequestStop() { mStop = true; }
  // Waits for the thread to end.
  void Join();

  int Index() const { return mIndex; }

  // Main thread side, under mLock.
  std::mutex mLock;
  std::deque<std::unique_ptr<ThreadJob>> mQueue;
  std::vector<std::unique_ptr<ThreadJob>> mFinished;
  // Main thread only: set from the hand-out of a long job until that job's Finish.
  bool mHoldsLongJob = false;
  // The reserved scratch buffers of the jobs this worker executes; its own thread only.
  BufferPool mBuffers;

private:
  void Run();
  std::unique_ptr<ThreadJob> TakeJob();

  int mIndex;
  std::atomic<bool> mStop{false};
  std::thread mThread;
};
