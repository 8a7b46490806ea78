// The edit modes' client-side work.
//
// Preview: the terrain edit mode's preview rebuilt after a change of its size: a box of 3 voxels,
// the usual tool, and a sphere of 64, the largest. Each frame that follows a change builds the
// whole preview mesh again (shape cells, neighbourhoods, face masks, faces). Targets: under 0.5 ms
// for the box, under 15 ms for the sphere; reports the faces made.
//
// Pick: one frame's pick of each mode over rolling default ground with a few placed cubes, the
// camera turning a little from frame to frame: the terrain edit mode's 50-cell walk and target,
// the building mode's walk, cube ray cast and box, and the object placement's 100-cell walk and
// cube ray cast. Target: under 50 us each.
//
// Debris: one mining edit of a box of 16 voxels dug into that ground (the cost count over the
// box and one debris spray for every solid cell near the target); reports the particle systems
// and particles thrown.
//
// Every figure is the 95th percentile of a step in the thread's processor time.

#include "BenchClock.h"
#include "BenchTerrain.h"
#include "Client/Effects/ParticleManager.h"
#include "Client/Effects/ParticleSystem.h"
#include "Client/Input/InputManager.h"
#include "Client/Player/BuildingMode.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Player/ObjectPlacement.h"
#include "Client/Player/TerrainEditMode.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/VertexBufferPool.h"
#include "Client/World/CubeOctTree.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{
void RebuildPreview(benchmark::State& state, bool sphere, int sizeSteps)
{
  InputManager input;
  VertexBufferPool pool;
  LocalPlayer player;
  TerrainEditMode mode(player, input, pool);
  if (sphere)
    mode.ChangeEditType();
  for (int i = 0; i < sizeSteps; ++i)
    mode.IncreaseEditSize();
  std::vector<double> rebuilds;
  for (auto _ : state)
  {
    mode.DecreaseEditSize();
    mode.IncreaseEditSize();
    const double start = ThreadMs();
    mode.Update();
    rebuilds.push_back(ThreadMs() - start);
    benchmark::DoNotOptimize(mode.PreviewIndexCount());
  }
  state.counters["size"] = double(mode.EditSize());
  state.counters["faces"] = double(mode.PreviewIndexCount() / 6);
  state.counters["p95_ms"] = Percentile95(rebuilds);
}

void BM_PreviewBoxOfThree(benchmark::State& state)
{
  RebuildPreview(state, false, 0);
}
BENCHMARK(BM_PreviewBoxOfThree)->Iterations(2000)->Unit(benchmark::kMillisecond);

// From 3 to 64 in steps of 0.2.
void BM_PreviewSphereOfSixtyFour(benchmark::State& state)
{
  RebuildPreview(state, true, 305);
}
BENCHMARK(BM_PreviewSphereOfSixtyFour)->Iterations(50)->Unit(benchmark::kMillisecond);

// Default ground from -128 to 128 units on x and y, a few cubes of edge 4 standing on it around
// the middle, and the renderer's camera 30 units up looking ahead and down.
struct EditWorld
{
  EditWorld()
  {
    gVoxelOctree = mVoxels.get();
    gCubeOctTree = &mCubes;
    gGraphics = &mGraphics;
    for (float x : {12.0f, 20.0f, 28.0f})
      for (float y : {-8.0f, 0.0f, 8.0f})
        mCubes.AddCube(Fpt3(x + 2.0f, y + 2.0f, 22.0f), 4.0f, 5);
    mPlayer.mVitals.mEndurance = 1e9f;
  }
  ~EditWorld()
  {
    gGraphics = nullptr;
    gCubeOctTree = nullptr;
    gVoxelOctree = nullptr;
  }

  // Frame `frame` of a slow turn: 16 directions ahead and down.
  void Look(int frame)
  {
    const float yaw = 0.05f * float(frame % 16 - 8);
    mGraphics.mCamera.mPos = Fpt3(0.0f, 0.0f, 30.0f);
    mGraphics.mCamera.mForward = Fpt3(std::cos(yaw), std::sin(yaw), -0.6f);
  }

  std::unique_ptr<VoxelOctree> mVoxels = MakeDefaultGroundTree(Ipt3(-64, -64, -32), Ipt3(48, 48, 16));
  CubeOctTree mCubes;
  Graphics mGraphics;
  InputManager mInput;
  VertexBufferPool mPool;
  LocalPlayer mPlayer;
};

void MeasurePick(benchmark::State& state, EditWorld& world, const std::function<void()>& pick)
{
  std::vector<double> picks;
  int frame = 0;
  for (auto _ : state)
  {
    world.Look(frame++);
    const double start = ThreadMs();
    pick();
    picks.push_back(ThreadMs() - start);
  }
  state.counters["p95_us"] = Percentile95(picks) * 1000.0;
}

void BM_TerrainEditPick(benchmark::State& state)
{
  EditWorld world;
  TerrainEditMode mode(world.mPlayer, world.mInput, world.mPool);
  mode.Initialize();
  mode.Enable();
  world.Look(0);
  mode.Update(); // the preview, once
  MeasurePick(state, world, [&] { mode.Update(); });
  state.counters["picked"] = mode.PickValid() ? 1.0 : 0.0;
}
BENCHMARK(BM_TerrainEditPick)->Iterations(5000)->Unit(benchmark::kMicrosecond);

void BM_BuildingPick(benchmark::State& state)
{
  EditWorld world;
  BuildingMode mode(world.mPlayer, world.mInput, world.mPool);
  mode.Initialize();
  mode.OnToggle(world.mInput.GetAction("Building Edit Mode"), eInputPress);
  MeasurePick(state, world, [&] { mode.Update(); });
  state.counters["picked"] = mode.HasTarget() ? 1.0 : 0.0;
}
BENCHMARK(BM_BuildingPick)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// Without a model the placement draws nothing: Render is the ghost's position alone.
void BM_ObjectPlacementPick(benchmark::State& state)
{
  EditWorld world;
  ObjectPlacement placement(world.mInput);
  placement.Start();
  MeasurePick(state, world, [&] { placement.Render(); });
  state.counters["picked"] = placement.PositionValid() ? 1.0 : 0.0;
}
BENCHMARK(BM_ObjectPlacementPick)->Iterations(5000)->Unit(benchmark::kMicrosecond);

void BM_DebrisOfABoxOfSixteen(benchmark::State& state)
{
  EditWorld world;
  VertexBufferPool particlePool;
  gVertexBufferPool = &particlePool;
  TerrainEditMode mode(world.mPlayer, world.mInput, world.mPool);
  mode.Initialize();
  while (mode.EditSize() < 16.0f)
    mode.IncreaseEditSize();
  world.Look(8);
  mode.Update();
  std::vector<double> edits;
  size_t systems = 0;
  uint64_t particles = 0;
  for (auto _ : state)
  {
    ParticleManager manager;
    gParticleManager = &manager;
    const double start = ThreadMs();
    mode.MineMaterial();
    edits.push_back(ThreadMs() - start);
    systems = manager.Systems().size();
    particles = 0;
    for (const ParticleSystem* system : manager.Systems())
      particles += system->mParticleCount;
    gParticleManager = nullptr;
  }
  gVertexBufferPool = nullptr;
  state.counters["picked"] = mode.PickValid() ? 1.0 : 0.0;
  state.counters["systems"] = double(systems);
  state.counters["particles"] = double(particles);
  state.counters["p95_ms"] = Percentile95(edits);
}
BENCHMARK(BM_DebrisOfABoxOfSixteen)->Iterations(200)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
