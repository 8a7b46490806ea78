#include "Server/Engine/EngineThread.h"

#include "Shared/Foundation/ErrorLog.h"

#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

EngineThread* gEngineThread = nullptr;

namespace
{
// Below normal: the engine yields to the rest of the machine when it is busy.
constexpr int kNiceIncrease = 2;

void LowerPriority()
{
  // On Linux a niceness set for the thread's id applies to that thread alone.
  pid_t thread = ::gettid();
  errno = 0;
  int current = ::getpriority(PRIO_PROCESS, thread);
  if (errno == 0)
    ::setpriority(PRIO_PROCESS, thread, current + kNiceIncrease);
}
} // namespace

EngineThread::~EngineThread()
{
  Join();
}

int EngineThread::Start(std::function<void()> body)
{
  try
  {
    mThread = std::thread([this, body = std::move(body)] {
      LowerPriority();
      body();
      mFinished = true;
    });
  }
  catch (const std::system_error& error)
  {
    LOG_ERROR(std::string("Could not create the engine thread: ") + error.what());
    return -1;
  }
  return 0;
}

void EngineThread::Join()
{
  if (mThread.joinable())
    mThread.join();
}

void EngineThread::RequestQuit()
{
  // Every quit source only sets the flag; the engine thread finishes on its own.
  mQuit.store(true);
}
