// NPCs and other players on the client at game scale.
//
// 200 NPCs of a 30-bone model on a static floor: every 50 ms of game time (every third frame at
// 60 frames a second) one move message with all 200 goes through the connection's dispatch, and
// every frame each NPC runs its Calc (interpolation, heading blend, ground ray, animation state).
// Reports the 95th percentile of a frame in the thread's processor time (target: under 2 ms).
//
// 64 other players, each sending a state every 50 ms through the dispatch, interpolated and
// updated every frame (target: under 0.5 ms a frame).

#include "BenchClock.h"
#include "Client/Connection/Connection.h"
#include "Client/Console/Console.h"
#include "Client/NPCs/ClientNPCManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Players/EntityManager.h"
#include "Client/World/PhysicsWorld.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Model/ModelManager.h"
#include "Shared/Protocol/GameMessages.h"
#include "Shared/Protocol/NPCMessages.h"
#include "tests/Shared/Model/ModelFileBuilder.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

namespace
{
constexpr int kNPCs = 200;
constexpr int kPlayers = 64;
constexpr int kBones = 30;
constexpr float kStep = 1.0f / 60.0f;
constexpr int32_t kStepMs = 17;
constexpr int32_t kUpdateMs = 50;
constexpr float kFloorHalf = 256.0f;

// A chain of bones and the Idle, Walk and Run animations, two keys each.
ModelFileContent CreatureContent()
{
  ModelFileContent content = SquareContent();
  for (int i = 0; i < kBones; ++i)
  {
    ModelBone& bone = content.mBones.emplace_back();
    bone.mName = "Bone" + std::to_string(i);
    bone.mParent = i - 1;
  }
  content.mWeights = {{{0, 1.0f}}, {{1, 1.0f}}, {{2, 1.0f}}, {{3, 1.0f}}};
  for (const char* name : {"Idle", "Walk", "Run"})
  {
    ModelAnimation& animation = content.mAnimations.emplace_back();
    animation.mName = name;
    animation.mBoneMatrices.resize(kBones);
    for (float time : {0.0f, 1.0f})
    {
      AnimationKey& key = animation.mKeys.emplace_back();
      key.mTime = time;
      key.mBoneKeys.assign(kBones, TestBoneKey(Quaternion(), Fpt3(0, 0, time)));
    }
  }
  return content;
}

// A program folder with the creature's model, the model cache, a physics world with a static
// floor whose top is at z = 0, one NPC type, the local player, the console and the connection's
// dispatch.
class CreatureWorld
{
public:
  CreatureWorld() : mFolder(std::filesystem::temp_directory_path() / ("vostrel-npc-bench-" + std::to_string(::getpid())))
  {
    std::filesystem::create_directories(mFolder / "data/startup/models");
    std::ofstream(mFolder / "data/startup/models/creature.tkel", std::ios::binary) << ModelFileBytes(CreatureContent());
    FileSystem::Initialize(FileSystem::eClient, mFolder.string() + "/");
    PhysicsWorld::InstallAllocator();
    mModels = std::make_unique<ModelManager>(false);
    gModelManager = mModels.get();
    mPhysics = std::make_unique<PhysicsWorld>();
    gPhysicsWorld = mPhysics.get();
    mFloorShape = std::make_unique<btBoxShape>(btVector3(kFloorHalf, kFloorHalf, 1));
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, mFloorShape.get());
    info.m_startWorldTransform.setOrigin(btVector3(0, 0, -1));
    mFloor = std::make_unique<btRigidBody>(info);
    mPhysics->World().addRigidBody(mFloor.get(), PhysicsWorld::eWorldGroup, -1);
    auto* type = new NPCData();
    type->mEditorName = "creature";
    type->mModelName = "Models\\creature.tkel";
    mTypes.AddNPC(type);
    gNPCs = &mTypes;
    gLocalPlayer = &mPlayer;
    gClientNPCs = &mNPCs;
    gEntities = &mEntities;
    gConsole = &mConsole;
  }
  ~CreatureWorld()
  {
    mNPCs.mNPCs.clear();
    gConsole = nullptr;
    gEntities = nullptr;
    gClientNPCs = nullptr;
    gLocalPlayer = nullptr;
    gNPCs = nullptr;
    mPhysics->World().removeRigidBody(mFloor.get());
    gPhysicsWorld = nullptr;
    mPhysics.reset();
    gModelManager = nullptr;
    mModels.reset();
    FileSystem::Shutdown();
    std::filesystem::remove_all(mFolder);
  }

