// The soak harness of the server benchmark, run briefly with three players: the server records
// every frame's work in the file the test names, the players' actions reach it, and its log stays
// free of errors and long frames.

#include "ServerSoak.h"

#include "Shared/Protocol/CombatMessages.h"
#include "Shared/Protocol/InteractMessages.h"

#include <gtest/gtest.h>

namespace
{
TEST(ServerSoakProgramTest, ThreePlayersPlayAndEveryFrameIsRecorded)
{
  ServerSoak soak;
  ASSERT_TRUE(soak.Start(3));
  ServerSoak::Phase idle = soak.Idle(1.5);
  ServerSoak::Phase busy = soak.Play(4.0, 2.0);
  ServerSoak::Health health = soak.Stop({&idle, &busy});

  for (const ServerSoak::Phase* phase : {&idle, &busy})
  {
    // 10 ms frames; a busy machine may stretch them, never to a third of their number.
    EXPECT_GT(double(phase->mWorkMs.size()), phase->mSeconds * 100.0 / 3.0);
    EXPECT_GT(phase->Percentile(0.5), 0.0);
    EXPECT_LT(phase->Largest(), 250.0);
    EXPECT_GT(phase->mMessagesIn, 0u) << "the server streams to players standing idle too";
  }
  // Ten turns a second of a step and an action each, for every player.
  EXPECT_GT(double(busy.mMessagesOut), 3 * 4.0 * 10.0);
  EXPECT_GT(busy.mBytesIn, idle.mBytesIn) << "the others see what each player does";
  EXPECT_EQ(health.mLongFrames, 0u);
  EXPECT_TRUE(health.mErrors.empty()) << health.mErrors.front();
  EXPECT_EQ(health.mDroppedClients, 0);
  EXPECT_GT(health.mResidentEarlyKB, 0);
  EXPECT_GT(health.mResidentEndKB, 0);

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
  for (const auto& answer : answers)
    EXPECT_GT(soak.Received(answer.mId, answer.mSub), 0u) << answer.mAction;
}
} // namespace
