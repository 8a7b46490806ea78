#pragma once
// Measures seconds on the monotonic clock, for frame times and time-outs. A timer belongs to the
// thread that uses it; different timers may live on different threads.

#include <chrono>

class Timer
{
public:
  // Starts measuring now.
  Timer();

  // Seconds since the last reset (or construction). With reset true the start moves to now;
  // with false it stays, so repeated calls measure from the same start.
  float GetElapsed(bool reset);

private:
  std::chrono::steady_clock::time_point mLast;
};
