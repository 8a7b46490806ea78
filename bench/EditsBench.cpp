// World edits and object processing on the server, each against its target:
// - one mining request (a sphere of edit size 16 among 2,000 resting objects), from the message
//   through decoding, the terrain edit and the support queries to the yields: p95 under 2 ms;
// - ObjectManager::Calc with 5,000 processing objects in 200 power networks (a running generator,
//   a battery and 23 smelting furnaces each): p95 under 1 ms per step;
// - one request adding a grid of 4,096 cubes: p95 under 5 ms.
// Times are the thread's processor time (the machine is shared). Requests go through a real user
// on loopback, as a client's would.

#include "BenchClock.h"
#include "Server/Cubes/CubeOctTree.h"
#include "Server/Engine/GameClock.h"
#include "Server/Objects/FurnaceObject.h"
#include "Server/Objects/GeneratorObject.h"
#include "Server/Objects/ObjectManager.h"
#include "Server/Players/Player.h"
#include "Server/Power/WiringManager.h"
#include "Server/Users/UserManager.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/Voxels/TerrainEdit.h"
#include "Server/Voxels/VoxelTerrainSource.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/RecipeData.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Model/ModelManager.h"
#include "Shared/Network/Network.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/World/ObjectData.h"
#include "tests/Shared/Model/ModelFileBuilder.h"
#include "tests/Support/ChunkFill.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

namespace
{
constexpr float kMapHalf = 512.0f;
// An index into the names that AddContent adds, counted from 0: entry 5 is "Stone". The ground's
// cells, the refill after mining, the cubes and the player's stock use it, so a change in that
// list's order changes them all.
constexpr uint32_t kGround = 5;

// Solid ground below z = 0.
class Ground : public VoxelTerrainSource
{
public:
  void FillChunk(VoxelChunk& chunk) override
  {
    // The top solid layer is z = -1, which gets 5; z = 0 and above gets 0.
    FillChunkCells(chunk, [](Ipt3 cell) { return cell.mZ < 0 ? kGround : 0u; });
  }
  int32_t GetColumnHeight(int32_t, int32_t) const override { return -2; }
};

// The world: map, ground, cubes, content (materials, a fuel and a powered recipe), object types
// and the wiring; a user manager on loopback with one client whose user is in game with a player
// at the origin. Torn down in reverse.
class EditWorld
{
public:
  // The order matters: the model file is on disk and the globals are set before the object types
  // that name the model are added, and the wiring manager comes last because it takes the object
  // manager by reference.
  EditWorld()
  {
    // The process ID in the folder name keeps two runs at the same time from sharing, and
    // deleting, each other's files.
    mFolder = std::filesystem::temp_directory_path() / ("EditsBench." + std::to_string(::getpid()));
    std::filesystem::create_directories(mFolder / "data/shared/models");
    std::ofstream(mFolder / "data/shared/models/box.tkel", std::ios::binary) << ModelFileBytes(SquareContent());
    FileSystem::Initialize(FileSystem::eServer, mFolder.string() + "/");
    gModelManager = &mModels;
    mMap.mBoundsMin = Fpt3(-kMapHalf, -kMapHalf, -kMapHalf);
    mMap.mBoundsMax = Fpt3(kMapHalf, kMapHalf, kMapHalf);
    gWorldMap = &mMap;
    mVoxels.SetWorldSize(int32_t(kMapHalf * 2));
    mVoxels.SetTerrainSource(&mGround);
    gVoxelTree = &mVoxels;
    gCubeTree = &mCubes;
    AddContent();
    mObjects = std::make_unique<ObjectManager>();
    gObjects = mObjects.get();
    for (auto [name, objectClass] : {std::pair{"crate", ObjectClass::eNormal}, {"generator", ObjectClass::eGenerator},
                                     {"battery", ObjectClass::eBattery}, {"furnace", ObjectClass::eFurnace}})
      AddType(name, objectClass);
    mWiring = std::make_unique<WiringManager>(*mObjects);
    gWiring = mWiring.get();
  }
  // Each global that stands for an owned manager is cleared before the manager is destroyed,
  // except that gWiring stays set until the objects are gone. The plain members outlive this body
  // and go after it, with the globals already null.
  ~EditWorld()
  {
    gUsers = nullptr;
    mUsers.reset();
    gObjects = nullptr;
    mObjects.reset();
    gWiring = nullptr;
    mWiring.reset();
    gMaterials = nullptr;
    gCubeTree = nullptr;
    gVoxelTree = nullptr;
    gWorldMap = nullptr;
    gModelManager = nullptr;
    FileSystem::Shutdown();
    // With an error code, a folder that can't be removed is ignored instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(mFolder, ignored);
  }

