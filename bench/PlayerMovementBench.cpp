// The local player's per-tick movement (the input, the ground spring's ray and the step, without
// Bullet's own simulation step), the push-out search for a player buried 20 units deep, and the
// player's frame update. Targets: under 20 us a tick, under 2 ms a search, under 0.3 ms a frame.

#include "Client/Player/LocalPlayer.h"
#include "Client/State/ClientState.h"
#include "Client/World/PhysicsWorld.h"
#include "Client/World/VoxelChunkData.h"
#include "Client/World/VoxelOctree.h"
#include "Shared/World/VoxelChunk.h"

#include <btBulletDynamicsCommon.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr float kTick = 1.0f / 60.0f;

// A player standing on a wide floor in a world of solid voxels two chunks deep under it.
class StandingPlayer
{
public:
  StandingPlayer()
      : mVoxels(nullptr)
      , mFloorShape(btVector3(500, 500, 5))
      , mFloor(0, nullptr, &mFloorShape)
  {
    gGameState = eInGame;
    PhysicsWorld::InstallAllocator();
    mPhysics = std::make_unique<PhysicsWorld>();
    for (int z = 0; z < 2; ++z)
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
        {
          VoxelChunkData* record = VoxelChunkData::Create();
          record->mVoxels.mOrigin = Ipt3(x * 16, y * 16, z * 16);
          for (int k = 0; k < 16; ++k)
            for (int j = 0; j < 16; ++j)
              for (int i = 0; i < 16; ++i)
                record->mVoxels.SetVoxel(i, j, k, 7);
          record->mPosition = record->mVoxels.mOrigin + Ipt3(8, 8, 8);
          if (mVoxels.SetChunkData(record))
            VoxelChunkData::Destroy(record);
        }
    btTransform at;
    at.setIdentity();
    at.setOrigin(btVector3(0, 0, 64 - 5));
    mFloor.setWorldTransform(at);
    mFloor.setUserIndex(PhysicsWorld::eStaticBody);
    mPhysics->World().addRigidBody(&mFloor, PhysicsWorld::eWorldGroup, PhysicsWorld::ePlayerGroup);
    mPlayer = std::make_unique<LocalPlayer>();
    mPlayer->Install(mPhysics.get(), &mVoxels);
    mPlayer->Movement().mHoldTime = 0.0f;
    mPlayer->SetPosition(Fpt3(20, 20, 64));
    for (int i = 0; i < 120; ++i)
      mPhysics->Calc(kTick);
  }
  ~StandingPlayer()
  {
    mPlayer.reset();
    mPhysics->World().removeRigidBody(&mFloor);
    gGameState = eNotInGame;
  }

  VoxelOctree mVoxels;
  btBoxShape mFloorShape;
  btRigidBody mFloor;
  std::unique_ptr<PhysicsWorld> mPhysics;
  std::unique_ptr<LocalPlayer> mPlayer;
};

void BM_PhysicsTickAndMove(benchmark::State& state)
{
  StandingPlayer world;
  LocalPlayer& player = *world.mPlayer;
  for (auto _ : state)
  {
    player.mControls.mForward = -1.0f;
    player.mMovement.PhysicsTick(player.Movement(), kTick);
    benchmark::DoNotOptimize(player.mVelocity);
  }
}
BENCHMARK(BM_PhysicsTickAndMove)->Unit(benchmark::kMicrosecond);

void BM_PushOutSearchTwentyDeep(benchmark::State& state)
{
  StandingPlayer world;
  LocalPlayer& player = *world.mPlayer;
  const Fpt3 buried(20, 20, 64 - 20);
  for (auto _ : state)
  {
    player.SetPosition(buried);
    player.mControls.mStuck = false;
    player.mControls.mFreeSpotFound = false;
    benchmark::DoNotOptimize(player.mMovement.FreeFromGround(kTick));
  }
}
BENCHMARK(BM_PushOutSearchTwentyDeep)->Unit(benchmark::kMillisecond);

void BM_LocalPlayerCalc(benchmark::State& state)
{
  StandingPlayer world;
  LocalPlayer& player = *world.mPlayer;
  for (auto _ : state)
    player.Calc(kTick);
}
BENCHMARK(BM_LocalPlayerCalc)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
