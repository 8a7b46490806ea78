// The server's NPCs at scale: 500 NPCs (wolves that hunt deer and hate players, deer that fear
// wolves) on generated rolling hills of a 1024-unit map, with 16 players in game among them, each
// a raw client over loopback. Times ServerNPCManager::Calc per 10 ms step for a bounded time
// (10 s, or VOSTREL_BENCH_SECONDS) and reports the 95th percentile against the 2 ms target, and
// the move-stream bytes each user receives per second. Times are the thread's processor time.
// Players killed by wolves stand up again, and the population is topped up, between steps,
// outside the timing.

#include "BenchClock.h"
#include "Server/Engine/GameClock.h"
#include "BenchUsers.h"
#include "Server/NPCs/ServerNPCManager.h"
#include "Server/Players/Player.h"
#include "Server/Users/User.h"
#include "Server/Users/UserManager.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/Voxels/VoxelTerrainSource.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/Random.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Model/ModelManager.h"
#include "Shared/Network/Network.h"
#include "Platform/Peer/Peer.h"
#include "tests/Shared/Model/ModelFileBuilder.h"
#include "tests/Support/ChunkFill.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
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
using Clock = std::chrono::steady_clock;
constexpr int kNPCs = 500;
constexpr int kUsers = 16;
constexpr int32_t kMapSize = 1024;
constexpr float kMapHalf = kMapSize / 2.0f;
constexpr float kStep = 0.01f;
constexpr double kTargetMs = 2.0;

// Rolling hills: the ground's top cell rises and falls by up to 6 cells.
class Hills : public VoxelTerrainSource
{
public:
  static int32_t TopCell(int32_t cellX, int32_t cellY)
  {
    return int32_t(std::lround(4.0 * std::sin(cellX / 23.0) * std::cos(cellY / 31.0) + 2.0 * std::sin((cellX + cellY) / 9.0)));
  }
  void FillChunk(VoxelChunk& chunk) override
  {
    FillChunkCells(chunk, [](Ipt3 cell) { return cell.mZ <= TopCell(cell.mX, cell.mY) ? 5u : 0u; });
  }
  int32_t GetColumnHeight(int32_t x, int32_t y) const override { return TopCell(x >> 1, y >> 1) * 2; }
};

// The world, the content and the live NPCs, torn down in reverse.
class NPCWorld
{
public:
  NPCWorld()
  {
    mFolder = std::filesystem::temp_directory_path() / ("NPCBench." + std::to_string(::getpid()));
    std::filesystem::create_directories(mFolder / "data/shared/models");
    std::ofstream(mFolder / "data/shared/models/beast.tkel", std::ios::binary) << ModelFileBytes(SquareContent());
    FileSystem::Initialize(FileSystem::eServer, mFolder.string() + "/");
    gModelManager = &mModels;
    mMap.mBoundsMin = Fpt3(-kMapHalf, -kMapHalf, -256.0f);
    mMap.mBoundsMax = Fpt3(kMapHalf, kMapHalf, 256.0f);
    gWorldMap = &mMap;
    mVoxels.SetWorldSize(kMapSize);
    mVoxels.SetTerrainSource(&mHills);
    int32_t halfCells = kMapSize / 4;
    mVoxels.UpdateRegion(Ipt3(-halfCells, -halfCells, -16), Ipt3(halfCells - 1, halfCells - 1, 15));
    gVoxelTree = &mVoxels;
    gNPCs = &mContent;
    for (const char* name : {"player", "wolves", "deer"})
    {
      auto* faction = new Faction();
      faction->mName = name;
      mContent.AddFaction(faction);
    }
    mContent.GetFaction(1)->AddReaction("deer", 0.0f, 0.0f, 1.0f, 0.5f);
    mContent.GetFaction(1)->AddReaction("player", 0.0f, 1.0f, 0.0f, 0.0f);
    mContent.GetFaction(2)->AddReaction("wolves", 1.0f, 0.0f, 0.0f, 0.0f);
    for (const char* name : {"wolf", "deer"})
    {
      auto* type = new NPCData();
      type->mEditorName = type->mName = name;
      type->mFactionName = name == std::string("wolf") ? "wolves" : "deer";
      type->mModelName = "Models\\beast.tkel";
      mContent.AddNPC(type);
    }
    mNPCs = std::make_unique<ServerNPCManager>();
    gServerNPCs = mNPCs.get();
    mNPCs->PostModInit();
  }
  ~NPCWorld()
  {
    gServerNPCs = nullptr;
    mNPCs.reset();
    gNPCs = nullptr;
    gVoxelTree = nullptr;
    gWorldMap = nullptr;
    gModelManager = nullptr;
    FileSystem::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(mFolder, ignored);
  }

