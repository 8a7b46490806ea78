// Load of the user manager: 64 raw clients connect over loopback, enter the game, and for a
// bounded time (30 s, or VOSTREL_BENCH_SECONDS) the server runs 10 ms frames in which each user's
// position goes to the 63 others ten times a second and the game clock four times a second.
// Reports the 95th percentile of the server's own work per frame against the frame budget.
//
// Chat burst: one of 64 players in game sends 20,000 chat lines at once while the server runs
// 10 ms frames, until its connection is closed and every relayed line is sent (a second at the
// least, so that the players receive them). Reports the
// longest frame of the server's own work (target: within the frame budget) and the bytes the
// players received.
//
// The clients share the thread but their work is not counted.

#include "BenchUsers.h"
#include "Server/Engine/GameClock.h"
#include "Server/Users/UserManager.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Protocol/ClientMessages.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kClients = 64;
constexpr double kFrameBudgetMs = 10.0;
constexpr float kStep = 0.01f;

// The receive callback holds a bare pointer to its Client, so a Client must stay at one address
// once Adopt has run.
struct Client
{
  Network mNetwork;
  NetConnection* mConnection = nullptr;
  uint64_t mReceived = 0;

  explicit Client(int index)
  {
    mNetwork.Init(SocketDescriptor{0, "127.0." + std::to_string(1 + index / 250) + "." + std::to_string(2 + index % 250)});
  }
  void Adopt(NetConnection* connection)
  {
    mConnection = connection;
    connection->mReceive = Callback<int(PacketData&)>::Bind<&Client::OnReceive>(this);
  }
  // Counts messages, not bytes, and leaves their content unread.
  int OnReceive(PacketData&)
  {
    ++mReceived;
    return 0;
  }
};

// Text that is no number makes atof return 0, which falls back to 30 just as a negative value
// does. Larger values are cut to 300, so "1000" runs for five minutes.
double Seconds()
{
  const char* text = std::getenv("VOSTREL_BENCH_SECONDS");
  double seconds = text != nullptr ? std::atof(text) : 30.0;
  return seconds > 0.0 ? std::min(seconds, 300.0) : 30.0;
}

void BM_SixtyFourUsersOverLoopback(benchmark::State& state)
{
  // The process id keeps the folders of two runs at the same time apart.
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("UserManagerBench." + std::to_string(::getpid()));
  SettingsFile settings;
  // Port 0 lets the system choose a free port, which is read back from the peer once Init has
  // succeeded.
  settings.SetInt("Port", 0);
  settings.SetString("Server Binding Address", "127.0.0.1");
  settings.SetInt("Max Users", kClients);
  settings.SetFloat("User Map Bandwidth", 100000.0f);
  settings.SetFloat("Login Time Limit", 60.0f);
  UserManager users(settings, (folder / "private").string() + "/", false);
  if (users.Init() < 0)
  {
    state.SkipWithError("the user manager could not listen");
    return;
  }
  uint16_t port = users.GetNetwork().GetPeer()->GetBoundPort();

  // Held by pointer because a growing vector would move the clients and break the callbacks bound
  // to them.
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < kClients; ++i)
  {
    clients.push_back(std::make_unique<Client>(i));
    clients.back()->mNetwork.ConnectTo("127.0.0.1", port,
                                       Callback<void(NetConnection*)>::Bind<&Client::Adopt>(clients.back().get()),
                                       Callback<void()>());
  }
  auto pollClients = [&] {
    for (const std::unique_ptr<Client>& client : clients)
      client->mNetwork.Calc();
  };
  // Server and clients share this thread, so both have to be polled in turn for a connection to
  // complete. The deadline ends the wait if some never do.
  Clock::time_point connectEnd = Clock::now() + std::chrono::seconds(10);
  while (users.GetConnectedUsers().size() < kClients && Clock::now() < connectEnd)
  {
    users.Calc(kStep);
    pollClients();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (users.GetConnectedUsers().size() < kClients)
  {
    state.SkipWithError("not every client connected");
    return;
  }
  // The raw clients send no login, so the login is marked as done by hand. The loop takes the
  // front user each time and ends only because these calls move the user out of the connected
  // list. The accounts become 1 to 64, which the position schedule below relies on.
  int32_t account = 1;
  while (!users.GetConnectedUsers().empty())
  {
    User* user = users.GetConnectedUsers().front().get();
    user->mLoggedIn = true;
    user->mAccountId = account++;
    users.LoginAccepted(user);
    users.GameStarted(user);
  }

  std::vector<double> workMs;
  for (auto _ : state)
  {
    // The time limit sits inside the single benchmark iteration, so the frame loop, not the
    // library, decides how long the run lasts.
    Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Seconds()));
    uint64_t frame = 0;
    while (Clock::now() < end)
    {
      Clock::time_point start = Clock::now();
      AdvanceGameClock(kStep);
      users.Calc(kStep);
      // Each user sends on one frame in ten, chosen by the last digit of the account: account 7 on
      // frames 7, 17, 27 and so on. That spreads the 64 users to six or seven broadcasts a frame
      // instead of 64 at once.
      for (const std::unique_ptr<User>& user : users.GetInGameUsers())
        if (user->mAccountId % 10 == static_cast<int32_t>(frame % 10))
          user->BroadcastPosition(UserMessages::Motion{Fpt3(1, 2, 3), Fpt3(0, 0, 0), 0.0f, 0.0f}, true, true, true);
      // Taken before the clients are polled, which keeps their cost out of the figure.
      double work = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      workMs.push_back(work);
      pollClients();
      ++frame;
      // The sleep allows for the clients' time too: 3 ms of work and 2 ms of polling leave 5 ms. A
      // frame past the budget is followed at once by the next, with no attempt to catch up.
      double spent = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (spent < kFrameBudgetMs)
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(kFrameBudgetMs - spent));
    }
  }

  std::vector<double> sorted = workMs;
  std::sort(sorted.begin(), sorted.end());
  uint64_t received = 0;
  for (const std::unique_ptr<Client>& client : clients)
    received += client->mReceived;
  // Read after the run, so a figure below 64 shows that users were lost on the way.
  state.counters["users"] = static_cast<double>(users.GetUserCount());
  state.counters["frames"] = static_cast<double>(sorted.size());
  // Multiplying before dividing keeps the index whole and below the size: 3000 frames give index
  // 2850, and a single frame gives index 0.
  state.counters["p95_work_ms"] = sorted.empty() ? 0.0 : sorted[sorted.size() * 95 / 100];
  state.counters["max_work_ms"] = sorted.empty() ? 0.0 : sorted.back();
  state.counters["over_budget_frames"] =
      static_cast<double>(std::count_if(sorted.begin(), sorted.end(), [](double ms) { return ms > kFrameBudgetMs; }));
  state.counters["client_messages"] = static_cast<double>(received);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