  void AddContent()
  {
    // The order gives the IDs that the benchmarks use as plain numbers: 5 is "Stone", the ground
    // and the cubes, and 6 is "Coal", the generators' fuel.
    for (const char* name : {"Air", "Water Level 1", "Water Level 2", "Water Level 3", "Water", "Stone", "Coal"})
    {
      auto* material = new MaterialData();
      material->mName = material->mEditorName = name;
      material->mFuelValue = 1000.0f;
      mMaterials.AddMaterial(material);
    }
    auto* recipe = new RecipeData();
    recipe->mName = "Powered";
    recipe->mPower = 1.0f;
    // Far above the run's length: 2,000 steps of 0.01 come to 20, so the smelting doesn't run out
    // of work part way.
    recipe->mTime = 1.0e6f;
    mMaterials.AddRecipe(recipe);
    gMaterials = &mMaterials;
  }

  void AddType(const char* name, ObjectClass objectClass)
  {
    auto* type = new ObjectData();
    type->mName = type->mEditorName = name;
    type->mModelName = "Models\\box.tkel";
    type->mObjectClass = objectClass;
    type->mPowerSource = objectClass == ObjectClass::eGenerator || objectClass == ObjectClass::eBattery;
    type->mPowerSink = true;
    type->mPowerMax = 100.0f;
    type->mCapacityFuel = 1000.0f;
    type->mIdleFuelUsage = 1.0f;
    type->mFuelUsage = 1.0f;
    mObjects->AddObjectData(type);
  }

  // The type must be one of the four names added in the constructor. The position is set before
  // NewObject takes the object in; the result is null if NewObject refuses it.
  Object* Place(const char* type, Fpt3 position)
  {
    Object* object = mObjects->CreateObject(mObjects->GetObjectTypeID(type));
    object->mModelView.mPos = position;
    return mObjects->NewObject(object) ? object : nullptr;
  }

