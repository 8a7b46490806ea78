#pragma once
// The server's engine thread: every manager of the world, the users and the rules runs on it.
// The thread holds the engine lock for its whole start-up and for each frame up to the frame's
// pause; other threads take the lock only to read the engine's state (the console's status
// lines). The lock is re-entrant because a save taken during start-up runs under the lock the
// engine thread already holds.
//
// The flags, the progress and the result are read by other threads without the lock. mQuit only
// ever goes from false to true; the others are written by the engine thread only.

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class EngineThread
{
public:
  EngineThread() = default;
  ~EngineThread();
  EngineThread(const EngineThread&) = delete;
  EngineThread& operator=(const EngineThread&) = delete;

  // Starts the thread, which runs body at a priority below the process's (best effort) and then
  // sets mFinished. 0, or -1 with a log line when the thread cannot be created.
  int Start(std::function<void()> body);
  // Waits for the thread to return. Safe to call when it never started.
  void Join();

  // Asks the engine to stop; only the first request of the process counts. Any thread.
  void RequestQuit();

  std::recursive_mutex mLock;
  std::atomic<bool> mQuit = false;
  std::atomic<bool> mFinished = false;
  std::atomic<bool> mGenerating = false; // a new world is being generated
  std::atomic<bool> mReady = false;      // start-up is over: users may connect
  std::atomic<int> mResult = 0;          // 0, or -1 when start-up or the final save failed
  std::atomic<float> mProgress = 0.0f;   // new-world generation, 0 to 1

private:
  std::thread mThread;
};

// The one engine of the process; set by the server's start-up, empty before and after.
extern EngineThread* gEngineThread;
