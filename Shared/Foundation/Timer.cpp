/*
 * Turns the gap between two monotonic clock readings into seconds, kept in double until the final
 * narrowing.
 */
#include "Shared/Foundation/Timer.h"

Timer::Timer() : mLast(std::chrono::steady_clock::now())
{
}

float Timer::GetElapsed(bool reset)
{
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  double seconds = std::chrono::duration<double>(now - mLast).count();
  if (reset)
    mLast = now;
  return static_cast<float>(seconds);
}
