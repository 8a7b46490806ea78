// The server's world ray cast against a plain voxel walk of the same segments (the anchor, in the
// same run): 1,024 segments of 40 to 120 units that run from the air down into water and layered
// rock, past a field of placed cubes. Both report segments per second; the ray cast also runs in
// the full scene.
//
// The full scene adds 200 NPCs, 16 players in game and 10,000 world objects on the same ground.
// With 1,000 projectiles in flight (refilled between steps), ProjectileManager::Calc is timed per
// 10 ms step for a bounded time (10 s, or VOSTREL_BENCH_SECONDS) and its 95th percentile reported
// against the 2 ms target; a blast of radius 32 on the rock is timed against 5 ms. Times are the
// thread's processor time.

#include "BenchClock.h"
#include "BenchUsers.h"
#include "Server/Combat/ProjectileManager.h"
#include "Server/Combat/WorldRayCast.h"
#include "Server/Cubes/CubeOctTree.h"
#include "Server/Engine/GameClock.h"
#include "Server/NPCs/ServerNPCManager.h"
#include "Server/Objects/ObjectManager.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/Voxels/VoxelTerrainSource.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Content/AvatarData.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Model/ModelManager.h"
#include "Shared/World/ObjectData.h"
#include "tests/Support/FixtureArsenal.h"
#include "tests/Shared/Model/ModelFileBuilder.h"
#include "tests/Support/ChunkFill.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
// Water two cells deep on rock below cell z 0; air above.
class WaterOverRock : public VoxelTerrainSource
{
public:
  void FillChunk(VoxelChunk& chunk) override
  {
    FillChunkCells(chunk, [](Ipt3 cell) { return cell.mZ < -2 ? 5u + uint32_t(cell.mZ & 3) : cell.mZ < 0 ? 4u : 0u; });
  }
  int32_t GetColumnHeight(int32_t, int32_t) const override { return 0; }
};

struct Segment
{
  Fpt3 mStart;
  Fpt3 mDirection;
  float mLength;
};

struct World
{
  World()
  {
    voxels.SetWorldSize(1024);
    voxels.SetTerrainSource(&terrain);
    voxels.UpdateRegion(Ipt3(-256, -256, -32), Ipt3(255, 255, 64));
    gVoxelTree = &voxels;
    for (int x = -200; x < 200; x += 16)
      for (int y = -200; y < 200; y += 16)
        cubes.AddCube(Fpt3(float(x), float(y), 6.0f), 4.0f, 7);
    gCubeTree = &cubes;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spot(-200.0f, 200.0f);
    std::uniform_real_distribution<float> slope(-1.0f, 1.0f);
    std::uniform_real_distribution<float> length(40.0f, 120.0f);
    for (int i = 0; i < 1024; ++i)
    {
      Fpt3 direction(slope(random), slope(random), -0.5f);
      direction.Normalize();
      segments.push_back({Fpt3(spot(random), spot(random), 30.0f), direction, length(random)});
    }
  }
  ~World()
  {
    gVoxelTree = nullptr;
    gCubeTree = nullptr;
  }
  WaterOverRock terrain;
  ServerVoxelOctTree voxels;
  CubeOctTree cubes;
  std::vector<Segment> segments;
};

World& TheWorld()
{
  static World world;
  return world;
}

// Every segment through RayCastWorld as often as the benchmark asks.
void CastEverySegment(benchmark::State& state, const World& world)
{
  std::vector<RayHit> hits;
  for (auto _ : state)
    for (const Segment& segment : world.segments)
    {
      hits.clear();
      RayCastWorld(segment.mStart, segment.mDirection, segment.mLength, hits, -1);
      benchmark::DoNotOptimize(hits.data());
    }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(world.segments.size()));
}

void BM_RayCastWorld(benchmark::State& state)
{
  CastEverySegment(state, TheWorld());
}
BENCHMARK(BM_RayCastWorld)->Unit(benchmark::kMillisecond);

void BM_PlainVoxelWalk(benchmark::State& state)
{
  World& world = TheWorld();
  for (auto _ : state)
    for (const Segment& segment : world.segments)
    {
      Fpt3 direction = segment.mDirection;
      Ipt3 cell;
      uint32_t value = 0;
      bool hit = world.voxels.RayCast(direction, segment.mStart, segment.mStart + segment.mDirection * segment.mLength,
                                      cell, value, false);
      benchmark::DoNotOptimize(hit);
    }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(world.segments.size()));
}
BENCHMARK(BM_PlainVoxelWalk)->Unit(benchmark::kMillisecond);

