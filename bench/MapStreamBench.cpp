// Map streaming over loopback. A hilly world of 20 x 20 x 12 chunks (ground with scattered ores,
// water in the dips, air above) is streamed to clients that start with an empty chunk cache and
// answer every hash record as a miss, as a fresh client does; the view range grows from 100 to
// 300 units as the stream keeps up.
//
// The server side is the streaming core with the user's budget rules (refill at the map
// bandwidth each 10 ms step, at most 0.2 s banked, transport backlog read from the peer) and the
// step's shared streaming work with the users taking turns, as the user manager runs them; not
// the whole user record. Reported: chunks and bytes per second against the budget for one client,
// and the 95th percentile of the server's work per frame for 16 clients. Each case runs for a
// bounded time (VOSTREL_BENCH_SECONDS, 10 by default) or until the client holds every chunk.
// The 16 clients enter the game 70 ms apart, as logins do, rather than all in one frame.

#include "BenchClock.h"
#include "Server/Engine/GameClock.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/UserMessages.h"
#include "Server/Streaming/MapStream.h"
#include "Server/Streaming/StreamFrameBudget.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/Network.h"
#include "Shared/World/VoxelChunk.h"
#include "tests/Support/ChunkStreamClient.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <time.h>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr float kStep = 0.01f;
constexpr float kClientViewRange = 300.0f;
constexpr int kCompressionLevel = 6;
constexpr uint64_t kEntrySteps = 7;

// CPU time of this thread, milliseconds: the server's own work, whatever else the machine runs.
double ThreadCpuMs()
{
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1.0e6;
}

// The world: ground height varies by up to 40 units around z 0; below it stone (5) with ores
// (6 to 9) scattered at one cell in sixteen, water (quarter levels 1 to 4) over ground below -16.
ServerVoxelOctTree& World()
{
  static ServerVoxelOctTree* tree = [] {
    auto* built = new ServerVoxelOctTree();
    gGameClock = 1;
    built->SetWorldSize(2048);
    built->UpdateRegion(Ipt3(-320, -320, -192), Ipt3(319, 319, 191));
    for (int32_t cx = -160; cx < 160; ++cx)
      for (int32_t cy = -160; cy < 160; ++cy)
      {
        float ground = 20.0f * std::sin(cx / 20.0f) + 15.0f * std::cos(cy / 27.0f) + 5.0f * std::sin((cx + cy) / 7.0f);
        for (int32_t cz = -96; cz < 96; ++cz)
        {
          float z = 2.0f * cz;
          uint32_t value = 0;
          if (z < ground)
          {
            uint32_t mix = static_cast<uint32_t>(cx * 73856093) ^ static_cast<uint32_t>(cy * 19349663) ^
                           static_cast<uint32_t>(cz * 83492791);
            value = (mix >> 7) % 16 == 0 ? 6 + (mix >> 13) % 4 : 5;
          }
          else if (z < -16.0f)
            value = 4;
          else if (z < ground + 2.0f && ground < -16.0f)
            value = 2;
          if (value != 0)
            built->SetCellVoxel(Ipt3(cx, cy, cz), value);
        }
      }
    return built;
  }();
  return *tree;
}

// One user as the server sees it: its connection, its stream and the budget rules.
struct ServerUser
{
  NetConnection* mConnection = nullptr;
  std::unique_ptr<MapStream> mStream;
  MapStream::StepInput mInput;
  float mViewRange = 100.0f;
  int32_t mBudget = 0;
  uint64_t mBytesSent = 0;
  // Steps that ended with chunks still queued (the budget or the step's work limit held them
  // back), and the bytes sent in those steps.
  uint64_t mHeldSteps = 0;
  uint64_t mHeldBytes = 0;

  int OnReceive(PacketData& message)
  {
    message.mPosition = 2;
    ChunkCacheHitsPacket answer;
    if (message.Size() >= 2 && message.mData[0] == 17 && message.mData[1] == 1 &&
        Decode(message, answer, static_cast<uint32_t>(mStream->GetPendingHashCount())) == 0)
      mStream->ReceiveCacheAnswer(answer);
    return 0;
  }
};

struct Server
{
  Network mNetwork;
  std::vector<std::unique_ptr<ServerUser>> mUsers;
  float mBandwidth = 0.0f;
  uint64_t mSteps = 0;
  StreamFrameBudget mFrameBudget;

