// The client's world ray cast and projectiles among a crowd.
//
// RayCastWorld over a streamed floor (256 x 256 units) with 200 world objects and 50 skinned NPCs
// standing on it, for 2,000 segments of 100 units aimed down across the floor as the crosshair and
// scans aim, against the same segments with only the terrain and the placed cubes to look at, in
// the same run (target: at most 3x the terrain-only cast).
//
// ProjectileManager::Calc with 300 bullets flying low over the same crowd, a frame of 16 ms each;
// bullets that strike something are fired again between frames. Reports the 95th percentile of a
// frame (target: under 2 ms) in the thread's processor time.

#include "BenchClock.h"
#include "Client/NPCs/ClientNPCManager.h"
#include "Client/Objects/ObjectManager.h"
#include "Client/Objects/ProjectileManager.h"
#include "Client/Objects/WorldRayCast.h"
#include "Client/World/CubeOctTree.h"
#include "Client/World/VoxelOctree.h"
#include "Client/World/WorldMap.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/NoiseVolume.h"
#include "Shared/Model/Deformer.h"
#include "Shared/Model/Model.h"
#include "Shared/Model/ModelManager.h"
#include "tests/Shared/Model/ModelFileBuilder.h"
#include "tests/Support/ClientActions.h"
#include "tests/Support/FixtureArsenal.h"
#include "tests/Support/SkinnedBody.h"
#include "tests/Support/VoxelFloor.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

namespace
{
constexpr int kObjects = 200;
constexpr int kNPCs = 50;
constexpr int kSegments = 2000;
constexpr float kSegmentLength = 100.0f;
constexpr int kProjectiles = 300;
constexpr float kFloorHalf = 128.0f;
constexpr float kStep = 0.016f;

// A program folder with the object model, the floor, the objects and the NPCs, installed as the
// client's globals.
class CrowdWorld
{
public:
  CrowdWorld() : mFolder(std::filesystem::temp_directory_path() / ("vostrel-combat-bench-" + std::to_string(::getpid())))
  {
    std::filesystem::create_directories(mFolder / "data/startup/models");
    ModelFileContent box = SquareContent();
    box.mBounds.mRadius = 1.5f;
    std::ofstream(mFolder / "data/startup/models/box.tkel", std::ios::binary) << ModelFileBytes(box);
    FileSystem::Initialize(FileSystem::eClient, mFolder.string() + "/");
    mModels = std::make_unique<ModelManager>();
    gModelManager = mModels.get();
    mMap.mBoundsMin = Fpt3(-4096, -4096, -4096);
    mMap.mBoundsMax = Fpt3(4096, 4096, 4096);
    mVoxels = std::make_unique<VoxelOctree>(&mMap);
    FillVoxelFloor(*mVoxels, int32_t(kFloorHalf) / 2);
    gVoxelOctree = mVoxels.get();
    gCubeOctTree = &mCubes;
    mObjects = std::make_unique<ObjectManager>();
    auto* type = new ObjectData();
    type->mEditorName = "box";
    type->mModelName = "Models\\box.tkel";
    mObjects->AddObjectData(type);
    // A skinned body of 32 triangles on one bone, standing 4 units tall.
    std::vector<Fpt3> grid;
    std::vector<uint32_t> indices;
    for (int row = 0; row <= 4; ++row)
      for (int column = 0; column <= 4; ++column)
        grid.emplace_back(float(column) - 2.0f, 0.0f, float(row));
    for (uint32_t row = 0; row < 4; ++row)
      for (uint32_t column = 0; column < 4; ++column)
      {
        uint32_t a = row * 5 + column;
        indices.insert(indices.end(), {a, a + 1, a + 6, a, a + 6, a + 5});
      }
    MakeSkinnedBody(mBody, grid, indices, Fpt3(), 4.5f);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> across(-kFloorHalf + 4.0f, kFloorHalf - 4.0f);
    for (int i = 0; i < kObjects; ++i)
    {
      Object* object = mObjects->CreateObject(0);
      object->mScale = 2.0f;
      object->mModelView.mPos = Fpt3(across(random), across(random), 0.0f);
      mObjects->NewObject(object);
    }
    for (int i = 0; i < kNPCs; ++i)
    {
      auto npc = std::make_unique<NPC>();
      npc->mID = i + 1;
      npc->mModel = &mBody;
      npc->mDeformer.mModel = &mBody;
      npc->mDeformer.PlayAnimation("Idle", true);
      npc->mModelView.mPos = Fpt3(across(random), across(random), 0.0f);
      mNPCs.AddNPC(std::move(npc));
    }
    mNoise.Build();
  }
  ~CrowdWorld()
  {
    Crowd(false);
    mObjects.reset();
    mNPCs.mNPCs.clear();
    gCubeOctTree = nullptr;
    gVoxelOctree = nullptr;
    mVoxels.reset();
    gModelManager = nullptr;
    mModels.reset();
    FileSystem::Shutdown();
    std::filesystem::remove_all(mFolder);
  }

