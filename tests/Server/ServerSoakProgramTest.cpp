// The soak harness of the server benchmark, run briefly with three players: the server records
// every frame's work in the file the test names, the players' actions reach it and are answered,
// and its log stays free of errors. How long the frames took is the benchmark's to report.

#include "ServerSoak.h"

#include "Shared/Protocol/CombatMessages.h"
#include "Shared/Protocol/InteractMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace
{
TEST(ServerSoakProgramTest, ThreePlayersPlayAndEveryFrameIsRecorded)
{
  // What the server tells the players of their actions.
  const struct
  {
    const char* mAction;
    uint8_t mId, mSub;
  } answers[] = {
    {"shots, to the others", UserMessages::eWeaponFireEvent, CombatMessages::eShot},
    {"swings, to the others", UserMessages::eWeaponFireEvent, CombatMessages::eSwing},
    {"cubes placed", UserMessages::ePlacedCubes, UserMessages::eCubesAdded},
    {"cubes taken", UserMessages::ePlacedCubes, UserMessages::eCubesRemoved},
    {"a furnace window", UserMessages::eWindow, InteractMessages::eObjectWindow},
    {"the furnace at work", UserMessages::eWindow, UserMessages::eFurnaceState},
    {"bags dropped and picked up", ObjectMessages::kObjectMessage, ObjectMessages::eObjectsRemoved},
  };
  ServerSoak soak;
  ASSERT_TRUE(soak.Start(3));
  const uint64_t before = soak.MessagesIn();
  ServerSoak::Phase idle = soak.Idle(1.5, [&] { return soak.MessagesIn() > before; });
  ServerSoak::Phase busy = soak.Play(4.0, 2.0, [&] {
    return std::all_of(std::begin(answers), std::end(answers),
                       [&](const auto& answer) { return soak.Received(answer.mId, answer.mSub) > 0; });
  });
  ServerSoak::Health health = soak.Stop({&idle, &busy});

  for (const ServerSoak::Phase* phase : {&idle, &busy})
  {
    EXPECT_FALSE(phase->mWorkMs.empty()) << "the frames of each phase are in the file";
    EXPECT_GT(phase->Percentile(0.5), 0.0);
    EXPECT_GT(phase->mMessagesIn, 0u) << "the server streams to players standing idle too";
  }
  EXPECT_GT(busy.mMessagesOut, idle.mMessagesOut) << "the players act";
  EXPECT_GT(busy.mBytesIn, idle.mBytesIn) << "the others see what each player does";
  EXPECT_TRUE(health.mErrors.empty()) << health.mErrors.front();
  EXPECT_EQ(health.mDroppedClients, 0);
  EXPECT_GT(health.mResidentEarlyKB, 0);
  EXPECT_GT(health.mResidentEndKB, 0);
  for (const auto& answer : answers)
    EXPECT_GT(soak.Received(answer.mId, answer.mSub), 0u) << answer.mAction;
}
} // namespace

namespace
{
// Players in the middle of their trades, then the game's end: all of them leave in the same moment
// (the server reads departures it has not yet handled while it tells the others), or the host
// stops the server. Either way each goes without an error line.
TEST(ServerSoakProgramTest, TradingPlayersEndWithoutErrorLines)
{
  for (bool leave : {true, false})
  {
    SCOPED_TRACE(leave ? "the players leave together" : "the server stops");
    ServerSoak soak;
    ASSERT_TRUE(soak.Start(16));
    soak.Trade(0.5, 0.25, [&] { return soak.Received(UserMessages::eWindow, InteractMessages::eTradeOpen) >= 4; });
    if (leave)
    {
      ASSERT_TRUE(soak.Leave()) << soak.Server().Log();
    }
    ServerSoak::Health health = soak.Stop({});
    EXPECT_TRUE(health.mErrors.empty()) << health.mErrors.front();
  }
}
} // namespace
