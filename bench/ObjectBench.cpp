// World objects on the server at scale: 50,000 objects over a 2048-unit map, 1,000 of them
// falling at any time (through open air, each lifted again after 300 units), and 16 users walking
// across the map,
// each with its object visibility update once every eight steps. Times ObjectManager::Calc plus
// the due visibility updates per 10 ms step for a bounded time (10 s, or VOSTREL_BENCH_SECONDS)
// and reports the 95th percentile against the 1 ms target. Times are the thread's processor time.
//
// Also times 64-unit box queries through the object octree against a scan of the same objects
// in a plain list, in the same run, and reports the speed-up (target: at least 50x).

#include "BenchClock.h"
#include "Server/Engine/GameClock.h"
#include "Server/Objects/ObjectManager.h"
#include "Server/Objects/ObjectVisibility.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Model/ModelManager.h"
#include "Shared/World/ObjectData.h"
#include "tests/Shared/Model/ModelFileBuilder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kObjects = 50000;
constexpr int kFalling = 1000;
constexpr int kUsers = 16;
constexpr float kMapHalf = 1024.0f;
// Falling objects are lifted by this much once they are this low.
constexpr float kLift = 300.0f;
constexpr float kLowest = -200.0f;
constexpr float kStep = 0.01f;
constexpr double kTargetMs = 1.0;

// The calling thread's own processor time in milliseconds: the machine is shared, and waiting
// for a core is not work of ours.
// The map, a voxel tree of open air (falling objects cast their rays through it), a model and the
// object manager with one object type; torn down in reverse.
class ObjectWorld
{
public:
  ObjectWorld()
  {
    mFolder = std::filesystem::temp_directory_path() / ("ObjectBench." + std::to_string(::getpid()));
    std::filesystem::create_directories(mFolder / "data/shared/models");
    ModelFileContent model = SquareContent();
    model.mBounds.mRadius = 1.0f;
    std::ofstream(mFolder / "data/shared/models/crate.tkel", std::ios::binary) << ModelFileBytes(model);
    FileSystem::Initialize(FileSystem::eServer, mFolder.string() + "/");
    gModelManager = &mModels;
    mMap.mBoundsMin = Fpt3(-kMapHalf, -kMapHalf, -kMapHalf);
    mMap.mBoundsMax = Fpt3(kMapHalf, kMapHalf, kMapHalf);
    gWorldMap = &mMap;
    mVoxels.SetWorldSize(int32_t(kMapHalf * 2));
    gVoxelTree = &mVoxels;
    mObjects = std::make_unique<ObjectManager>();
    gObjects = mObjects.get();
    auto* type = new ObjectData();
    type->mName = type->mEditorName = "crate";
    type->mModelName = "Models\\crate.tkel";
    mObjects->AddObjectData(type);
  }
  ~ObjectWorld()
  {
    gObjects = nullptr;
    mObjects.reset();
    gVoxelTree = nullptr;
    gWorldMap = nullptr;
    gModelManager = nullptr;
    FileSystem::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(mFolder, ignored);
  }

  Object* Place(Fpt3 position)
  {
    Object* object = mObjects->CreateObject(0);
    object->mModelView.mPos = position;
    return mObjects->NewObject(object) ? object : nullptr;
  }

  // Resting objects and falling ones all over the map; the resting ones are marked landed at
  // once, as a loaded world settles in its first step.
  void Populate(std::mt19937& random)
  {
    std::uniform_real_distribution<float> anywhere(-kMapHalf + 8.0f, kMapHalf - 8.0f);
    std::uniform_real_distribution<float> height(kLowest, kLowest + kLift);
    for (int i = 0; i < kObjects - kFalling; ++i)
      Place(Fpt3(anywhere(random), anywhere(random), 0.0f))->mMoving = false;
    for (int i = 0; i < kFalling; ++i)
      mFalling.push_back(Place(Fpt3(anywhere(random), anywhere(random), height(random))));
    mObjects->Calc(0.0f);
  }

  // Falling objects that came low go up again, so that kFalling are always falling.
  void Lift()
  {
    for (Object* object : mFalling)
      if (object->Position().mZ < kLowest)
      {
        object->mModelView.mPos.mZ += kLift;
        object->mSpeed = Fpt3();
        object->mBranch->Update(*object);
      }
  }

  std::filesystem::path mFolder;
  ModelManager mModels{false};
  WorldMap mMap;
  ServerVoxelOctTree mVoxels;
  std::unique_ptr<ObjectManager> mObjects;
  std::vector<Object*> mFalling;
};

struct WalkingUser
{
  std::unique_ptr<ObjectVisibility> mView;
  Fpt3 mCentre;
  float mAngle = 0.0f;
  int32_t mBudget = 0;
  uint64_t mBytes = 0;

