/*
 * Runs jobs on a thread that polls its own queue. TakeJob removes one job under the lock, Run
 * executes it with the lock released, so the main thread can hand out work meanwhile, and then
 * locks again to append it to the finished list.
 */
#include "Client/Threads/WorkerThread.h"

#include "Shared/Foundation/ErrorLog.h"

#include <chrono>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace
{
// Below normal: the main thread's frame comes first.
constexpr int kWorkerNice = 5;
constexpr auto kIdlePoll = std::chrono::milliseconds(1);
} // namespace

WorkerThread::WorkerThread(int index)
    : mIndex(index)
{
}

WorkerThread::~WorkerThread()
{
  // The stop flag must be set before the join, or Run would loop on and the join would not return.
  RequestStop();
  Join();
}

bool WorkerThread::Start()
{
  try
  {
    mThread = std::thread([this] { Run(); });
  }
  catch (const std::system_error& error)
  {
    LOG_ERROR("Could not start worker thread " + std::to_string(mIndex) + ": " + error.what());
    return false;
  }
  return true;
}

void WorkerThread::Join()
{
  // Not joinable when Start failed or was not called.
  if (mThread.joinable())
    mThread.join();
}

std::unique_ptr<ThreadJob> WorkerThread::TakeJob()
{
  std::lock_guard<std::mutex> lock(mLock);
  if (mQueue.empty())
    return nullptr;
  std::unique_ptr<ThreadJob> job = std::move(mQueue.front());
  mQueue.pop_front();
  return job;
}

void WorkerThread::Run()
{
  // Best effort: a thread's own nice value; failing leaves it at normal priority.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), kWorkerNice);
  while (!mStop)
  {
    std::unique_ptr<ThreadJob> job = TakeJob();
    if (!job)
    {
      std::this_thread::sleep_for(kIdlePoll);
      continue;
    }
    job->Execute(*this);
    std::lock_guard<std::mutex> lock(mLock);
    mFinished.push_back(std::move(job));
  }
}
