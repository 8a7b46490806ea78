// Logins under load, with headless clients over loopback.
//
// Flood: the login latency of one client (connect, login message, verdict) at a single-player
// user manager, first with nothing else going on, then while 16 loopback addresses send 1,000
// connection requests a second (64 send 500; 5,000 send 1,000, each address once in five seconds,
// more than there are half-open places). Reported: the median latency of each and their
// ratio (target: at most 2).
//
// Burst: 64, then 256 players join a multiplayer user manager at once, each login verified by an
// announce service, the service and the server each on a thread of its own running 10 ms frames
// as the programs do. Reported: the time from the first join to the last verdict (target for 64:
// within a second), the verdicts and acceptances (target: every player accepted), and whether the
// server is still listed after it. The service checks each login's token (passhash9) on its one
// thread, which bounds how fast a burst goes.

#include "AnnounceService/Core/AccountStore.h"
#include "AnnounceService/Core/AnnounceServer.h"
#include "Server/Announce/Announce.h"
#include "Server/Users/UserManager.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/SettingsFile.h"
#include "tests/Support/ConnectionFlood.h"
#include "tests/Support/HeadlessClient.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr float kStep = 0.01f;

double Milliseconds(Clock::duration duration)
{
  return std::chrono::duration<double, std::milli>(duration).count();
}