  void Incoming(NetConnection* connection)
  {
    auto user = std::make_unique<ServerUser>();
    ServerUser* raw = user.get();
    raw->mConnection = connection;
    raw->mInput.mMaxViewRange = kClientViewRange;
    raw->mStream = std::make_unique<MapStream>(&World().mRoot, kCompressionLevel, [raw](PacketData& message) {
      raw->mBytesSent += message.Size();
      message.Send(raw->mConnection, eReliableOrdered, eLowPriority, 1);
    });
    connection->mReceive = Callback<int(PacketData&)>::Bind<&ServerUser::OnReceive>(raw);
    mUsers.push_back(std::move(user));
  }

  // One simulation step of every user's streaming, as the user manager runs it: the budgets
  // and backlogs of every user first, then the streams taking turns at the step's shared work.
  void Step()
  {
    AdvanceGameClock(kStep);
    mNetwork.Calc();
    ++mSteps;
    // Players enter the game one after the other, 70 ms apart, not all in the same frame.
    size_t inGame = std::min<size_t>(mUsers.size(), (mSteps + kEntrySteps - 1) / kEntrySteps);
    for (size_t i = 0; i < inGame; ++i)
    {
      ServerUser& user = *mUsers[i];
      user.mBudget += static_cast<int32_t>(std::trunc(kStep * mBandwidth));
      user.mBudget = std::min(user.mBudget, static_cast<int32_t>(std::trunc(0.2f * mBandwidth)));
      PeerStatistics statistics;
      user.mInput.mQueuedMessages =
          mNetwork.GetPeer()->GetStatistics(user.mConnection->mGuid, statistics) ? int32_t(statistics.mQueuedMessages) : 0;
    }
    mFrameBudget.RunStep(inGame, kStep, [this](size_t i) {
      ServerUser& user = *mUsers[i];
      uint64_t before = user.mBytesSent;
      user.mStream->Calc(kStep, user.mInput, user.mViewRange, user.mBudget, &mFrameBudget);
      if (user.mStream->GetQueueLength() > 0)
      {
        ++user.mHeldSteps;
        user.mHeldBytes += user.mBytesSent - before;
      }
    });
  }
};

struct Client
{
  Network mNetwork;
  NetConnection* mConnection = nullptr;
  ChunkStreamClient mChunks;

  explicit Client(int index)
  {
    mNetwork.Init(SocketDescriptor{0, "127.0." + std::to_string(1 + index / 250) + "." + std::to_string(2 + index % 250)});
  }
  void Adopt(NetConnection* connection)
  {
    mConnection = connection;
    connection->mReceive = Callback<int(PacketData&)>::Bind<&Client::OnReceive>(this);
  }
  int OnReceive(PacketData& message)
  {
    if (message.Size() > 0 && message.mData[0] == UserMessages::eVoxelChunks)
      mChunks.Receive(message);
    return 0;
  }
  void Poll()
  {
    mNetwork.Calc();
    if (mConnection != nullptr && !mChunks.mPending.empty())
      mChunks.AnswerMessage().Send(mConnection, eReliableOrdered, eHighPriority, 0);
  }
};

// Chunks holding terrain inside the client's final range around the origin.
size_t ChunksInRange()
{
  int32_t half = static_cast<int32_t>(kClientViewRange * 0.5f);
  std::vector<ServerVoxelOctTreeBranch*> leaves;
  World().mRoot.CollectBranchesAtLevel(leaves, Ipt3(-half, -half, -half), Ipt3(half, half, half), 1);
  return leaves.size();
}