constexpr int kNPCs = 200;
constexpr int kPlayers = 16;
constexpr int kObjects = 10000;
constexpr size_t kProjectiles = 1000;
constexpr float kStep = 0.01f;
constexpr float kField = 200.0f; // the scene spreads over +-kField on x and y
constexpr double kStepTargetMs = 2.0;
constexpr double kBlastTargetMs = 5.0;
constexpr int32_t kBlastRadius = 32;

// NPCs, players and objects on the ray-cast world, with the weapons and the projectile manager;
// the globals they need are installed while it lives.
class Scene
{
public:
  Scene() : mRandom(11)
  {
    TheWorld();
    mFolder = std::filesystem::temp_directory_path() / ("CombatBench." + std::to_string(::getpid()));
    std::filesystem::create_directories(mFolder / "data/shared/models");
    ModelFileContent body = SquareContent();
    body.mBounds.mMax = Fpt3(1, 1, 1);
    std::ofstream(mFolder / "data/shared/models/body.tkel", std::ios::binary) << ModelFileBytes(body);
    FileSystem::Initialize(FileSystem::eServer, mFolder.string() + "/");
    gModelManager = &mModels;
    mMap.mBoundsMin = Fpt3(-512, -512, -256);
    mMap.mBoundsMax = Fpt3(512, 512, 256);
    mMap.mNoise.Build();
    gWorldMap = &mMap;
    AddContent();
    AddNPCs();
    AddObjects();
    gProjectiles = &mProjectiles;
  }
  ~Scene()
  {
    gProjectiles = nullptr;
    gObjects = nullptr;
    mObjects.reset();
    gServerNPCs = nullptr;
    mNPCs.reset();
    gNPCs = nullptr;
    gWorldMap = nullptr;
    gModelManager = nullptr;
    FileSystem::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(mFolder, ignored);
  }

  // The players, once the scene stands (they connect over loopback).
  bool AddPlayers(BenchUsers& users)
  {
    return users.EnterGame([&] { return Fpt3(Anywhere(), Anywhere(), 1.0f); });
  }
  // Launches projectiles until kProjectiles fly: from 10 to 50 units up, slanting down.
  void Refill()
  {
    std::uniform_real_distribution<float> height(10.0f, 50.0f);
    std::uniform_real_distribution<float> slant(-1.0f, 1.0f);
    while (mProjectiles.Projectiles().size() < kProjectiles)
    {
      Matrix muzzle;
      muzzle.mForward = Fpt3(slant(mRandom), slant(mRandom), -0.1f - 0.4f * std::abs(slant(mRandom)));
      muzzle.mForward.Normalize();
      muzzle.mPos = Fpt3(Anywhere(), Anywhere(), height(mRandom));
      mProjectiles.FireWeapon(FixtureArsenal::Ammo(FixtureArsenal::eBall), FixtureArsenal::eRifle, muzzle, Fpt3(),
                              uint32_t(mRandom()), ObjectRef(), 0, 1.0f);
    }
  }
  // Everyone hit to death stands up again, so the scene stays full.
  void Revive(UserManager& users)
  {
    for (const std::unique_ptr<User>& user : users.GetInGameUsers())
      if (Player* player = user->GetPlayer(); player != nullptr && !player->mAlive)
      {
        player->mAlive = true;
        player->mHealth = Player::kMaxVital;
      }
  }
  float Anywhere() { return std::uniform_real_distribution<float>(-kField, kField)(mRandom); }

  std::filesystem::path mFolder;
  ProjectileManager mProjectiles;

private:
  void AddContent()
  {
    gNPCs = &mContent;
    for (const char* name : {"player", "beasts"})
    {
      auto* faction = new Faction();
      faction->mName = name;
      mContent.AddFaction(faction);
    }
    auto* type = new NPCData();
    type->mEditorName = type->mName = "beast";
    type->mFactionName = "beasts";
    type->mModelName = "Models\\body.tkel";
    type->mHP = 1.0e9f; // shot at all the time, never dying
    mContent.AddNPC(type);
    auto* avatar = new AvatarData();
    avatar->mName = "Body";
    avatar->mFileName = "Models\\body.tkel";
    mContent.AddAvatar(avatar);
  }
  void AddNPCs()
  {
    mNPCs = std::make_unique<ServerNPCManager>();
    gServerNPCs = mNPCs.get();
    mNPCs->PostModInit();
    for (int i = 0; i < kNPCs; ++i)
    {
      NPC* npc = mNPCs->CreateNPC(0);
      npc->mModelView.mPos = Fpt3(Anywhere(), Anywhere(), 1.0f);
      mNPCs->FinalizeNPC(npc);
    }
  }
  void AddObjects()
  {
    mObjects = std::make_unique<ObjectManager>();
    gObjects = mObjects.get();
    auto* crate = new ObjectData();
    crate->mName = crate->mEditorName = "crate";
    crate->mModelName = "Models\\body.tkel";
    crate->mHP = 1.0e9f;
    mObjects->AddObjectData(crate);
    std::uniform_real_distribution<float> height(1.0f, 40.0f);
    for (int i = 0; i < kObjects; ++i)
    {
      Object* object = mObjects->CreateObject(0);
      object->mModelView.mPos = Fpt3(Anywhere(), Anywhere(), height(mRandom));
      mObjects->NewObject(object);
    }
  }