  // The objects and NPCs in the world's globals, or out of them (terrain and cubes only).
  void Crowd(bool in)
  {
    gObjects = in ? mObjects.get() : nullptr;
    gClientNPCs = in ? &mNPCs : nullptr;
  }

  std::filesystem::path mFolder;
  std::unique_ptr<ModelManager> mModels;
  WorldMap mMap;
  std::unique_ptr<VoxelOctree> mVoxels;
  CubeOctTree mCubes;
  std::unique_ptr<ObjectManager> mObjects;
  ClientNPCManager mNPCs;
  Model mBody;
  NoiseVolume mNoise;

};

// Segments from 20 units up, aimed down across the floor.
std::vector<std::pair<Fpt3, Fpt3>> Segments()
{
  std::mt19937 random(9);
  std::uniform_real_distribution<float> across(-kFloorHalf + 10.0f, kFloorHalf - 10.0f);
  std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
  std::vector<std::pair<Fpt3, Fpt3>> segments;
  for (int i = 0; i < kSegments; ++i)
  {
    float heading = turn(random);
    Fpt3 direction(std::cos(heading), std::sin(heading), -0.25f);
    direction.Normalize();
    segments.emplace_back(Fpt3(across(random), across(random), 20.0f), direction);
  }
  return segments;
}

// Milliseconds of processor time for one cast of every segment.
double CastAll(const std::vector<std::pair<Fpt3, Fpt3>>& segments, std::vector<RayHit>& hits)
{
  double start = ThreadMs();
  for (const auto& [from, direction] : segments)
  {
    hits.clear();
    RayCastWorld(from, direction, kSegmentLength, hits, false, false);
    benchmark::DoNotOptimize(hits.data());
  }
  return ThreadMs() - start;
}

// Target: the crowded cast at most 3x the terrain-only cast.
void BM_RayCastWorldAmongACrowd(benchmark::State& state)
{
  CrowdWorld world;
  const std::vector<std::pair<Fpt3, Fpt3>> segments = Segments();
  std::vector<RayHit> hits;
  double crowded = 0.0;
  double terrain = 0.0;
  size_t crowdHits = 0;
  for (auto _ : state)
  {
    world.Crowd(false);
    terrain += CastAll(segments, hits);
    world.Crowd(true);
    crowded += CastAll(segments, hits);
    for (const auto& [from, direction] : segments)
    {
      hits.clear();
      RayCastWorld(from, direction, kSegmentLength, hits, false, false);
      crowdHits += size_t(std::count_if(hits.begin(), hits.end(), [](const RayHit& hit) {
        return hit.mKind == eRayHitObject || hit.mKind == eRayHitNPC;
      }));
    }
  }
  const double casts = double(state.iterations()) * kSegments;
  state.counters["crowd_hits_per_cast"] = double(crowdHits) / casts;
  state.counters["crowded_us"] = crowded * 1000.0 / casts;
  state.counters["terrain_us"] = terrain * 1000.0 / casts;
  state.counters["ratio"] = crowded / std::max(terrain, 1e-9);
}
BENCHMARK(BM_RayCastWorldAmongACrowd)->Iterations(20)->Unit(benchmark::kMillisecond);

// Target: p95 under 2 ms a frame.
void BM_StepProjectilesAmongACrowd(benchmark::State& state)
{
  CrowdWorld world;
  world.Crowd(true);
  FixtureArsenal arsenal;
  GameRules::Instance() = GameRules();
  ProjectileManager projectiles(world.mNoise);
  std::mt19937 random(3);
  std::uniform_real_distribution<float> across(-kFloorHalf + 4.0f, kFloorHalf - 4.0f);
  std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
  ObjectRef shooter;
  shooter.SetLocalPlayer();
  auto refill = [&] {
    while (projectiles.Projectiles().size() < size_t(kProjectiles))
    {
      float heading = turn(random);
      Matrix muzzle = ClientActions::Muzzle(Fpt3(across(random), across(random), 3.0f),
                                            Fpt3(std::cos(heading), std::sin(heading), 0.0f));
      projectiles.FireWeapon(FixtureArsenal::Ammo(FixtureArsenal::eBall), FixtureArsenal::eRifle, muzzle, Fpt3(),
                             int32_t(random()), shooter, 1.0f);
    }
    // Bullets that left the floor come back over it.
    for (const std::unique_ptr<Projectile>& projectile : projectiles.Projectiles())
    {
      Fpt3& p = projectile->mTransform.mPos;
      if (std::fabs(p.mX) > kFloorHalf || std::fabs(p.mY) > kFloorHalf || p.mZ < 0.5f)
        p = Fpt3(across(random), across(random), 3.0f);
    }
  };
  std::vector<double> frames;
  for (auto _ : state)
  {
    refill();
    double start = ThreadMs();
    projectiles.Calc(kStep);
    frames.push_back(ThreadMs() - start);
  }
  state.counters["flying"] = double(projectiles.Projectiles().size());
  state.counters["p95_ms"] = Percentile95(frames);
}
BENCHMARK(BM_StepProjectilesAmongACrowd)->Iterations(1000)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
