#pragma once
// Polling until something happened, for tests and benchmarks that drive programs over loopback.

#include "StateWait.h"

#include <chrono>
#include <functional>
#include <thread>

// Polls until done() or the time is up; returns done().
inline bool PumpUntil(const std::function<void()>& poll, const std::function<bool()>& done,
                      int milliseconds = int(kStateWait.count()))
{
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!done() && std::chrono::steady_clock::now() < end)
  {
    poll();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return done();
}
