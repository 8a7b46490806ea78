/*
 * Checks when a single-player server stops itself and what it tells the client that started it.
 * The fixture supplies the engine thread whose mQuit flag SinglePlayer sets, and can play the
 * client's end of a process link. The environment has to be prepared before a SinglePlayer is
 * constructed.
 */
#include "Server/Engine/EngineThread.h"
#include "Server/Engine/SinglePlayer.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace
{
class SinglePlayerTest : public testing::Test
{
protected:
  // The global must point at this test's engine before a SinglePlayer can ask it to quit; clearing
  // the variable restores the default wait of 15 seconds.
  void SetUp() override
  {
    gEngineThread = &mEngine;
    ::unsetenv(SinglePlayer::kJoinSecondsEnvironmentName);
  }
  void TearDown() override { gEngineThread = nullptr; }

  // Hands the server a link as the client would, and keeps the client's end.
  void OfferLink()
  {
    ASSERT_EQ(mClient.Create(), 0);
    ::setenv(ProcessLink::kEnvironmentName, std::to_string(::dup(mClient.ServerEnd())).c_str(), 1);
    // The duplicated descriptor stays open after this, and its number is what the server finds in
    // the environment.
    mClient.CloseServerEnd();
  }
  // Takes messages until Receive reports none left, keeping their order.
  std::vector<ProcessLinkMessage> Received()
  {
    std::vector<ProcessLinkMessage> messages;
    ProcessLinkMessage message;
    while (mClient.Receive(message))
      messages.push_back(message);
    return messages;
  }

  EngineThread mEngine;
  ProcessLinkListener mClient;
};
} // namespace

TEST_F(SinglePlayerTest, NobodyJoiningWithinFifteenGameSecondsQuits)
{
  SinglePlayer link(true);
  // 60 x 0.25 is exactly 15 in floating point, so this tests the limit itself.
  for (int step = 0; step < 60; ++step)
    link.Calc(0.25f, false);
  EXPECT_FALSE(mEngine.mQuit); // exactly 15 s is not yet over
  link.Calc(0.01f, false);
  EXPECT_TRUE(mEngine.mQuit);
}

TEST_F(SinglePlayerTest, ALoggedInUserHoldsTheTimerWithoutResettingIt)
{
  SinglePlayer link(true);
  link.Calc(10.0f, false);
  link.Calc(100.0f, true);
  EXPECT_FLOAT_EQ(link.NoJoinTimer(), 10.0f);
  EXPECT_FALSE(mEngine.mQuit);
  // 10 + 5.5 passes 15 s; had the login reset the timer, 5.5 alone would not.
  link.Calc(5.5f, false);
  EXPECT_TRUE(mEngine.mQuit);
}

TEST_F(SinglePlayerTest, MultiplayerIgnoresTheTimerAndLeavingPlayers)
{
  SinglePlayer link(false);
  link.Calc(100.0f, false);
  link.PlayerLeft();
  EXPECT_FALSE(mEngine.mQuit);
}

TEST_F(SinglePlayerTest, PlayerLeavingStopsASinglePlayerServer)
{
  SinglePlayer link(true);
  link.PlayerLeft();
  EXPECT_TRUE(mEngine.mQuit);
}

// 0.25 s stays below the half second and 0.51 s passes it.
TEST_F(SinglePlayerTest, TestEnvironmentShortensTheJoinWait)
{
  ::setenv(SinglePlayer::kJoinSecondsEnvironmentName, "0.5", 1);
  SinglePlayer link(true);
  link.Calc(0.25f, false);
  EXPECT_FALSE(mEngine.mQuit);
  link.Calc(0.26f, false);
  EXPECT_TRUE(mEngine.mQuit);
}

// Percentages are cut, not rounded: 0.057 is posted as 5. Messages arrive in the order they were
// posted.
TEST_F(SinglePlayerTest, ProgressIsPostedInWholePercent)
{
  OfferLink();
  SinglePlayer link(true);
  link.PostToClient(SinglePlayer::eGenerating, 0);
  link.PostProgress(0.9f);
  link.PostProgress(0.057f);
  std::vector<ProcessLinkMessage> messages = Received();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].mCode, 2u);
  EXPECT_EQ(messages[1].mCode, 3u);
  EXPECT_EQ(messages[1].mValue, 90);
  EXPECT_EQ(messages[2].mValue, 5);
}

// The link is on offer, but a multiplayer server leaves it alone and the client's end stays
// silent.
TEST_F(SinglePlayerTest, MultiplayerServerTakesNoLink)
{
  OfferLink();
  SinglePlayer link(false);
  link.PostProgress(0.5f);
  EXPECT_TRUE(Received().empty());
}