  std::mt19937 mRandom;
  ModelManager mModels{false};
  WorldMap mMap;
  NPCManager mContent;
  FixtureArsenal mArsenal;
  std::unique_ptr<ServerNPCManager> mNPCs;
  std::unique_ptr<ObjectManager> mObjects;
};

void BM_ProjectileStepFullScene(benchmark::State& state)
{
  Scene scene;
  BenchUsers users(scene.mFolder / "private", kPlayers);
  if (!scene.AddPlayers(users))
  {
    state.SkipWithError("not every client could connect");
    return;
  }
  std::vector<double> workMs;
  for (auto _ : state)
  {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                      std::chrono::duration<double>(BenchSeconds()));
    while (std::chrono::steady_clock::now() < end)
    {
      AdvanceGameClock(kStep);
      scene.Refill();
      scene.Revive(users.Users());
      double start = ThreadMs();
      scene.mProjectiles.Calc(kStep);
      workMs.push_back(ThreadMs() - start);
      users.Users().GetNetwork().Calc();
      if (workMs.size() % 4 == 0)
        users.PollClients();
    }
  }
  std::sort(workMs.begin(), workMs.end());
  state.counters["projectiles"] = double(kProjectiles);
  state.counters["steps"] = double(workMs.size());
  state.counters["median_step_ms"] = workMs.empty() ? 0.0 : workMs[workMs.size() / 2];
  state.counters["p95_step_ms"] = workMs.empty() ? 0.0 : workMs[workMs.size() * 95 / 100];
  state.counters["max_step_ms"] = workMs.empty() ? 0.0 : workMs.back();
  state.counters["target_ms"] = kStepTargetMs;
}
BENCHMARK(BM_ProjectileStepFullScene)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_RayCastWorldFullScene(benchmark::State& state)
{
  World& world = TheWorld();
  Scene scene;
  BenchUsers users(scene.mFolder / "private", kPlayers);
  if (!scene.AddPlayers(users))
  {
    state.SkipWithError("not every client could connect");
    return;
  }
  CastEverySegment(state, world);
}
BENCHMARK(BM_RayCastWorldFullScene)->Unit(benchmark::kMillisecond);

// Blasts of radius 32 into the rock, each at a fresh spot, through the whole terrain path: cubes,
// the 18/2 message, the region update, the noise block, the voxel sphere and the support check.
void BM_Blast32(benchmark::State& state)
{
  World& world = TheWorld();
  Scene scene;
  std::vector<double> blastMs;
  float x = -160.0f;
  for (auto _ : state)
  {
    RayHit hit;
    hit.mKind = RayHit::eVoxel;
    hit.mCell = Ipt3(int32_t(x), 100, -40);
    hit.mPoint = Fpt3(x, 100.0f, -40.0f);
    x = x > 160.0f ? -160.0f : x + 80.0f;
    // The ground around exists already, as it does wherever players shoot.
    const Ipt3 reach(kBlastRadius, kBlastRadius, kBlastRadius);
    world.voxels.UpdateRegion(hit.mCell - reach, hit.mCell + reach);
    double start = ThreadMs();
    scene.mProjectiles.ExplodeTerrain(kBlastRadius, float(kBlastRadius), hit);
    blastMs.push_back(ThreadMs() - start);
  }
  std::sort(blastMs.begin(), blastMs.end());
  state.counters["median_blast_ms"] = blastMs.empty() ? 0.0 : blastMs[blastMs.size() / 2];
  state.counters["max_blast_ms"] = blastMs.empty() ? 0.0 : blastMs.back();
  state.counters["target_ms"] = kBlastTargetMs;
}
BENCHMARK(BM_Blast32)->Iterations(5)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
