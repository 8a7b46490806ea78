/*
 * Runs a real ThreadPool with jobs that count their own progress into a Record shared by the
 * worker threads and the test. Jobs are queued on the main thread, an Update call hands them to
 * workers, and later Update calls carry executed jobs on to Finish. Waits on worker progress alone
 * just watch the counters, while waits for finished jobs pass Update as the poll. The Record has
 * to be declared before the pool, because job destructors still write to it while the pool is
 * being torn down.
 */
#include "Client/Threads/ThreadPool.h"
#include "Support/StateWait.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// What the jobs of one test saw, shared between the worker and the main thread.
struct Record
{
  std::atomic<int> mExecuted{0};
  std::atomic<int> mFinished{0};
  std::atomic<int> mDeleted{0};
  std::atomic<bool> mRelease{false}; // blocking jobs wait for it
  std::atomic<int> mStarted{0};
  // Guards mJobsPerWorker while workers add to it. The tests read the map without the lock, but
  // only after mExecuted shows that the jobs they expect have recorded themselves.
  std::mutex mLock;
  std::map<int, int> mJobsPerWorker;
};

class RecordingJob : public ThreadJob
{
public:
  RecordingJob(Record& record, bool blocks, bool longJob = false)
      : mRecord(record)
      , mBlocks(blocks)
  {
    // mLongJob belongs to the base class, so it cannot go in the initializer list.
    mLongJob = longJob;
  }
  ~RecordingJob() override { ++mRecord.mDeleted; }

  void Execute(WorkerThread& worker) override
  {
    ++mRecord.mStarted;
    // A blocking job has counted itself as started but not yet recorded its worker, so a test can
    // tell "taken off the queue" from "executed".
    while (mBlocks && !mRecord.mRelease)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    {
      std::lock_guard<std::mutex> lock(mRecord.mLock);
      ++mRecord.mJobsPerWorker[worker.Index()];
    }
    // Counted after the map entry is written: a test that sees the expected count can rely on the
    // map being complete.
    ++mRecord.mExecuted;
  }
  void Finish() override { ++mRecord.mFinished; }

private:
  Record& mRecord;
  bool mBlocks;
};

// Tests the condition before each poll and once more at the end, so a condition met just as the
// time runs out still counts as success.
bool WaitFor(const std::function<bool()>& done, const std::function<void()>& poll = [] {})
{
  auto until = std::chrono::steady_clock::now() + kStateWait;
  while (!done() && std::chrono::steady_clock::now() < until)
  {
    poll();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return done();
}
} // namespace

TEST(ThreadPoolTest, WorkerCountAndLongJobLimitFollowTheSetting)
{
  struct Case
  {
    int setting;
    unsigned hardwareThreads;
    int workers;
    uint32_t longJobLimit;
  };
  // A setting of zero or less takes the hardware threads less one, but at least one worker: 8
  // gives 7, and 1 or 0 gives 1. A positive setting is used as it is, even above the hardware
  // count. The long job limits listed equal the workers less two, with a minimum of 1.
  const Case cases[] = {
    {0, 8, 7, 5}, {-3, 8, 7, 5}, {0, 1, 1, 1}, {0, 0, 1, 1}, {2, 8, 2, 1}, {3, 1, 3, 1}, {4, 16, 4, 2},
  };
  for (const Case& c : cases)
  {
    int workers = ThreadPool::WorkerCount(c.setting, c.hardwareThreads);
    EXPECT_EQ(workers, c.workers) << c.setting << " " << c.hardwareThreads;
    EXPECT_EQ(ThreadPool::LongJobLimit(workers), c.longJobLimit) << workers;
  }
}

TEST(ThreadPoolTest, APendingBurstIsSharedEvenlyInOneFrame)
{
  Record record;
  ThreadPool pool;
  ASSERT_EQ(pool.Start(4), 4);
  for (int i = 0; i < 25; ++i)
    pool.QueueJob(std::make_unique<RecordingJob>(record, false));
  pool.Update();
  EXPECT_EQ(pool.GetPendingCount(), 0u);
  ASSERT_TRUE(WaitFor([&] { return record.mExecuted == 25; }));
  // 25 jobs over 4 workers, rounded up, is 7 each; the last worker gets the remaining 4.
  EXPECT_EQ(record.mJobsPerWorker, (std::map<int, int>{{0, 7}, {1, 7}, {2, 7}, {3, 4}}));
  ASSERT_TRUE(WaitFor([&] { return record.mFinished == 25; }, [&] { pool.Update(); }));
  EXPECT_EQ(record.mDeleted, 25) << "jobs without a completion are deleted after Finish";
}