// One iteration is the whole timed run. Wall time is used because the sleeps between frames take
// no processor time.
BENCHMARK(BM_SixtyFourUsersOverLoopback)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Sums running totals, so a caller wanting one phase subtracts an earlier reading.
uint64_t ReceivedBytes(BenchUsers& players)
{
  uint64_t received = 0;
  for (int i = 0; i < kClients; ++i)
    received += players.GetClient(i).mReceived;
  return received;
}

void BM_ChatBurstAmongSixtyFourPlayers(benchmark::State& state)
{
  constexpr int kLines = 20000;
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("UserManagerBench." + std::to_string(::getpid()));
  std::vector<double> workMs;
  uint64_t received = 0;
  size_t playersLeft = 0;
  {
    // The inner block destroys the players and their server before the folder they use is removed;
    // the results are declared outside it to outlive them.
    BenchUsers players(folder / "private", kClients);
    if (!players.EnterGame([] { return Fpt3(0, 0, 0); }))
    {
      state.SkipWithError("the user manager could not listen, or not every client connected");
      return;
    }
    UserManager& users = players.Users();
    // Leaves the traffic of entering the game out of the received bytes.
    uint64_t before = ReceivedBytes(players);
    for (auto _ : state)
    {
      // The whole burst is handed to the first client's connection before the server runs another
      // frame.
      for (int i = 0; i < kLines; ++i)
        Encode(ChatPacket{"burst " + std::to_string(i)}).Send(players.GetClient(0).mConnection);
      Clock::time_point end = Clock::now() + std::chrono::seconds(60);
      // Goes on while all 64 players remain, relayed chat is still queued, or fewer than 100
      // frames (about one second) have run. If no player is ever dropped, the 60-second deadline
      // ends it.
      while (Clock::now() < end &&
             (users.GetUserCount() == kClients || users.GetQueuedChatCount() > 0 || workMs.size() < 100))
      {
        Clock::time_point start = Clock::now();
        AdvanceGameClock(kStep);
        users.Calc(kStep);
        workMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        players.PollClients();
        double spent = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (spent < kFrameBudgetMs)
          std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(kFrameBudgetMs - spent));
      }
    }
    received = ReceivedBytes(players) - before;
    // This is 63 when only one player's connection was closed.
    playersLeft = users.GetUserCount();
  }
  state.counters["frames"] = static_cast<double>(workMs.size());
  state.counters["max_work_ms"] = workMs.empty() ? 0.0 : *std::max_element(workMs.begin(), workMs.end());
  state.counters["over_budget_frames"] =
      static_cast<double>(std::count_if(workMs.begin(), workMs.end(), [](double ms) { return ms > kFrameBudgetMs; }));
  state.counters["players_left"] = static_cast<double>(playersLeft);
  state.counters["received_bytes"] = static_cast<double>(received);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_ChatBurstAmongSixtyFourPlayers)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
