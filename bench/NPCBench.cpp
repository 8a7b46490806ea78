// The server's NPCs at scale: 500 NPCs (wolves that hunt deer and hate players, deer that fear
// wolves) on generated rolling hills of a 1024-unit map, with 16 players in game among them, each
// a raw client over loopback. Times ServerNPCManager::Calc per 10 ms step for a bounded time
// (10 s, or VOSTREL_BENCH_SECONDS) and reports the 95th percentile against the 2 ms target, and
// the move-stream bytes each user receives per second. Times are the thread's processor time.
// Players killed by wolves stand up again, and the population is topped up, between steps,
// outside the timing.

#include "Server/Engine/GameClock.h"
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
#include <time.h>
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

double ThreadMs()
{
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double Seconds()
{
  const char* text = std::getenv("VOSTREL_BENCH_SECONDS");
  double seconds = text != nullptr ? std::atof(text) : 10.0;
  return seconds > 0.0 ? std::min(seconds, 300.0) : 10.0;
}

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

struct Client
{
  Network mNetwork;
  uint64_t mReceived = 0;

  explicit Client(int index) { mNetwork.Init(SocketDescriptor{0, "127.0.3." + std::to_string(2 + index)}); }
  void Adopt(NetConnection* connection)
  {
    connection->mReceive = Callback<int(PacketData&)>::Bind<&Client::OnReceive>(this);
  }
  int OnReceive(PacketData& message)
  {
    mReceived += message.Size();
    return 0;
  }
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

  std::filesystem::path folder = world.mFolder / "private";
  SettingsFile settings;
  settings.SetInt("Port", 0);
  settings.SetString("Server Binding Address", "127.0.0.1");
  settings.SetInt("Max Users", kUsers);
  UserManager users(settings, folder.string() + "/", false);
  if (users.Init() < 0)
  {
    state.SkipWithError("the user manager could not listen");
    return;
  }
  gUsers = &users;
  uint16_t port = users.GetNetwork().GetPeer()->GetBoundPort();
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < kUsers; ++i)
  {
    clients.push_back(std::make_unique<Client>(i));
    clients.back()->mNetwork.ConnectTo("127.0.0.1", port, Callback<void(NetConnection*)>::Bind<&Client::Adopt>(clients.back().get()),
                                       Callback<void()>());
  }
  auto pollClients = [&] {
    for (const std::unique_ptr<Client>& client : clients)
      client->mNetwork.Calc();
  };
  Clock::time_point connectEnd = Clock::now() + std::chrono::seconds(10);
  while (users.GetConnectedUsers().size() < kUsers && Clock::now() < connectEnd)
  {
    users.Calc(kStep);
    pollClients();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (users.GetConnectedUsers().size() < kUsers)
  {
    gUsers = nullptr;
    state.SkipWithError("not every client connected");
    return;
  }
  std::uniform_real_distribution<float> anywhere(-kMapHalf + 64.0f, kMapHalf - 64.0f);
  int32_t account = 1;
  while (!users.GetConnectedUsers().empty())
  {
    User* user = users.GetConnectedUsers().front().get();
    user->mLoggedIn = true;
    user->mAccountId = account;
    users.LoginAccepted(user);
    users.GameStarted(user);
    Player& player = users.AddPlayer(std::make_unique<Player>(account++, 0));
    float x = anywhere(random);
    float y = anywhere(random);
    player.SetPosition(Fpt3(x, y, float(Hills::TopCell(int32_t(x) >> 1, int32_t(y) >> 1) * 2 + 2)));
    user->AttachPlayer(player);
    user->mViewRange = 300.0f;
  }

  std::vector<double> workMs;
  uint64_t steps = 0;
  for (auto _ : state)
  {
    Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Seconds()));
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
        pollClients();
    }
  }
  gUsers = nullptr;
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
