/*
 * Moves jobs between the main thread's two waiting lists and the workers. An Update visits every
 * worker once, and under that worker's lock HandOut both fills its queue and finishes what it has
 * executed, so one lock per worker and frame covers both directions. Start must have succeeded
 * before queued jobs go anywhere; until then they wait.
 */
#include "Client/Threads/ThreadPool.h"

#include <algorithm>
#include <thread>

ThreadPool* gThreadPool = nullptr;

ThreadPool::~ThreadPool()
{
  Shutdown();
}

int ThreadPool::WorkerCount(int threadCountSetting, unsigned hardwareThreads)
{
  if (threadCountSetting >= 1)
    return threadCountSetting;
  return hardwareThreads < 2 ? 1 : static_cast<int>(hardwareThreads) - 1;
}

uint32_t ThreadPool::LongJobLimit(int workers)
{
  return static_cast<uint32_t>(std::max(1, workers - 2));
}

int ThreadPool::Start(int threadCountSetting)
{
  int count = WorkerCount(threadCountSetting, std::thread::hardware_concurrency());
  mLongJobLimit = LongJobLimit(count);
  for (int i = 0; i < count; ++i)
  {
    mWorkers.push_back(std::make_unique<WorkerThread>(i));
    if (!mWorkers.back()->Start())
    {
      Shutdown();
      return -1;
    }
  }
  return count;
}

void ThreadPool::QueueJob(std::unique_ptr<ThreadJob> job)
{
  if (job->mLongJob)
    mLongJobs.push_back(std::move(job));
  else
    mPending.push_back(std::move(job));
}

void ThreadPool::Update()
{
  if (mWorkers.empty())
    return;
  size_t pending = mPending.size();
  // One more than the whole-number share, so that a remainder is not left over: 10 jobs on 4
  // workers give 3, 3, 3 and 1.
  size_t share = pending / mWorkers.size() + 1;
  size_t handed = 0;
  for (const std::unique_ptr<WorkerThread>& worker : mWorkers)
  {
    // A worker with a long job is still visited with a want of 0, so that the job is collected
    // once it has finished.
    size_t want = worker->mHoldsLongJob ? 0 : std::min(share, pending - handed);
    handed += HandOut(*worker, handed, want);
  }
  // Workers took consecutive ranges, so the moved-out null entries are exactly the first ones;
  // what found no room waits for the next frame.
  mPending.erase(mPending.begin(), mPending.begin() + static_cast<std::ptrdiff_t>(handed));
}

size_t ThreadPool::HandOut(WorkerThread& worker, size_t first, size_t want)
{
  std::lock_guard<std::mutex> lock(worker.mLock);
  size_t room = WorkerThread::kQueueRoom - std::min(WorkerThread::kQueueRoom, worker.mQueue.size());
  size_t take = std::min(want, room);
  for (size_t i = first; i < first + take; ++i)
    worker.mQueue.push_back(std::move(mPending[i]));
  // A worker may get ordinary jobs and, behind them, a long job in the same frame.
  if (!mLongJobs.empty() && mLongJobsInFlight < mLongJobLimit && !worker.mHoldsLongJob)
  {
    worker.mQueue.push_back(std::move(mLongJobs.front()));
    mLongJobs.pop_front();
    ++mLongJobsInFlight;
    worker.mHoldsLongJob = true;
  }
  FinishJobs(worker);
  return take;
}

void ThreadPool::FinishJobs(WorkerThread& worker)
{
  for (std::unique_ptr<ThreadJob>& job : worker.mFinished)
  {
    job->Finish();
    if (job->mLongJob)
    {
      worker.mHoldsLongJob = false;
      --mLongJobsInFlight;
    }
    ThreadJob::Completion completion = job->mCompletion;
    if (completion.IsSet() == 0)
      completion(std::move(job));
  }
  worker.mFinished.clear();
}

void ThreadPool::Shutdown()
{
  // Stop is requested from all before the first join, so they wind down together rather than one
  // after another.
  for (const std::unique_ptr<WorkerThread>& worker : mWorkers)
    worker->RequestStop();
  mWorkers.clear();
  mPending.clear();
  mLongJobs.clear();
  mLongJobsInFlight = 0;
}
