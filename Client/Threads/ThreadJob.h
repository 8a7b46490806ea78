#pragma once
// A unit of background work for the ThreadPool: Execute runs on a worker thread, Finish on the
// main thread, which hands the result over. Execute must touch no main-thread structure except
// what the pool's voxel lock guards, under that lock.

#include "Shared/Network/Callback.h"

#include <memory>

class WorkerThread;

class ThreadJob
{
public:
  // Receives the job after Finish, on the main thread, and owns it from then on (it may recycle
  // it). Without one the pool deletes the job after Finish.
  using Completion = Callback<void(std::unique_ptr<ThreadJob> job)>;

  virtual ~ThreadJob() = default;

  // On a worker thread.
  virtual void Execute(WorkerThread& worker) = 0;
  // On the main thread, in the frame after Execute ended.
  virtual void Finish() = 0;

  // Long jobs (shader compiles, texture expansion) go to a worker of their own, a limited number at
  // a time.
  bool mLongJob = false;
  Completion mCompletion;
};