  Fpt3 Position() const { return mCentre + Fpt3(std::cos(mAngle), std::sin(mAngle), 0.0f) * 300.0f; }
};

void BM_ObjectStepWithSixteenUsers(benchmark::State& state)
{
  ObjectWorld world;
  std::mt19937 random(7);
  world.Populate(random);
  std::vector<WalkingUser> users(kUsers);
  std::uniform_real_distribution<float> centre(-600.0f, 600.0f);
  for (WalkingUser& user : users)
  {
    user.mView = std::make_unique<ObjectVisibility>(*world.mObjects, 6, [&user](PacketData& message) {
      user.mBytes += message.Size();
    });
    user.mCentre = Fpt3(centre(random), centre(random), 0.0f);
  }
  // Every user's first look (everything around it is new) comes before the timing.
  for (WalkingUser& user : users)
    user.mView->Update(user.Position(), 200.0f, 500.0f, user.mBudget);

  std::vector<double> workMs;
  for (auto _ : state)
  {
    Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(BenchSeconds()));
    uint64_t step = 0;
    while (Clock::now() < end)
    {
      AdvanceGameClock(kStep);
      for (WalkingUser& user : users)
        user.mAngle += kStep * 0.02f; // 6 units/s along the circle
      world.Lift();
      double start = ThreadMs();
      world.mObjects->Calc(kStep);
      for (size_t i = step % 8; i < users.size(); i += 8)
        users[i].mView->Update(users[i].Position(), 200.0f, 500.0f, users[i].mBudget);
      workMs.push_back(ThreadMs() - start);
      ++step;
    }
  }
  std::sort(workMs.begin(), workMs.end());
  uint64_t bytes = 0;
  for (const WalkingUser& user : users)
    bytes += user.mBytes;
  state.counters["objects"] = double(world.mObjects->GetObjectCount());
  state.counters["falling"] = double(world.mObjects->MovingObjects().size());
  state.counters["steps"] = double(workMs.size());
  state.counters["p95_step_ms"] = workMs.empty() ? 0.0 : workMs[workMs.size() * 95 / 100];
  state.counters["max_step_ms"] = workMs.empty() ? 0.0 : workMs.back();
  state.counters["target_ms"] = kTargetMs;
  state.counters["sent_bytes"] = double(bytes);
}
BENCHMARK(BM_ObjectStepWithSixteenUsers)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

bool Inside(Fpt3 p, Fpt3 low, Fpt3 high)
{
  return p.mX >= low.mX && p.mY >= low.mY && p.mZ >= low.mZ && p.mX <= high.mX && p.mY <= high.mY && p.mZ <= high.mZ;
}

void BM_BoxQueryAgainstAPlainList(benchmark::State& state)
{
  ObjectWorld world;
  std::mt19937 random(11);
  world.Populate(random);
  std::vector<Object*> plain;
  for (const std::unique_ptr<Object>& object : world.mObjects->Objects())
    plain.push_back(object.get());
  std::uniform_real_distribution<float> anywhere(-kMapHalf + 64.0f, kMapHalf - 64.0f);
  std::vector<Fpt3> corners;
  for (int i = 0; i < 2000; ++i)
    corners.push_back(Fpt3(anywhere(random), anywhere(random), -32.0f));
  const Fpt3 size(64.0f, 64.0f, 64.0f);

  double treeSeconds = 0.0;
  double listSeconds = 0.0;
  size_t treeFound = 0;
  size_t listFound = 0;
  std::vector<Object*> found;
  for (auto _ : state)
  {
    double start = ThreadMs();
    for (Fpt3 low : corners)
    {
      found.clear();
      world.mObjects->Root().FindObjectsInBox(found, low + size, low);
      treeFound += found.size();
    }
    double middle = ThreadMs();
    for (Fpt3 low : corners)
      for (Object* object : plain)
        listFound += Inside(object->Position(), low, low + size);
    double end = ThreadMs();
    treeSeconds += (middle - start) / 1e3;
    listSeconds += (end - middle) / 1e3;
    benchmark::DoNotOptimize(treeFound);
    benchmark::DoNotOptimize(listFound);
  }
  if (treeFound != listFound)
    state.SkipWithError("the octree and the plain list found different objects");
  double queries = double(corners.size()) * double(state.iterations());
  state.counters["octree_us_per_query"] = treeSeconds / queries * 1e6;
  state.counters["list_us_per_query"] = listSeconds / queries * 1e6;
  state.counters["speedup"] = treeSeconds > 0.0 ? listSeconds / treeSeconds : 0.0;
  state.counters["target_speedup"] = 50.0;
}
BENCHMARK(BM_BoxQueryAgainstAPlainList)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
