/*
 * Checks the day fraction, which grows by step over day length and wraps at 1.
 */
#include "Server/Engine/TimeOfDay.h"

#include <gtest/gtest.h>

TEST(TimeOfDayTest, WithoutProgressTheTimeStandsAtTheStartTime)
{
  EXPECT_EQ(NextTimeOfDay(0.7f, 0.25f, false, 0.3f, 60.0f), 0.3f);
}

TEST(TimeOfDayTest, ADayOfSixtySecondsGrowsByOneIn240PerQuarterSecondAndWraps)
{
  float time = 0.0f;
  time = NextTimeOfDay(time, 0.25f, true, 0.3f, 60.0f);
  EXPECT_FLOAT_EQ(time, 1.0f / 240.0f);
  // 0.999 + 0.25 / 60 passes 1 and wraps to about 0.00317.
  time = NextTimeOfDay(0.999f, 0.25f, true, 0.3f, 60.0f);
  EXPECT_NEAR(time, 0.999f + 1.0f / 240.0f - 1.0f, 1e-6f);
}

// The current time 0.4 is kept, not the start time 0.3.
TEST(TimeOfDayTest, DayLengthThatIsNotPositiveStopsTheClock)
{
  EXPECT_EQ(NextTimeOfDay(0.4f, 0.25f, true, 0.3f, 0.0f), 0.4f);
  EXPECT_EQ(NextTimeOfDay(0.4f, 0.25f, true, 0.3f, -10.0f), 0.4f);
}
