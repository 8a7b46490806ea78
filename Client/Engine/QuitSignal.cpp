/*
 * A signal handler sets a flag and posts a semaphore, and a detached thread waiting on that
 * semaphore starts the countdown to a forced exit. The main loop polls the flag through Requested
 * and normally ends first, which takes the thread down with it.
 */
#include "Client/Engine/QuitSignal.h"

#include "Shared/Foundation/ErrorLog.h"

#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

namespace
{
std::atomic<bool> gRequested{false};
sem_t gSignalled;

// Async-signal-safe: an atomic store and sem_post only.
void OnSignal(int)
{
  gRequested.store(true);
  sem_post(&gSignalled);
}

void Watch()
{
  // A signal handled on this thread makes sem_wait fail with EINTR, so the wait is taken up again.
  while (sem_wait(&gSignalled) != 0 && errno == EINTR)
  {
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(QuitSignal::kGraceSeconds));
  LOG_WARNING("The quit signal was not answered within " +
              std::to_string(int(QuitSignal::kGraceSeconds * 1000)) + " ms; ending at once");
  // _exit runs no destructors or atexit handlers, so the log has to be closed by hand.
  ErrorLog::Close();
  ::_exit(0);
}
} // namespace

void QuitSignal::Install()
{
  // The semaphore must exist before a handler can post it; the count of 0 makes the watch thread
  // block.
  sem_init(&gSignalled, 0, 0);
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::thread(Watch).detach();
}

bool QuitSignal::Requested()
{
  return gRequested.load();
}
