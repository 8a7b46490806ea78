// World objects on the client at scale.
//
// ObjectManager::Calc with 1,000 objects the server reports as moving, over a voxel floor: each
// frame every one falls with its cube and voxel rays, is re-filed in the octree where it moved
// and moves its collision body; objects that reach the floor are thrown up again. Reports the
// 95th percentile of a frame (target: under 2 ms) in the thread's processor time.
//
// The draw selection among 10,000 objects spread around the camera, a tenth of them in view,
// through the octree against one frustum test per object over a flat list, in the same run
// (target: at least 3x faster).

#include "BenchClock.h"
#include "Client/Objects/ObjectManager.h"
#include "Client/Render/Frustum.h"
#include "Client/World/PhysicsWorld.h"
#include "Client/World/VoxelOctree.h"
#include "Client/World/WorldMap.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Model/ModelManager.h"
#include "tests/Shared/Model/ModelFileBuilder.h"
#include "tests/Support/VoxelFloor.h"

#include <algorithm>
#include <chrono>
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
constexpr int kMoving = 1000;
constexpr int kSpread = 10000;
constexpr float kFloorHalf = 64.0f;
constexpr float kStep = 0.016f;

// A program folder with one model, the model cache, a physics world, a voxel floor (solid
// below z = 0 over 128 x 128 units) and an object manager with one type.
class ObjectWorld
{
public:
  ObjectWorld() : mFolder(std::filesystem::temp_directory_path() / ("vostrel-objects-bench-" + std::to_string(::getpid())))
  {
    std::filesystem::create_directories(mFolder / "data/startup/models");
    ModelFileContent content = SquareContent();
    content.mBounds.mRadius = 0.5f;
    std::ofstream(mFolder / "data/startup/models/box.tkel", std::ios::binary) << ModelFileBytes(content);
    FileSystem::Initialize(FileSystem::eClient, mFolder.string() + "/");
    PhysicsWorld::InstallAllocator();
    mModels = std::make_unique<ModelManager>();
    gModelManager = mModels.get();
    mPhysics = std::make_unique<PhysicsWorld>();
    gPhysicsWorld = mPhysics.get();
    mMap.mBoundsMin = Fpt3(-4096, -4096, -4096);
    mMap.mBoundsMax = Fpt3(4096, 4096, 4096);
    mVoxels = std::make_unique<VoxelOctree>(&mMap);
    FillVoxelFloor(*mVoxels, 32);
    gVoxelOctree = mVoxels.get();
    mObjects = std::make_unique<ObjectManager>();
    mObjects->mCubeRay = decltype(mObjects->mCubeRay)::Bind<&ObjectWorld::NoCube>(this);
    auto* type = new ObjectData();
    type->mEditorName = "box";
    type->mModelName = "Models\\box.tkel";
    mObjects->AddObjectData(type);
  }
  ~ObjectWorld()
  {
    mObjects.reset();
    gVoxelOctree = nullptr;
    mVoxels.reset();
    gPhysicsWorld = nullptr;
    mPhysics.reset();
    gModelManager = nullptr;
    mModels.reset();
    FileSystem::Shutdown();
    std::filesystem::remove_all(mFolder);
  }

  // The placed-cube tree's part: nothing placed.
  bool NoCube(Fpt3, Fpt3, float&) { return false; }

  // Objects as the server announces them, in one message.
  void Announce(const std::vector<ObjectMessages::CreateRecord>& records)
  {
    PacketData body;
    for (const ObjectMessages::CreateRecord& record : records)
      ObjectMessages::WriteCreateRecord(body, record, nullptr);
    PacketData message =
        ObjectMessages::ObjectsMessage(ObjectMessages::eObjectsAdded, static_cast<uint32_t>(records.size()), body, 1);
    message.mPosition = 1;
    mObjects->ReceiveObjectPacket(message);
  }

  static ObjectMessages::CreateRecord Record(int32_t id, Fpt3 position, bool moving)
  {
    ObjectMessages::CreateRecord record;
    record.mID = id;
    record.mRotation = Quaternion(1, 0, 0, 0);
    record.mPosition = position;
    record.mMoving = moving;
    return record;
  }