double Median(std::vector<double> values)
{
  if (values.empty())
    return 0.0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::filesystem::path BenchFolder(const std::string& name)
{
  std::filesystem::path folder = std::filesystem::temp_directory_path() / (name + "." + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  return folder;
}

// A user manager's settings: on 127.0.0.1, any free port.
SettingsFile UserSettings(int maxUsers)
{
  SettingsFile settings;
  settings.SetInt("Port", 0);
  settings.SetString("Server Binding Address", "127.0.0.1");
  settings.SetInt("Max Users", maxUsers);
  settings.SetFloat("User Map Bandwidth", 100000.0f);
  settings.SetFloat("Login Time Limit", 60.0f);
  return settings;
}

// Runs a program's frame on a thread of its own every 10 ms until the end of the object.
class FrameThread
{
public:
  explicit FrameThread(std::function<void()> frame)
      : mThread([this, frame = std::move(frame)] {
        while (mRunning)
        {
          Clock::time_point start = Clock::now();
          frame();
          std::this_thread::sleep_until(start + std::chrono::milliseconds(10));
        }
      })
  {
  }
  ~FrameThread()
  {
    mRunning = false;
    mThread.join();
  }

private:
  std::atomic<bool> mRunning = true;
  std::thread mThread;
};

// One single-player login after another from 127.0.0.1, each 120 ms after the last (the
// per-address limit); the latency of each, or none when it got no acceptance within 5 s.
std::vector<double> LoginLatencies(UserManager& users, uint16_t port, int logins, int& failed)
{
  std::vector<double> latencies;
  for (int i = 0; i < logins; ++i)
  {
    HeadlessClient client("127.0.0.1");
    Clock::time_point start = Clock::now();
    client.Join(port, {});
    client.WaitForVerdict(5000, [&] { users.Calc(kStep); });
    if (client.GetVerdict() == HeadlessClient::Verdict::eAccepted)
      latencies.push_back(Milliseconds(Clock::now() - start));
    else
      ++failed;
    client.Disconnect();
    PumpUntil([&] { users.Calc(kStep); client.Calc(); }, [] { return false; }, 120);
  }
  return latencies;
}

void BM_LoginLatencyDuringAFlood(benchmark::State& state)
{
  std::filesystem::path folder = BenchFolder("LoginBench");
  SettingsFile settings = UserSettings(8);
  GameRules::Instance().mSinglePlayer = true;
  UserManager users(settings, (folder / "private").string() + "/", true);
  if (users.Init() < 0)
  {
    state.SkipWithError("the user manager could not listen");
    return;
  }
  users.SetSinglePlayerClient(static_cast<int>(::getpid()));
  uint16_t port = users.GetNetwork().GetPeer()->GetBoundPort();
  constexpr int kLogins = 15;
  int failed = 0;
  double quiet = 0.0;
  double flooded = 0.0;
  for (auto _ : state)
  {
    quiet = Median(LoginLatencies(users, port, kLogins, failed));
    ConnectionFlood flood(port, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    flood.Start();
    PumpUntil([&] { users.Calc(kStep); }, [] { return false; }, 1000);
    flooded = Median(LoginLatencies(users, port, kLogins, failed));
    flood.Stop();
  }
  state.counters["quiet_ms"] = quiet;
  state.counters["flooded_ms"] = flooded;
  state.counters["ratio"] = quiet > 0.0 ? flooded / quiet : 0.0;
  state.counters["failed_logins"] = failed;
  GameRules::Instance().mSinglePlayer = false;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
// The floods of the tests: one that the per-address limits hold, one that stays below the
// per-address frequency limit, which only the half-open limits hold, and one from more addresses
// than there are half-open places, which the oldest of them give up to newer requests.
BENCHMARK(BM_LoginLatencyDuringAFlood)
    ->ArgNames({"addresses", "per_second"})
    ->Args({16, 1000})
    ->Args({64, 500})
    ->Args({5000, 1000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The service, the server and the clients of one burst; everything has stopped when it returns.
void RunLoginBurst(benchmark::State& state, const std::filesystem::path& folder)
{
  const int players = static_cast<int>(state.range(0));
  AccountStore accounts;
  PeerKeyPair serviceKeys;
  if (accounts.Open((folder / "accounts.db").string()) < 0 || serviceKeys.Generate() < 0)
  {
    state.SkipWithError("no account store or keys");
    return;
  }
  // The players, and two more that ask the service for the list before and after.
  std::vector<Account> made(players + 2);
  for (int i = 0; i < players + 2; ++i)
  {
    std::string name = "Player" + std::to_string(i);
    accounts.Create(name, AnnounceProtocol::PasswordHash(name, "password"), made[i]);
  }
  AnnounceServer service(accounts);
  if (service.Start(SocketDescriptor{0, "127.0.0.1"}, serviceKeys, unsigned(players) + 16) < 0)
  {
    state.SkipWithError("the service could not listen");
    return;
  }
  uint16_t servicePort = service.GetNetwork().GetPeer()->GetBoundPort();

  SettingsFile settings = UserSettings(players);
  UserManager users(settings, (folder / "private").string() + "/", false);
  if (users.Init() < 0)
  {
    state.SkipWithError("the user manager could not listen");
    return;
  }
  uint16_t gamePort = users.GetNetwork().GetPeer()->GetBoundPort();
  AnnounceSettings announce;
  announce.mServiceAddress = "127.0.0.1";
  announce.mServicePort = servicePort;
  announce.mServiceKey = serviceKeys.GetPublicKey();
  announce.mName = "Burst";
  announce.mPort = gamePort;
  announce.mMaxUsers = players;
  announce.mServerKey = users.GetPublicKey();
  Announce client(users.GetNetwork(), users, announce, false);
  users.SetAnnounce(&client);
  client.Connect();

  FrameThread serviceThread([&] { service.Calc(); });
  FrameThread serverThread([&] {
    users.Calc(kStep);
    client.Calc(kStep);
  });

  // A player that logs in to the service learns the server's number once it is listed.
  auto listed = [&](int index) {
    HeadlessClient probe(HeadlessClient::LoopbackAddress(index));
    probe.LogInToService("127.0.0.1", servicePort, serviceKeys.GetPublicKey(), "Player" + std::to_string(index),
                         "password", false);
    const AnnounceProtocol::ServerListEntry* server = probe.Service().FindServer(gamePort);
    return server != nullptr ? server->mServerNumber : 0;
  };
  int32_t serverNumber = 0;
  for (int attempt = 0; attempt < 50 && serverNumber == 0; ++attempt)
  {
    // One connection per address in 100 ms: the next look waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    serverNumber = listed(players);
  }

  std::vector<std::unique_ptr<HeadlessClient>> clients;
  for (int i = 0; i < players; ++i)
    clients.push_back(std::make_unique<HeadlessClient>(HeadlessClient::LoopbackAddress(i)));
  double burstMs = 0.0;
  int verdicts = 0;
  int accepted = 0;
  for (auto _ : state)
  {
    Clock::time_point start = Clock::now();
    for (int i = 0; i < players; ++i)
      clients[i]->Join(gamePort, {.mName = made[i].mName,
                                  .mAccountId = made[i].mId,
                                  .mToken = HeadlessClient::Token(made[i].mId, made[i].mNumber, serverNumber)});
    auto answered = [&] {
      return std::all_of(clients.begin(), clients.end(), [](const auto& each) {
        return each->GetVerdict() != HeadlessClient::Verdict::eWaiting;
      });
    };
    PumpUntil([&] { for (const auto& each : clients) each->Calc(); }, answered, 30000);
    burstMs = Milliseconds(Clock::now() - start);
  }
  for (const auto& each : clients)
  {
    verdicts += each->GetVerdict() != HeadlessClient::Verdict::eWaiting;
    accepted += each->GetVerdict() == HeadlessClient::Verdict::eAccepted;
  }
  state.counters["players"] = players;
  state.counters["burst_ms"] = burstMs;
  state.counters["verdicts"] = verdicts;
  state.counters["accepted"] = accepted;
  state.counters["still_listed"] = listed(players + 1) == serverNumber ? 1 : 0;
}

void BM_LoginBurst(benchmark::State& state)
{
  std::filesystem::path folder = BenchFolder("LoginBurstBench");
  RunLoginBurst(state, folder);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_LoginBurst)->Arg(64)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