void Stream(benchmark::State& state, int clientCount, float bandwidth)
{
  World();
  Server server;
  server.mBandwidth = bandwidth;
  server.mNetwork.mListener = Callback<void(NetConnection*)>::Bind<&Server::Incoming>(&server);
  if (server.mNetwork.Init(SocketDescriptor{0, "127.0.0.1"}, clientCount + 4, clientCount + 4) < 0)
  {
    state.SkipWithError("the server could not listen");
    return;
  }
  uint16_t port = server.mNetwork.GetPeer()->GetBoundPort();
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < clientCount; ++i)
  {
    clients.push_back(std::make_unique<Client>(i));
    clients.back()->mNetwork.ConnectTo("127.0.0.1", port, Callback<void(NetConnection*)>::Bind<&Client::Adopt>(clients.back().get()),
                                       Callback<void()>());
  }
  Clock::time_point connectEnd = Clock::now() + std::chrono::seconds(10);
  while ((server.mUsers.size() < size_t(clientCount) ||
          std::any_of(clients.begin(), clients.end(), [](const auto& c) { return c->mConnection == nullptr; })) &&
         Clock::now() < connectEnd)
  {
    server.mNetwork.Calc();
    for (const std::unique_ptr<Client>& client : clients)
      client->Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (server.mUsers.size() < size_t(clientCount))
  {
    state.SkipWithError("not every client connected");
    return;
  }

  size_t target = ChunksInRange();
  std::vector<double> workMs;
  std::vector<double> cpuMs;
  uint64_t steps = 0;
  double elapsed = 0.0;
  for (auto _ : state)
  {
    Clock::time_point begin = Clock::now();
    Clock::time_point end = begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(BenchSeconds()));
    while (Clock::now() < end)
    {
      Clock::time_point start = Clock::now();
      double cpuStart = ThreadCpuMs();
      server.Step();
      cpuMs.push_back(ThreadCpuMs() - cpuStart);
      workMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      ++steps;
      for (const std::unique_ptr<Client>& client : clients)
        client->Poll();
      if (std::all_of(clients.begin(), clients.end(), [&](const auto& c) { return c->mChunks.mFullRecords.size() >= target; }))
        break;
      double spent = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (spent < kStep * 1000.0)
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(kStep * 1000.0 - spent));
    }
    elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
  }

  uint64_t fullRecords = 0;
  uint64_t bytes = 0;
  uint64_t bad = 0;
  uint64_t heldSteps = 0;
  uint64_t heldBytes = 0;
  for (const std::unique_ptr<Client>& client : clients)
  {
    fullRecords += client->mChunks.mFullRecords.size();
    bad += client->mChunks.mBadRecords;
  }
  for (const std::unique_ptr<ServerUser>& user : server.mUsers)
  {
    bytes += user->mBytesSent;
    heldSteps += user->mHeldSteps;
    heldBytes += user->mHeldBytes;
  }
  std::sort(workMs.begin(), workMs.end());
  std::sort(cpuMs.begin(), cpuMs.end());
  double simulated = steps * double(kStep);
  double perClient = 1.0 / clientCount;
  state.counters["clients"] = clientCount;
  state.counters["seconds"] = elapsed;
  state.counters["chunks_in_range"] = static_cast<double>(target);
  state.counters["chunks_per_s_per_client"] = fullRecords * perClient / elapsed;
  state.counters["bytes_per_s_per_client"] = bytes * perClient / elapsed;
  state.counters["budget_bytes_per_s"] = bandwidth;
  // Budget use in simulated time (the budget refills per step), overall and over the steps in
  // which chunks were waiting, i.e. where the budget was the limit.
  state.counters["bytes_vs_budget"] = simulated > 0 ? bytes * perClient / simulated / bandwidth : 0.0;
  state.counters["bytes_vs_budget_while_queued"] =
      heldSteps > 0 ? heldBytes / (heldSteps * double(kStep)) / bandwidth : 0.0;
  state.counters["p95_work_ms"] = workMs.empty() ? 0.0 : workMs[workMs.size() * 95 / 100];
  state.counters["mean_work_ms"] = workMs.empty() ? 0.0 : std::accumulate(workMs.begin(), workMs.end(), 0.0) / workMs.size();
  state.counters["max_work_ms"] = workMs.empty() ? 0.0 : workMs.back();
  state.counters["p95_work_cpu_ms"] = cpuMs.empty() ? 0.0 : cpuMs[cpuMs.size() * 95 / 100];
  // Share of the steps in which the shared streaming work ran out before every stream was done.
  state.counters["frame_cut_steps"] = steps > 0 ? server.mFrameBudget.GetCutSteps() / double(steps) : 0.0;
  state.counters["bad_records"] = static_cast<double>(bad);
}

// The default "User Map Bandwidth" of the shipped settings: the budget is the limit.
void BM_OneClientAtTheBudget(benchmark::State& state)
{
  Stream(state, 1, 100000.0f);
}
// A budget far above what the core sends: what the streaming itself delivers.
void BM_OneClientUnlimited(benchmark::State& state)
{
  Stream(state, 1, 50.0e6f);
}
void BM_SixteenClientsAtTheBudget(benchmark::State& state)
{
  Stream(state, 16, 100000.0f);
}
BENCHMARK(BM_OneClientAtTheBudget)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_OneClientUnlimited)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SixteenClientsAtTheBudget)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
