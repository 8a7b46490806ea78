/*
 * Checks the server's status text and its command line switch as pure functions of their input.
 * One table pairs status values with the exact lines, in order, that StatusLines returns; the
 * other test feeds strings to IsSinglePlayerSwitch.
 */
#include "Server/Shell/MainLoop.h"
#include "Server/Shell/ServerStatus.h"

#include <gtest/gtest.h>

using Lines = std::vector<std::string>;

TEST(ServerStatusTest, LinesFollowWhatTheServerIsDoing)
{
  struct Case
  {
    ServerStatus status;
    Lines lines;
  };
  // The values are, in order, exiting, generating, progress, announce state, port and user count.
  // Generation replaces the state and user lines, so 3 users go unprinted there, and an empty
  // state leaves just the user count.
  const Case cases[] = {
    {{false, true, 0.05f, 0, 0, 3}, {"Server is generating map: 5%"}},
    {{false, true, 0.9f, 0, 0, 3}, {"Server is generating tunnels: 90%"}},
    {{true, true, 0.9f, 0, 0, 3}, {"Server is exiting", "Server is generating tunnels: 90%"}},
    {{false, false, 0.0f, 5, 4000, 2},
     {"Failed to verify connection.", "Please ensure port 4000 is correctly forwarded", "Current Users: 2"}},
    {{false, false, 0.0f, 0, 0, 0}, {"Connecting to Announce Server", "Current Users: 0"}},
    {{false, false, 0.0f, 1, 0, 0}, {"Connected to Announce Server, verifying connection", "Current Users: 0"}},
    {{false, false, 0.0f, 2, 0, 0}, {"Reconnecting to Announce Server", "Current Users: 0"}},
    {{false, false, 0.0f, 3, 0, 0}, {"Failed to connect to Announce Server", "Current Users: 0"}},
    {{false, false, 0.0f, 4, 0, 1}, {"Connected to Announce Server", "Current Users: 1"}},
    {{true, false, 0.0f, 6, 0, 1}, {"Server is exiting", "Single Player Server", "Current Users: 1"}},
    {{false, false, 0.0f, std::nullopt, 0, 0}, {"Current Users: 0"}},
  };
  // Every row needs an expected line, since front() labels a failure.
  for (const Case& c : cases)
    EXPECT_EQ(StatusLines(c.status), c.lines) << c.lines.front();
}

TEST(ServerStatusTest, OnlyTheExactSwitchInAnyCaseSelectsSinglePlayer)
{
  EXPECT_TRUE(MainLoop::IsSinglePlayerSwitch("-SinglePlayer"));
  EXPECT_TRUE(MainLoop::IsSinglePlayerSwitch("-singleplayer"));
  EXPECT_TRUE(MainLoop::IsSinglePlayerSwitch("-SINGLEPLAYER"));
  // Extra text at either end fails too, so neither a prefix nor a substring match would do.
  EXPECT_FALSE(MainLoop::IsSinglePlayerSwitch("-singleplayer now"));
  EXPECT_FALSE(MainLoop::IsSinglePlayerSwitch("-singleplaye"));
  EXPECT_FALSE(MainLoop::IsSinglePlayerSwitch(" -singleplayer"));
  EXPECT_FALSE(MainLoop::IsSinglePlayerSwitch(""));
}
