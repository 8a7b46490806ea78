/*
 * Measures the interval from the last report, not the last occurrence, so a failure that never
 * pauses is still reported.
 */
#include "Shared/Foundation/RepeatedFailureLog.h"

RepeatedFailureLog::RepeatedFailureLog(Clock::duration interval)
    : mInterval(interval)
{
}

bool RepeatedFailureLog::ShouldReport(Clock::time_point now, uint64_t& heldBack)
{
  if (mReported && now - mLastReport < mInterval)
  {
    ++mHeld;
    return false;
  }
  heldBack = mHeld;
  mHeld = 0;
  mReported = true;
  mLastReport = now;
  return true;
}
