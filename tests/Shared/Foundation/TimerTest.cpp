/*
 * Checks that reading a timer without reset keeps counting from its start, and that a reset begins
 * a new span.
 */
#include "Shared/Foundation/Timer.h"

#include <thread>

#include <gtest/gtest.h>

TEST(TimerTest, WithoutResetMeasuresFromTheSameStart)
{
  Timer timer;
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  float first = timer.GetElapsed(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  float second = timer.GetElapsed(false);
  EXPECT_GE(first, 0.002f);
  EXPECT_GE(second, first + 0.002f);
}

TEST(TimerTest, ResetStartsOver)
{
  Timer timer;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  float before = timer.GetElapsed(true);
  // Measures only the time since the reset in the call before.
  float after = timer.GetElapsed(true);
  EXPECT_GE(before, 0.005f);
  EXPECT_LT(after, before);
}