  std::filesystem::path mFolder;
  std::unique_ptr<ModelManager> mModels;
  std::unique_ptr<PhysicsWorld> mPhysics;
  WorldMap mMap;
  std::unique_ptr<VoxelOctree> mVoxels;
  std::unique_ptr<ObjectManager> mObjects;
};

// Target: p95 under 2 ms a frame.
void BM_CalcMovingObjects(benchmark::State& state)
{
  ObjectWorld world;
  std::mt19937 random(7);
  std::uniform_real_distribution<float> across(-kFloorHalf + 1.0f, kFloorHalf - 1.0f);
  std::uniform_real_distribution<float> height(2.0f, 60.0f);
  std::vector<ObjectMessages::CreateRecord> records;
  for (int i = 0; i < kMoving; ++i)
    records.push_back(ObjectWorld::Record(i + 1, Fpt3(across(random), across(random), height(random)), true));
  world.Announce(records);
  std::vector<double> frames;
  for (auto _ : state)
  {
    double start = ThreadMs();
    world.mObjects->Calc(kStep);
    frames.push_back(ThreadMs() - start);
    state.PauseTiming();
    // Landed objects are thrown up again, so every one keeps moving.
    for (Object* object : world.mObjects->MotionList())
      if (object->mSpeed.mZ == 0.0f)
        object->mSpeed = Fpt3(3.0f, -2.0f, 30.0f);
    state.ResumeTiming();
  }
  state.counters["moving"] = static_cast<double>(world.mObjects->MotionList().size());
  state.counters["p95_ms"] = Percentile95(frames);
}
BENCHMARK(BM_CalcMovingObjects)->Iterations(1000)->Unit(benchmark::kMillisecond);

// A camera at the origin looking along +x with a 36-degree view: a tenth of a flat ring.
ObjectView SpreadView()
{
  Matrix camera;
  camera.mRight = Fpt3(0, 1, 0);
  camera.mUp = Fpt3(0, 0, 1);
  camera.mForward = Fpt3(1, 0, 0);
  ObjectView view;
  view.mView = Matrix::InvertRigid(camera);
  view.mProjection = Matrix::Perspective(0.6283f, 1.0f, 0.5f, 3000.0f);
  view.mViewingRange = 400.0f;
  view.mFloraRange = 2000.0f;
  view.mMapRange = 2000.0f;
  return view;
}

// Target: the octree selection at least 3x faster than the flat list.
void BM_SelectVisible(benchmark::State& state)
{
  ObjectWorld world;
  gVoxelOctree = nullptr;
  std::mt19937 random(11);
  std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
  std::uniform_real_distribution<float> distance(20.0f, 1200.0f);
  std::vector<ObjectMessages::CreateRecord> records;
  for (int i = 0; i < kSpread; ++i)
  {
    float a = angle(random);
    float d = distance(random);
    records.push_back(ObjectWorld::Record(i + 1, Fpt3(d * std::cos(a), d * std::sin(a), 0.0f), false));
  }
  world.Announce(records);
  ObjectView view = SpreadView();
  Frustum frustum;
  frustum.Construct(view.mMapRange * 1.4f + 44.8f, view.mProjection, view.mView);
  double octree = 0.0;
  double flat = 0.0;
  size_t inView = 0;
  for (auto _ : state)
  {
    double start = ThreadMs();
    world.mObjects->Render(view);
    double middle = ThreadMs();
    inView = 0;
    for (const std::unique_ptr<Object>& object : world.mObjects->Objects())
    {
      Fpt3 p = object->Position();
      if (frustum.CheckCube(p.mX, p.mY, p.mZ, object->mRadius))
        ++inView;
    }
    benchmark::DoNotOptimize(inView);
    octree += middle - start;
    flat += ThreadMs() - middle;
  }
  state.counters["in_view"] = static_cast<double>(world.mObjects->Visible().size()) / kSpread;
  state.counters["octree_us"] = octree * 1000.0 / static_cast<double>(state.iterations());
  state.counters["flat_us"] = flat * 1000.0 / static_cast<double>(state.iterations());
  state.counters["speedup"] = flat / std::max(octree, 1e-9);
}
BENCHMARK(BM_SelectVisible)->Iterations(300)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
