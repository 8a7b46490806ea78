/*
 * Replays timed engine states through a StartupReport and compares the lines each update returns.
 * Times are passed in as values, so no test waits.
 */
#include "Server/Shell/StartupReport.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

namespace
{
struct Moment
{
  std::chrono::milliseconds mAt;
  StartupReport::EngineState mEngine;
  Lines mPrinted;
};

// One report lives through all moments, so each expected result depends on the moments before it,
// and they must be listed in time order.
void Replay(const std::vector<Moment>& moments)
{
  StartupReport report;
  const StartupReport::Clock::time_point start{};
  for (const Moment& moment : moments)
    EXPECT_EQ(report.Update(moment.mEngine, start + moment.mAt), moment.mPrinted) << moment.mAt.count() << " ms";
}
} // namespace

TEST(StartupReportTest, GenerationIsAnnouncedOnceAndItsProgressAtMostOnceASecond)
{
  // The second runs from the last printed line: after 5 ms the next may come at 1005 ms, and 2004
  // ms is still 1 ms early. The ready line does not wait, coming 1 ms after progress.
  Replay({
    {0ms, {}, {}},
    {5ms, {true, 0.0f}, {"No saved world: generating a new world"}},
    {600ms, {true, 0.03f}, {}},
    {1005ms, {true, 0.04f}, {"Server is generating map: 4%"}},
    {1500ms, {true, 0.08f}, {}},
    {2004ms, {true, 0.08f}, {}},
    {2005ms, {true, 0.5f}, {"Server is generating tunnels: 50%"}},
    // No news, no line, however long it takes.
    {9000ms, {true, 0.5f}, {}},
    {9001ms, {true, 0.9f}, {"Server is generating tunnels: 90%"}},
    {9002ms, {false, 0.9f, true, 27015}, {"Server ready on port 27015"}},
    {12000ms, {false, 0.9f, true, 27015}, {}},
  });
}

TEST(StartupReportTest, ALoadedWorldOnlySaysReadyAndWhetherItIsListed)
{
  Replay({
    {0ms, {}, {}},
    {3000ms, {false, 0.0f, true, 4000, true},
     {"Server ready on port 4000",
      "No announce service is set (\"Announce Server Address\" in Server.cfg): the server runs unlisted"}},
    {4000ms, {false, 0.0f, true, 4000, true}, {}},
  });
}
