/*
 * Checks that a sender's repeated log lines are limited to one a second, where a line is told
 * apart by its file, line number and text. Admit makes that decision for a given time, so the
 * first tests pass in their own clock values and need no waiting. The later tests go through the
 * log macros: a Scope makes a throttle the current one, and destroying the throttle logs how many
 * lines it held back.
 */
#include "Shared/Foundation/LogThrottle.h"

#include "Support/LogCapture.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
constexpr const char* kFile = "Handler.cpp";
constexpr const char* kOtherFile = "Other.cpp";

size_t Count(const std::string& text, const std::string& part)
{
  size_t count = 0;
  // Moves on by one character after a match, so overlapping matches count too.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}
} // namespace

TEST(LogThrottleTest, EachLineOfASenderIsWrittenAtMostOnceASecond)
{
  LogCapture log;
  LogThrottle throttle("127.0.0.1|4000");
  const LogThrottle::Clock::time_point t0{};
  struct Case
  {
    const char* mFile;
    unsigned mLine;
    const char* mText;
    std::chrono::milliseconds mAt;
    bool mWritten;
  };
  // The rows share one throttle, so their order matters. The second runs from the last written
  // line, not from the last held-back one: "bad" is held at 999 ms yet written at 1000 ms, and
  // that starts a new second which still holds it at 1999 ms. "other text" was last written at 2
  // ms and passes at 1999 ms.
  const Case cases[] = {
    {kFile, 10, "bad", 0ms, true},
    {kFile, 10, "bad", 1ms, false},
    {kFile, 10, "other text", 2ms, true},
    {kFile, 11, "bad", 3ms, true},
    {kOtherFile, 10, "bad", 4ms, true},
    {kFile, 10, "bad", 999ms, false},
    {kFile, 10, "bad", 1000ms, true},
    {kFile, 10, "bad", 1999ms, false},
    {kFile, 10, "other text", 1999ms, true},
    {kFile, 10, "bad", 5000ms, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(throttle.Admit(c.mFile, c.mLine, c.mText, t0 + c.mAt), c.mWritten)
        << c.mFile << ":" << c.mLine << " " << c.mText << " at " << c.mAt.count() << " ms";
  EXPECT_EQ(throttle.HeldBack(), 3u);
}

// Many different lines within a second are all written, and the ones a second old are
// forgotten, so a sender of ever new texts neither loses lines nor grows the throttle for ever.
TEST(LogThrottleTest, ManyDifferentLinesAreAllWrittenAndLaterRepeatsToo)
{
  LogCapture log;
  LogThrottle throttle("sender");
  const LogThrottle::Clock::time_point t0{};
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 500; ++i)
      EXPECT_TRUE(throttle.Admit(kFile, 1, "text " + std::to_string(i), t0 + round * 1s + i * 1ms))
          << round << " " << i;
  EXPECT_EQ(throttle.HeldBack(), 0u);
}

TEST(LogThrottleTest, LinesInItsScopeAreHeldBackAndSummedUpWhenTheSenderGoes)
{
  LogCapture log;
  // The error count belongs to the whole program, so only the difference is meaningful.
  const int errorsBefore = ErrorLog::ErrorCount();
  {
    // Held by pointer so that it can be destroyed while the scope below is still open.
    auto throttle = std::make_unique<LogThrottle>("10.0.0.7|2000");
    LogThrottle::Scope scope(*throttle);
    for (int i = 0; i < 1000; ++i)
      LOG_ERROR("Bad message from 10.0.0.7");
    LOG_INFO("Another line");
    EXPECT_EQ(LogThrottle::Current(), throttle.get());
    // A sender that goes while its input is handled stops throttling at once.
    throttle.reset();
    EXPECT_EQ(LogThrottle::Current(), nullptr);
    LOG_ERROR("Bad message from 10.0.0.7");
  }
  EXPECT_EQ(LogThrottle::Current(), nullptr);
  std::string text = log.Text();
  // One line from the loop and one from after the reset. The other 999 are in the summary, which
  // the throttle writes as it is destroyed.
  EXPECT_EQ(Count(text, "Error: Bad message from 10.0.0.7\n"), 2u) << text;
  EXPECT_EQ(Count(text, "Another line\n"), 1u) << text;
  EXPECT_EQ(Count(text, "Warning: 999 repeated log lines caused by 10.0.0.7|2000 were not written"), 1u) << text;
  // Held-back errors still count.
  EXPECT_EQ(ErrorLog::ErrorCount() - errorsBefore, 1001);
}

TEST(LogThrottleTest, ScopesNestAndOutsideThemNothingIsHeldBack)
{
  LogCapture log;
  LogThrottle outer("outer");
  LogThrottle inner("inner");
  {
    LogThrottle::Scope first(outer);
    {
      LogThrottle::Scope second(inner);
      EXPECT_EQ(LogThrottle::Current(), &inner);
    }
    // Closing the inner scope must bring back the outer throttle, not clear the current one.
    EXPECT_EQ(LogThrottle::Current(), &outer);
  }
  EXPECT_EQ(LogThrottle::Current(), nullptr);
  // The same text from the same source line, which a current throttle would cut down to one.
  for (int i = 0; i < 3; ++i)
    LOG_INFO("Not from a sender");
  EXPECT_EQ(Count(log.Text(), "Not from a sender"), 3u);
}
