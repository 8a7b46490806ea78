/*
 * Feeds one throttle a rising series of time points and checks which calls are reported and how
 * many were held back since the last report.
 */
#include "Shared/Foundation/RepeatedFailureLog.h"

#include <vector>

#include <gtest/gtest.h>

TEST(RepeatedFailureLogTest, ReportsTheFirstThenAtMostOncePerInterval)
{
  using namespace std::chrono_literals;
  struct Case
  {
    RepeatedFailureLog::Clock::duration mAt;
    bool mReported;
    uint64_t mHeldBack; // when reported
  };
  // The refusals at 1ms, 30s and 59999ms make the 3 at 60s; after that only 61s is refused before
  // 200s, hence 1.
  const std::vector<Case> cases = {
    {0s, true, 0},  {1ms, false, 0}, {30s, false, 0}, {59999ms, false, 0},
    {60s, true, 3}, {61s, false, 0}, {200s, true, 1}, {200s, false, 0},
  };
  RepeatedFailureLog throttle(1min);
  RepeatedFailureLog::Clock::time_point start{1h}; // any clock reading, not only its epoch
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::chrono::duration_cast<std::chrono::milliseconds>(c.mAt).count());
    uint64_t heldBack = 99;
    EXPECT_EQ(throttle.ShouldReport(start + c.mAt, heldBack), c.mReported);
    if (c.mReported)
    {
      EXPECT_EQ(heldBack, c.mHeldBack);
    }
  }
}
