#include "Shared/Foundation/LogThrottle.h"

#include "Shared/Foundation/ErrorLog.h"

#include <algorithm>
#include <functional>

namespace
{
// Lines remembered before the ones older than the interval are dropped.
constexpr size_t kCleanUpSize = 64;

thread_local LogThrottle* tCurrent = nullptr;
} // namespace

LogThrottle::LogThrottle(std::string sender)
    : mSender(std::move(sender))
{
}

LogThrottle::~LogThrottle()
{
  // The summary is written by the log itself, not held back by this throttle.
  if (tCurrent == this)
    tCurrent = nullptr;
  if (mHeldBack > 0)
    LOG_WARNING(std::to_string(mHeldBack) + " repeated log lines caused by " + mSender +
                " were not written (each line at most once a second)");
}

bool LogThrottle::Admit(const char* sourceFile, unsigned line, std::string_view text, Clock::time_point now)
{
  size_t hash = std::hash<std::string_view>()(text);
  auto written = std::find_if(mWritten.begin(), mWritten.end(), [&](const Written& each) {
    return each.mFile == sourceFile && each.mLine == line && each.mTextHash == hash;
  });
  if (written == mWritten.end())
  {
    ForgetOldLines(now);
    mWritten.push_back({sourceFile, line, hash, now});
    return true;
  }
  if (now - written->mAt >= kInterval)
  {
    written->mAt = now;
    return true;
  }
  ++mHeldBack;
  return false;
}

// A line written longer ago than the interval holds nothing back any more.
void LogThrottle::ForgetOldLines(Clock::time_point now)
{
  if (mWritten.size() < kCleanUpSize)
    return;
  std::erase_if(mWritten, [&](const Written& each) { return now - each.mAt >= kInterval; });
}

LogThrottle* LogThrottle::Current()
{
  return tCurrent;
}

LogThrottle::Scope::Scope(LogThrottle& throttle)
    : mPrevious(tCurrent)
{
  tCurrent = &throttle;
}

LogThrottle::Scope::~Scope()
{
  tCurrent = mPrevious;
}
