// A new player whose ground comes late, in a single-player game of the real Server: the game's one
// worker thread is kept busy from before the game starts, so no terrain is meshed and no
// collision stands under the player when it enters the game (as on a machine too busy to mesh in
// time). The player is held where the server put it for twice the usual hold, and comes down onto
// the ground once the worker is free and the terrain under it meshed.
#include "Support/SinglePlayerHarness.h"
#include "TerrainGame.h"

#include "Client/Connection/Connection.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Threads/ThreadPool.h"
#include "Client/World/MovementState.h"
#include "Shared/Foundation/SettingsFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace
{
// Keeps the worker that runs it until it is let go.
class BusyJob : public ThreadJob
{
public:
  explicit BusyJob(std::shared_ptr<std::atomic<bool>> letGo)
      : mLetGo(std::move(letGo))
  {
  }
  void Execute(WorkerThread&) override
  {
    while (!*mLetGo)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void Finish() override {}

private:
  std::shared_ptr<std::atomic<bool>> mLetGo;
};

// Lets the worker go when the test ends, however it ends, before the game shuts its workers down.
struct LetGo
{
  ~LetGo() { *mFlag = true; }
  std::shared_ptr<std::atomic<bool>> mFlag = std::make_shared<std::atomic<bool>>(false);
};

int32_t ServerTime()
{
  return gConnection->mServerTime;
}
} // namespace

TEST(GroundHoldGameTest, APlayerWhoseGroundComesLateIsHeldUntilItCanStandOnIt)
{
  SinglePlayerHarness game;
  TerrainGame::WriteMap(game);
  TerrainGame::WriteScreenSettings(game, 640, 360, 64);
  SettingsFile settings;
  settings.LoadSettings(game.Home().File("Vostrel.cfg"));
  settings.SetInt("Thread Count", 1);
  settings.SaveSettings(game.Home().File("Vostrel.cfg"));
  ASSERT_EQ(game.Initialize(), 0);
  ASSERT_EQ(gThreadPool->GetWorkerCount(), 1);
  LetGo letGo;
  gThreadPool->QueueJob(std::make_unique<BusyJob>(letGo.mFlag));
  game.StartNewGame();
  ASSERT_TRUE(game.RunUntilInGame()) << game.Home().Read("Vostrel.log");

  // The game's clock set by the server's first answer, the player in the place the server sent.
  ASSERT_TRUE(game.RunUntil([] { return ServerTime() != 0; }));
  const int32_t entered = ServerTime();
  const Fpt3 placed = gLocalPlayer->mPosition;
  const int32_t twiceTheHold = int32_t(2000.0f * MovementState::kInitialHoldTime);
  ASSERT_TRUE(game.RunUntil([&] { return ServerTime() - entered > twiceTheHold; }));
  EXPECT_FALSE(TerrainGame::CollisionGroundBelow(gLocalPlayer->mPosition + Fpt3(0, 0, 2), 200.0f))
    << "nothing is meshed while the worker is busy";
  EXPECT_EQ(gLocalPlayer->Movement().mHoldTime, MovementState::kInitialHoldTime) << "the hold waits for the ground";
  const Fpt3 drift = gLocalPlayer->mPosition - placed;
  EXPECT_LT(drift.Length(), 0.01f) << "held where the server put it";

  *letGo.mFlag = true;
  ASSERT_TRUE(game.RunUntil(TerrainGame::PlayerResting)) << game.Home().Read("Vostrel.log");
  const Fpt3 feet = gLocalPlayer->mPosition;
  const std::optional<float> ground = TerrainGame::CollisionGroundBelow(feet + Fpt3(0, 0, 2), 10.0f);
  ASSERT_TRUE(ground.has_value()) << "the player stands on the meshed terrain";
  EXPECT_LT(feet.mZ - *ground, 2.0f);
  EXPECT_LT(placed.mZ - feet.mZ, 10.0f) << "it came down onto the ground under the place it was held at";
}