  // The user manager, a client connected to it and its user in game with a player.
  bool StartUser()
  {
    // Port 0 lets the system pick a free port, so runs don't collide; the client below asks the
    // server's peer which one it got.
    mSettings.SetInt("Port", 0);
    mSettings.SetString("Server Binding Address", "127.0.0.1");
    mSettings.SetFloat("User Map Bandwidth", 100000.0f);
    mUsers = std::make_unique<UserManager>(mSettings, (mFolder / "private").string() + "/", false);
    gUsers = mUsers.get();
    if (mUsers->Init() < 0)
      return false;
    mClient.Init(SocketDescriptor{0, "127.0.0.2"});
    mClient.ConnectTo("127.0.0.1", mUsers->GetNetwork().GetPeer()->GetBoundPort(), Callback<void(NetConnection*)>(),
                      Callback<void()>());
    // Both ends live on this thread, so the connection advances just when both are pumped in turn.
    // The wait gives up after 10 seconds, and the caller then skips the benchmark.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (mUsers->GetConnectedUsers().empty() && std::chrono::steady_clock::now() < end)
    {
      mUsers->Calc(0.01f);
      mClient.Calc();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (mUsers->GetConnectedUsers().empty())
      return false;
    mUser = mUsers->GetConnectedUsers().front().get();
    // The login exchange is bypassed: the flag and account are set directly, then the manager is
    // told of the login and the game start before a player is attached.
    mUser->mLoggedIn = true;
    mUser->mAccountId = 1;
    mUsers->LoginAccepted(mUser);
    mUsers->GameStarted(mUser);
    mPlayer = &mUsers->AddPlayer(std::make_unique<Player>(1, 0));
    mPlayer->SetPosition(Fpt3(0, 0, 1));
    mUser->AttachPlayer(*mPlayer);
    return true;
  }

  // The request as the user receives it; its processor time in milliseconds.
  double Request(const PacketData& message)
  {
    // The copy is made before the clock starts, so it isn't timed, and the caller's message stays
    // as it was. The client is pumped after the clock stops, so handling the replies isn't counted
    // either.
    PacketData copy = message;
    double start = ThreadMs();
    mUser->Receive(copy);
    double spent = ThreadMs() - start;
    mClient.Calc();
    return spent;
  }

  std::filesystem::path mFolder;
  ModelManager mModels{false};
  WorldMap mMap;
  Ground mGround;
  ServerVoxelOctTree mVoxels;
  CubeOctTree mCubes;
  MaterialManager mMaterials;
  // Held by pointer, unlike the managers above, so that the constructor and destructor decide when
  // they start and end.
  std::unique_ptr<ObjectManager> mObjects;
  std::unique_ptr<WiringManager> mWiring;
  SettingsFile mSettings;
  std::unique_ptr<UserManager> mUsers;
  Network mClient;
  User* mUser = nullptr;
  Player* mPlayer = nullptr;
};

void BM_MiningAmongTwoThousandObjects(benchmark::State& state)
{
  EditWorld world;
  if (!world.StartUser())
  {
    state.SkipWithError("the user could not connect");
    return;
  }
  // A fixed seed gives the same crates and the same mining spots in each run.
  std::mt19937 random(5);
  std::uniform_real_distribution<float> near(-40.0f, 40.0f);
  for (int i = 0; i < 2000; ++i)
    world.Place("crate", Fpt3(near(random), near(random), 0.5f))->mMoving = false;
  // Both calls come before the loop, so the first pass over the new objects and the region around
  // the origin isn't charged to a request.
  world.mObjects->Calc(0.0f);
  world.mVoxels.UpdateRegion(Ipt3(-64, -64, -64), Ipt3(64, 64, 8));

  // Endurance never ends a request here.
  GameRules::Instance().mPlayerMiningRate = 0.0001f;
  MineVoxelsPacket mine;
  mine.mShape = 1;
  mine.mSize = 16.0f;
  std::vector<double> ms;
  size_t woken = 0;
  for (auto _ : state)
  {
    // The casts cut towards zero, so -39.7 becomes -39. The centre stays within the crates' square
    // and 8 cells below z = 0.
    mine.mOrigin = Ipt3(int32_t(near(random)), int32_t(near(random)), -8);
    // One player makes all 300 requests, so what a request uses up must not carry over to the
    // next.
    world.mPlayer->mEndurance = Player::kMaxVital;
    ms.push_back(world.Request(Encode(eMineVoxels, mine)));
    // The ground comes back and the woken objects rest again, untimed.
    state.PauseTiming();
    TerrainEdit::SetShape(world.mVoxels, TerrainEdit::eSphere, 2.0f * mine.mSize, mine.mOrigin, Ipt3(), kGround);
    // Counted before the loop below clears the flags. That loop walks a copy of the list, so a
    // change to the list can't upset it.
    woken += world.mObjects->MovingObjects().size();
    for (Object* object : std::vector<Object*>(world.mObjects->MovingObjects()))
      object->mMoving = false;
    world.mObjects->Calc(0.0f);
    state.ResumeTiming();
  }
  // The player's count is a running total over all requests, so dividing by the number of samples
  // gives the mean.
  state.counters["voxels_per_request"] = double(world.mPlayer->mRoundStats.mVoxelsMined) / double(ms.size());
  state.counters["woken_per_request"] = double(woken) / double(ms.size());
  state.counters["p95_ms"] = Percentile95(ms);
  state.counters["target_ms"] = 2.0;
}
BENCHMARK(BM_MiningAmongTwoThousandObjects)->Iterations(300)->Unit(benchmark::kMillisecond);

void BM_ProcessingTwoHundredNetworks(benchmark::State& state)
{
  EditWorld world;
  constexpr int kNetworks = 200;
  constexpr int kFurnaces = 23;
  for (int n = 0; n < kNetworks; ++n)
  {
    // The networks stand in a grid of 20 by 10, 40 apart: n = 0 is at (-400, -200) and n = 199 at
    // (360, 160), all within the map's half size of 512.
    Fpt3 base(float(n % 20) * 40.0f - 400.0f, float(n / 20) * 40.0f - 200.0f, 0.5f);
    PowerNetwork* network = world.mWiring->CreateNetwork();
    // Joins an object to the network by hand. The object's pointer and the network's list are set
    // together so that both sides agree, and the object rests so that no movement is measured.
    auto join = [&](Object* object) {
      object->mMoving = false;
      object->mNetwork = network;
      network->AddObject(*object);
      world.mObjects->EnableProcessing(*object);
    };
    auto* generator = static_cast<GeneratorObject*>(world.Place("generator", base));
    generator->mFuel.mItem = InventoryObject(eMaterial);
    generator->mFuel.mItem.mTypeID.mID = 6;
    generator->mFuel.mItem.mCount = 1.0e6f;
    generator->mState = 1;
    join(generator);
    join(world.Place("battery", base + Fpt3(2, 0, 0)));
    for (int f = 0; f < kFurnaces; ++f)
    {
      // Rows of five, starting at y + 2 to leave the first row to the generator and battery. The
      // last, f = 22, is at (4, 10) from the base, well short of the next network.
      auto* furnace = static_cast<FurnaceObject*>(world.Place("furnace", base + Fpt3(float(f % 5) * 2, float(f / 5) * 2 + 2, 0)));
      // Recipe 0 is the one that AddContent adds. The state is set directly, so the furnaces are
      // smelting from the first step.
      furnace->mRecipe = 0;
      furnace->mBatchAmount = 1.0f;
      furnace->mState = FurnaceObject::eSmelting;
      join(furnace);
    }
  }
  world.mObjects->Calc(0.01f);
  std::vector<double> ms;
  for (auto _ : state)
  {
    // The game clock moves by the same step as Calc, outside the timed part.
    AdvanceGameClock(0.01f);
    double start = ThreadMs();
    world.mObjects->Calc(0.01f);
    ms.push_back(ThreadMs() - start);
  }
  // Should read 5,000: 200 networks of a generator, a battery and 23 furnaces. A lower figure
  // means that objects dropped out and the time covers less work.
  state.counters["processing"] = double(world.mObjects->ProcessingObjects().size());
  state.counters["networks"] = double(world.mWiring->Networks().size());
  state.counters["p95_ms"] = Percentile95(ms);
  state.counters["target_ms"] = 1.0;
}
BENCHMARK(BM_ProcessingTwoHundredNetworks)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_GridOfFourThousandCubes(benchmark::State& state)
{
  EditWorld world;
  if (!world.StartUser())
  {
    state.SkipWithError("the user could not connect");
    return;
  }
  // Far more than the 100 * 4,096 = 409,600 cubes the run adds, so the stock doesn't run out.
  world.mPlayer->ChangeInventory(ObjectID(eMaterial, kGround), 1.0e9f);
  // The last value is the offset of the far corner, so 15 means 16 cubes along each axis: 16 * 16
  // * 16 = 4,096.
  CubesPacket grid{true, int32_t(kGround), 1.0f, Fpt3(10, 10, 10), Ipt3(15, 15, 15)};
  std::vector<double> ms;
  for (auto _ : state)
  {
    ms.push_back(world.Request(Encode(eAddCubes, grid)));
    // Taking the same grid away frees the place for the next round. Its time is kept out of ms by
    // not being stored; the pause keeps it out of the library's own figure.
    state.PauseTiming();
    world.Request(Encode(eRemoveCubes, grid));
    state.ResumeTiming();
  }
  state.counters["cubes"] = 4096;
  state.counters["p95_ms"] = Percentile95(ms);
  state.counters["target_ms"] = 5.0;
}
BENCHMARK(BM_GridOfFourThousandCubes)->Iterations(100)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