  // Tops the population up to kNPCs, as a spawning script would: NPCs that walk off the map
  // die there, and dead ones are removed.
  void Populate(std::mt19937& random)
  {
    std::uniform_real_distribution<float> anywhere(-kMapHalf + 16.0f, kMapHalf - 16.0f);
    for (int i = int(mNPCs->GetNPCCount()); i < kNPCs; ++i)
    {
      NPC* npc = mNPCs->CreateNPC(i % 3 == 0 ? 0 : 1);
      float x = anywhere(random);
      float y = anywhere(random);
      npc->mModelView.mPos = Fpt3(x, y, float(Hills::TopCell(int32_t(x) >> 1, int32_t(y) >> 1) * 2 + 2));
      mNPCs->FinalizeNPC(npc);
    }
  }

  std::filesystem::path mFolder;
  ModelManager mModels{false};
  WorldMap mMap;
  Hills mHills;
  ServerVoxelOctTree mVoxels;
  NPCManager mContent;
  std::unique_ptr<ServerNPCManager> mNPCs;
};

void BM_NPCStepWithSixteenPlayers(benchmark::State& state)
{
  Random::Seed(7);
  NPCWorld world;
  std::mt19937 random(7);
  world.Populate(random);

  std::uniform_real_distribution<float> anywhere(-kMapHalf + 64.0f, kMapHalf - 64.0f);
  BenchUsers bench(world.mFolder / "private", kUsers);
  if (!bench.EnterGame([&] {
        float x = anywhere(random);
        float y = anywhere(random);
        return Fpt3(x, y, float(Hills::TopCell(int32_t(x) >> 1, int32_t(y) >> 1) * 2 + 2));
      }))
  {
    state.SkipWithError("not every client could connect");
    return;
  }
  UserManager& users = bench.Users();
  for (const std::unique_ptr<User>& user : users.GetInGameUsers())
    user->mViewRange = 300.0f;

  std::vector<double> workMs;
  uint64_t steps = 0;
  for (auto _ : state)
  {
    Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(BenchSeconds()));
    while (Clock::now() < end)
    {
      AdvanceGameClock(kStep);
      for (const std::unique_ptr<User>& user : users.GetInGameUsers())
        if (Player* player = user->GetPlayer(); player != nullptr && !player->mAlive)
        {
          player->mAlive = true;
          player->mHealth = 100.0f;
        }
      world.Populate(random);
      double start = ThreadMs();
      world.mNPCs->Calc(kStep);
      workMs.push_back(ThreadMs() - start);
      users.GetNetwork().Calc();
      if (++steps % 4 == 0)
        bench.PollClients();
    }
  }
  std::sort(workMs.begin(), workMs.end());
  double simulated = double(steps) * kStep;
  state.counters["npcs"] = double(world.mNPCs->GetNPCCount());
  state.counters["users"] = double(users.GetUserCount());
  state.counters["steps"] = double(workMs.size());
  state.counters["p95_step_ms"] = workMs.empty() ? 0.0 : workMs[workMs.size() * 95 / 100];
  state.counters["max_step_ms"] = workMs.empty() ? 0.0 : workMs.back();
  state.counters["target_ms"] = kTargetMs;
  state.counters["move_bytes_per_user_per_s"] =
      simulated > 0.0 ? double(world.mNPCs->MoveBytesSent()) / double(kUsers) / simulated : 0.0;
}
BENCHMARK(BM_NPCStepWithSixteenPlayers)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