  void Receive(PacketData message)
  {
    message.mPosition = 0;
    mConnection.Receive(message);
  }

  std::filesystem::path mFolder;
  std::unique_ptr<ModelManager> mModels;
  std::unique_ptr<PhysicsWorld> mPhysics;
  std::unique_ptr<btBoxShape> mFloorShape;
  std::unique_ptr<btRigidBody> mFloor;
  NPCManager mTypes;
  LocalPlayer mPlayer;
  ClientNPCManager mNPCs;
  EntityManager mEntities;
  Console mConsole;
  Connection mConnection;
};

// Where mover i is at a game clock: circling at its own radius, some walking, some running.
Fpt3 CirclePosition(int i, int32_t clock, float& heading, Fpt3& velocity)
{
  float radius = 20.0f + float(i % 50) * 4.0f;
  float speed = i % 3 == 0 ? 30.0f : 8.0f;
  float angle = float(i) + speed / radius * float(clock) * 0.001f;
  heading = angle;
  velocity = Fpt3(-std::sin(angle), std::cos(angle), 0) * speed;
  return Fpt3(radius * std::cos(angle), radius * std::sin(angle), 0.5f);
}

// Target: p95 under 2 ms a frame.
void BM_NPCFrames(benchmark::State& state)
{
  CreatureWorld world;
  for (int i = 0; i < kNPCs; ++i)
  {
    NPCMessages::Create create;
    create.mID = uint32_t(i + 1);
    create.mPosition = CirclePosition(i, 0, create.mHeading, create.mVelocity);
    world.Receive(NPCMessages::Encode(create));
  }
  std::vector<double> frames;
  int32_t clock = 0;
  int32_t nextUpdate = 0;
  for (auto _ : state)
  {
    double start = ThreadMs();
    clock += kStepMs;
    world.mConnection.mServerTime = clock;
    if (clock >= nextUpdate)
    {
      PacketData move = NPCMessages::MoveHeader(clock);
      for (int i = 0; i < kNPCs; ++i)
      {
        NPCMessages::MoveRecord record;
        record.mID = uint32_t(i + 1);
        record.mPosition = CirclePosition(i, clock, record.mHeading, record.mVelocity);
        NPCMessages::AddMoveRecord(move, record);
      }
      world.Receive(std::move(move));
      nextUpdate += kUpdateMs;
    }
    world.mNPCs.Calc(kStep, clock, 0);
    frames.push_back(ThreadMs() - start);
  }
  state.counters["npcs"] = double(world.mNPCs.mNPCs.size());
  state.counters["p95_ms"] = Percentile95(frames);
}
BENCHMARK(BM_NPCFrames)->Iterations(1200)->Unit(benchmark::kMillisecond);

// Target: under 0.5 ms a frame.
void BM_PlayerFrames(benchmark::State& state)
{
  CreatureWorld world;
  for (int i = 0; i < kPlayers; ++i)
    world.Receive(UserMessages::UserJoined(i + 1, "Player" + std::to_string(i), false, 0));
  std::vector<double> frames;
  int32_t clock = 0;
  int32_t nextUpdate = 0;
  for (auto _ : state)
  {
    double start = ThreadMs();
    clock += kStepMs;
    if (clock >= nextUpdate)
    {
      for (int i = 0; i < kPlayers; ++i)
      {
        UserMessages::Motion motion;
        motion.mPosition = CirclePosition(i, clock, motion.mYaw, motion.mVelocity);
        world.Receive(UserMessages::UserState(
          clock, i + 1, motion, UserMessages::eMovingFlag | UserMessages::eAliveFlag | UserMessages::eOwnMovementFlag));
      }
      nextUpdate += kUpdateMs;
    }
    world.mEntities.Update(kStep, clock, 20);
    frames.push_back(ThreadMs() - start);
  }
  double total = 0.0;
  for (double frame : frames)
    total += frame;
  state.counters["players"] = double(world.mEntities.mEntities.size());
  state.counters["mean_ms"] = frames.empty() ? 0.0 : total / double(frames.size());
  state.counters["p95_ms"] = Percentile95(frames);
}
BENCHMARK(BM_PlayerFrames)->Iterations(1200)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