TEST(ThreadPoolTest, AWorkerGetsNoMoreThanItsQueueHasRoomFor)
{
  Record record;
  ThreadPool pool;
  ASSERT_EQ(pool.Start(1), 1);
  for (int i = 0; i < 8; ++i)
    pool.QueueJob(std::make_unique<RecordingJob>(record, true));
  pool.Update();
  // The worker took its first job off the queue and waits in it: 7 stay queued.
  ASSERT_TRUE(WaitFor([&] { return record.mStarted == 1; }));
  for (int i = 0; i < 25; ++i)
    pool.QueueJob(std::make_unique<RecordingJob>(record, true));
  pool.Update();
  // With 7 still queued only 3 of the 25 new jobs are handed over, which fills the queue at 10 and
  // leaves 22 pending.
  EXPECT_EQ(pool.GetPendingCount(), 22u);
  record.mRelease = true;
  ASSERT_TRUE(WaitFor([&] { return record.mFinished == 33; }, [&] { pool.Update(); }));
}

TEST(ThreadPoolTest, LongJobsWaitForTheLimitAndKeepTheirWorkerToThemselves)
{
  Record record;
  ThreadPool pool;
  ASSERT_EQ(pool.Start(2), 2); // limit 1
  pool.QueueJob(std::make_unique<RecordingJob>(record, true, true));
  pool.QueueJob(std::make_unique<RecordingJob>(record, true, true));
  pool.Update();
  // In flight counts long jobs handed to a worker; GetLongJobCount counts those still waiting in
  // the pool.
  EXPECT_EQ(pool.GetLongJobsInFlight(), 1u);
  EXPECT_EQ(pool.GetLongJobCount(), 1u);
  ASSERT_TRUE(WaitFor([&] { return record.mStarted == 1; }));
  // The worker that holds the long job gets no ordinary jobs: both go to the other one.
  pool.QueueJob(std::make_unique<RecordingJob>(record, false));
  pool.QueueJob(std::make_unique<RecordingJob>(record, false));
  pool.Update();
  ASSERT_TRUE(WaitFor([&] { return record.mExecuted == 2; }));
  // The blocked long job has not reached its map entry yet, so only worker 1 appears.
  EXPECT_EQ(record.mJobsPerWorker, (std::map<int, int>{{1, 2}}));
  EXPECT_EQ(pool.GetLongJobCount(), 1u) << "the second long job waits while the first is in flight";
  record.mRelease = true;
  // The second long job can start only after an Update has collected the first, so the wait must
  // keep polling.
  ASSERT_TRUE(WaitFor([&] { return record.mFinished == 4; }, [&] { pool.Update(); }));
  EXPECT_EQ(pool.GetLongJobsInFlight(), 0u);
  EXPECT_EQ(pool.GetLongJobCount(), 0u);
}

TEST(ThreadPoolTest, ACompletionTakesTheJobOver)
{
  Record record;
  std::vector<std::unique_ptr<ThreadJob>> taken;
  ThreadPool pool;
  ASSERT_EQ(pool.Start(1), 1);
  auto job = std::make_unique<RecordingJob>(record, false);
  // The lambda captures nothing; the vector reaches it through the context pointer, and the job's
  // ownership through the unique_ptr.
  job->mCompletion = ThreadJob::Completion(&taken, [](void* context, std::unique_ptr<ThreadJob> done) {
    static_cast<std::vector<std::unique_ptr<ThreadJob>>*>(context)->push_back(std::move(done));
  });
  pool.QueueJob(std::move(job));
  ASSERT_TRUE(WaitFor([&] { return record.mFinished == 1; }, [&] { pool.Update(); }));
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(record.mDeleted, 0);
}

TEST(ThreadPoolTest, ShutdownDeletesJobsThatNeverRan)
{
  Record record;
  {
    ThreadPool pool;
    ASSERT_EQ(pool.Start(1), 1);
    pool.QueueJob(std::make_unique<RecordingJob>(record, true));
    pool.Update();
    ASSERT_TRUE(WaitFor([&] { return record.mStarted == 1; }));
    for (int i = 0; i < 5; ++i)
      pool.QueueJob(std::make_unique<RecordingJob>(record, false));
    pool.Update(); // five queued behind the blocked job
    for (int i = 0; i < 3; ++i)
      pool.QueueJob(std::make_unique<RecordingJob>(record, false));
    record.mRelease = true;
    pool.Shutdown();
  }
  // The job in progress ends; the others are deleted unrun, and nothing is finished.
  EXPECT_EQ(record.mDeleted, 9);
  // Once released, the worker may get through some of the five jobs behind the blocked one before
  // it stops, so the count is a bound: 1 + 5. The last three were queued after the final Update
  // and cannot run.
  EXPECT_LE(record.mExecuted, 6);
  EXPECT_EQ(record.mFinished, 0);
}
