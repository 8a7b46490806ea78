// Open interaction windows on the server against their target: 64 users, each with a container
// window of 200 items open, refreshed every 0.2 s (the timers spread over the steps as users
// opened them at different times): on average under 1 ms of the engine thread per 10 ms step,
// the contents messages built and handed to the connections. Times are the thread's processor
// time (the machine is shared); each user has a client of its own on loopback.

#include "BenchClock.h"
#include "Server/Objects/ContainerObject.h"
#include "Server/Objects/ObjectManager.h"
#include "Server/Players/Player.h"
#include "Server/Users/UserManager.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Network/Network.h"
#include "Shared/World/ObjectData.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

namespace
{
constexpr int kUsers = 64;
constexpr int kItems = 200;
constexpr float kStep = 0.01f;
constexpr int kStepsPerRefresh = 20;

// A user manager on loopback with kUsers clients, each user in game with a player at the
// origin and a chest of kItems buildings open in front of it.
class WindowWorld
{
public:
  WindowWorld()
  {
    mFolder = std::filesystem::temp_directory_path() / ("InteractBench." + std::to_string(::getpid()));
    mObjects = std::make_unique<ObjectManager>();
    gObjects = mObjects.get();
    auto* chest = new ObjectData();
    chest->mName = chest->mEditorName = "chest";
    chest->mObjectClass = ObjectClass::eContainer;
    mObjects->AddObjectData(chest);
  }
  ~WindowWorld()
  {
    gUsers = nullptr;
    mUsers.reset();
    mClients.clear();
    gObjects = nullptr;
    mObjects.reset();
    std::error_code ignored;
    std::filesystem::remove_all(mFolder, ignored);
  }

  bool Start()
  {
    mSettings.SetInt("Port", 0);
    mSettings.SetString("Server Binding Address", "127.0.0.1");
    mSettings.SetInt("Max Users", kUsers);
    mUsers = std::make_unique<UserManager>(mSettings, (mFolder / "private").string() + "/", false);
    gUsers = mUsers.get();
    if (mUsers->Init() < 0)
      return false;
    uint16_t port = mUsers->GetNetwork().GetPeer()->GetBoundPort();
    for (int i = 0; i < kUsers; ++i)
    {
      auto& client = mClients.emplace_back(std::make_unique<Network>());
      client->Init(SocketDescriptor{0, "127.0.1." + std::to_string(i + 2)});
      client->ConnectTo("127.0.0.1", port, Callback<void(NetConnection*)>(), Callback<void()>());
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (mUsers->GetConnectedUsers().size() < size_t(kUsers) && std::chrono::steady_clock::now() < end)
      Pump();
    if (mUsers->GetConnectedUsers().size() < size_t(kUsers))
      return false;
    for (int i = 0; i < kUsers; ++i)
      EnterWithWindow(i);
    return true;
  }

  // One engine step of the open windows; the clients take what came outside the timing.
  double Step()
  {
    double start = ThreadMs();
    for (const std::unique_ptr<User>& user : mUsers->GetInGameUsers())
      user->CalcInteraction(kStep);
    mUsers->GetNetwork().Calc();
    double spent = ThreadMs() - start;
    for (const std::unique_ptr<Network>& client : mClients)
      client->Calc();
    return spent;
  }

private:
  void Pump()
  {
    mUsers->Calc(kStep);
    for (const std::unique_ptr<Network>& client : mClients)
      client->Calc();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  void EnterWithWindow(int index)
  {
    User* user = mUsers->GetConnectedUsers().front().get();
    user->mLoggedIn = true;
    user->mAccountId = index + 1;
    mUsers->LoginAccepted(user);
    mUsers->GameStarted(user);
    Player& player = mUsers->AddPlayer(std::make_unique<Player>(index + 1, 0));
    player.SetPosition(Fpt3(float(index), 0, 1));
    user->AttachPlayer(player);
    auto* chest = static_cast<ContainerObject*>(mObjects->CreateObject(0));
    chest->mModelView.mPos = Fpt3(float(index), 2, 1);
    mObjects->NewObject(chest);
    for (int item = 0; item < kItems; ++item)
      chest->mContents.AddWorldObjectDetailed(0, 1.0f, 100.0f);
    user->OpenObjectWindow(*chest);
    // Users opened their windows at different times.
    user->mInteractionTimer = float(index % kStepsPerRefresh) * kStep;
  }

  std::filesystem::path mFolder;
  SettingsFile mSettings;
  std::unique_ptr<ObjectManager> mObjects;
  std::unique_ptr<UserManager> mUsers;
  std::vector<std::unique_ptr<Network>> mClients;
};

void BM_SixtyFourOpenContainerWindows(benchmark::State& state)
{
  WindowWorld world;
  if (!world.Start())
  {
    state.SkipWithError("the users could not connect");
    return;
  }
  double total = 0.0;
  int64_t steps = 0;
  for (auto _ : state)
  {
    double spent = world.Step();
    total += spent;
    ++steps;
    state.SetIterationTime(spent / 1e3);
  }
  state.counters["mean_ms_per_step"] = steps > 0 ? total / double(steps) : 0.0;
  state.counters["target_ms"] = 1.0;
}
BENCHMARK(BM_SixtyFourOpenContainerWindows)->Iterations(400)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
