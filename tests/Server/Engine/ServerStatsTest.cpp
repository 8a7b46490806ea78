/*
 * Checks the per-second statistics, the quarter-hour rounds and the local clock helpers with
 * made-up frame times and minutes. Traffic is added during a frame and Calc then closes that
 * frame, so the Add calls have to come before it.
 */
#include "Server/Engine/LocalClock.h"
#include "Server/Engine/ServerStats.h"

#include <ctime>
#include <optional>

#include <gtest/gtest.h>

// Three frames of 0.3 s make 0.9 s and a fourth makes 1.2 s, so the sums cover four frames: 4 x
// 100 bytes sent and 4 x 7 received. The totals cover all ten, and Calc clears the counts of the
// current frame.
TEST(ServerStatsTest, SumsCoverTheShortestRunOfFramesPastOneSecond)
{
  ServerStats stats(10);
  for (int frame = 0; frame < 10; ++frame)
  {
    stats.AddSent(100);
    stats.AddReceived(7);
    stats.AddQueued(frame);
    stats.Calc(0.3f, 10);
  }
  EXPECT_EQ(stats.mFramesPerSecond, 4);
  EXPECT_EQ(stats.mBytesSentPerSecond, 400);
  EXPECT_EQ(stats.mMessagesSentPerSecond, 4);
  EXPECT_EQ(stats.mBytesReceivedPerSecond, 28);
  EXPECT_EQ(stats.mMessagesReceivedPerSecond, 4);
  EXPECT_EQ(stats.mMostQueuedPerSecond, 9);
  EXPECT_EQ(stats.mTotalBytesSent, 1000u);
  EXPECT_EQ(stats.mTotalBytesReceived, 70u);
  EXPECT_EQ(stats.mBytesSentThisFrame, 0u);
  EXPECT_EQ(stats.mQueuedThisFrame, 0);
}

// Sixty frames of 0.1 s are 6 s, enough to push the 2 s frame out of the five-second window.
TEST(ServerStatsTest, LongestFrameIsOfTheLastFiveSeconds)
{
  ServerStats stats(0);
  stats.Calc(2.0f, 0);
  stats.Calc(0.1f, 0);
  EXPECT_FLOAT_EQ(stats.mLongestFrame, 2.0f);
  for (int frame = 0; frame < 60; ++frame)
    stats.Calc(0.1f, 0);
  EXPECT_FLOAT_EQ(stats.mLongestFrame, 0.1f);
}

// A round ends when the minute changes to 0, 15, 30 or 45. The start minute counts as already
// entered, and further frames within the same minute do not end another round.
TEST(ServerStatsTest, RoundsEndWhenTheClockEntersAQuarterHour)
{
  struct Case
  {
    int startMinute;
    std::vector<int> minutes;
    int rounds;
  };
  const Case cases[] = {
    {14, {14, 15}, 1},          // started at 10:14: the first round ends at 10:15
    {15, {15, 16, 29, 30}, 1},  // started at 10:15: the first round ends at 10:30
    {15, {15}, 0},              // the first frame never ends a round
    {44, {45, 45, 45, 46}, 1},  // once per minute, not per frame
    {59, {0, 1, 15, 30, 45}, 4},
  };
  for (const Case& c : cases)
  {
    ServerStats stats(c.startMinute);
    int rounds = 0;
    stats.SetRoundOverHandler([&] { ++rounds; });
    for (int minute : c.minutes)
      stats.Calc(0.01f, minute);
    EXPECT_EQ(rounds, c.rounds) << "start " << c.startMinute;
  }
}

// Seconds count from midnight: 10:14:55 is 10 x 3600 + 14 x 60 + 55 = 36895. The hour may have one
// digit, but out-of-range fields, missing seconds and trailing characters are refused.
TEST(LocalClockTest, TimeOfDayTextsAndTheOffsetThatReachesThem)
{
  struct Case
  {
    const char* text;
    std::optional<int> seconds;
  };
  const Case cases[] = {
    {"10:14:55", 36895}, {"00:00:00", 0},          {"23:59:59", 86399},       {"7:05:09", 25509},
    {"24:00:00", {}},    {"10:60:00", {}},         {"10:14", {}},             {"10:14:55x", {}},
    {"", {}},            {"-1:00:00", {}},         {"ten:fourteen:55", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LocalClock::ParseTimeOfDay(c.text), c.seconds) << c.text;

  std::time_t now = std::time(nullptr);
  for (int wanted : {0, 36895, 86399})
  {
    // The same now goes into the offset and the sum, so a second passing in between cannot shift
    // the result.
    std::time_t moved = now + LocalClock::OffsetTo(wanted, now);
    std::tm local{};
    localtime_r(&moved, &local);
    EXPECT_EQ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec, wanted);
  }
}
