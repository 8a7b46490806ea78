#pragma once
// Keeps a failure that repeats every frame from filling the log: the first occurrence is reported,
// later ones at most once per interval, each report told how many were held back since the last.
// The caller passes the time, so any clock works. Not thread-safe: one owner.

#include <chrono>
#include <cstdint>

class RepeatedFailureLog
{
public:
  using Clock = std::chrono::steady_clock;

  explicit RepeatedFailureLog(Clock::duration interval);

  // Whether the occurrence at `now` is to be reported; when it is, heldBack is the number of
  // occurrences held back since the previous report.
  bool ShouldReport(Clock::time_point now, uint64_t& heldBack);

private:
  Clock::duration mInterval;
  Clock::time_point mLastReport;
  bool mReported = false;
  uint64_t mHeld = 0;
};
