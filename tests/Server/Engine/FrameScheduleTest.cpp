/*
 * Pins down the arithmetic of the server's frame loop: how elapsed time becomes simulation steps,
 * when a frame is reported as long, how long to pause afterwards, and how steps move the game
 * clock. The cases centre on limits and on input that is zero, negative or not a number.
 */
#include "Server/Engine/FrameSchedule.h"
#include "Server/Engine/GameClock.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

// Time beyond one second is dropped, so 2.5 s and 3 s both give four steps. A remainder becomes a
// shorter last step: 0.6 s is 0.25, 0.25 and 0.1.
TEST(FrameScheduleTest, ElapsedTimeIsClampedAndCutIntoQuarterSeconds)
{
  struct Case
  {
    float dt;
    std::vector<float> steps;
  };
  const Case cases[] = {
    {0.01f, {0.01f}},
    {0.25f, {0.25f}},
    {0.6f, {0.25f, 0.25f, 0.1f}},
    {1.0f, {0.25f, 0.25f, 0.25f, 0.25f}},
    {2.5f, {0.25f, 0.25f, 0.25f, 0.25f}},
    {3.0f, {0.25f, 0.25f, 0.25f, 0.25f}},
    {0.0f, {}},
    {-1.0f, {}},
    {std::numeric_limits<float>::quiet_NaN(), {}},
  };
  for (const Case& c : cases)
  {
    std::vector<float> steps = FrameSchedule::SimulationSteps(c.dt);
    ASSERT_EQ(steps.size(), c.steps.size()) << c.dt;
    for (size_t i = 0; i < steps.size(); ++i)
      EXPECT_NEAR(steps[i], c.steps[i], 1e-6f) << c.dt << " step " << i;
  }
}

// The text reports the measured time, 2.5 s, not the one second that is simulated.
TEST(FrameScheduleTest, OnlyFramesAboveAQuarterSecondAreLong)
{
  EXPECT_EQ(FrameSchedule::LongFrameText(2.5f), "Excessively long frame time: 2.500 seconds");
  EXPECT_EQ(FrameSchedule::LongFrameText(0.3f), "Excessively long frame time: 0.300 seconds");
  EXPECT_EQ(FrameSchedule::LongFrameText(0.25f), "");
  EXPECT_EQ(FrameSchedule::LongFrameText(0.01f), "");
}

// Fractions are cut off: 10 ms less 0.5 ms of work leaves 9.5 and pauses 9. Work over the budget
// gives 0, not a negative pause.
TEST(FrameScheduleTest, PauseIsTheRestOfTheBudgetInWholeMilliseconds)
{
  struct Case
  {
    float frameTimeMs;
    float workSeconds;
    int pause;
  };
  const Case cases[] = {
    {10.0f, 0.0005f, 9}, {10.0f, 0.0f, 10}, {10.0f, 0.012f, 0}, {0.0f, 0.0f, 0},
    {-5.0f, 0.0f, 0},    {10.0f, 0.0095f, 0}, {1000.0f, 0.0f, 1000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FrameSchedule::PauseMilliseconds(c.frameTimeMs, c.workSeconds), c.pause)
      << c.frameTimeMs << " " << c.workSeconds;
}

TEST(FrameScheduleTest, NonsenseFrameTimeIsReplaced)
{
  EXPECT_EQ(FrameSchedule::SaneFrameTime(10.0f), 10.0f);
  EXPECT_EQ(FrameSchedule::SaneFrameTime(0.0f), 0.0f);
  EXPECT_EQ(FrameSchedule::SaneFrameTime(-20.0f), 0.0f);
  EXPECT_EQ(FrameSchedule::SaneFrameTime(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  EXPECT_EQ(FrameSchedule::SaneFrameTime(1e9f), 1000.0f);
}

TEST(GameClockTest, StepsAddRoundedMilliseconds)
{
  // The clock is a global, so it is set before counting.
  gGameClock = 0;
  AdvanceGameClock(0.25f);
  AdvanceGameClock(0.01f);
  AdvanceGameClock(0.0004f);
  EXPECT_EQ(gGameClock, 260);
  // 0.6 ms rounds up to 1, where cutting off would leave 260.
  AdvanceGameClock(0.0006f);
  EXPECT_EQ(gGameClock, 261);
}
