#pragma once
// Players in game for the server benchmarks: a user manager listening on loopback, raw clients
// (each on an address of its own) that count the bytes they receive, and every connected user
// moved into the game with a player. Installs gUsers while it lives.

#include "Platform/Peer/Peer.h"
#include "Server/Players/Player.h"
#include "Server/Users/User.h"
#include "Server/Users/UserManager.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Network/Network.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class BenchUsers
{
public:
  struct Client
  {
    Network mNetwork;
    NetConnection* mConnection = nullptr;
    uint64_t mReceived = 0;

    explicit Client(int index) { mNetwork.Init(SocketDescriptor{0, "127.0.3." + std::to_string(2 + index)}); }
    void Adopt(NetConnection* connection)
    {
      mConnection = connection;
      connection->mReceive = Callback<int(PacketData&)>::Bind<&Client::OnReceive>(this);
    }
    int OnReceive(PacketData& message)
    {
      mReceived += message.Size();
      return 0;
    }
  };

  // The user manager keeps its private files below the folder.
  BenchUsers(const std::filesystem::path& folder, int count) : mCount(count)
  {
    mSettings.SetInt("Port", 0);
    mSettings.SetString("Server Binding Address", "127.0.0.1");
    mSettings.SetInt("Max Users", count);
    mUsers = std::make_unique<UserManager>(mSettings, folder.string() + "/", false);
  }
  ~BenchUsers() { gUsers = nullptr; }
  BenchUsers(const BenchUsers&) = delete;
  BenchUsers& operator=(const BenchUsers&) = delete;

  // Listens, connects every client and moves each user into the game with a player at the place
  // `place` gives. False when the manager could not listen or a client did not connect in 10 s.
  bool EnterGame(const std::function<Fpt3()>& place)
  {
    if (mUsers->Init() < 0)
      return false;
    gUsers = mUsers.get();
    uint16_t port = mUsers->GetNetwork().GetPeer()->GetBoundPort();
    for (int i = 0; i < mCount; ++i)
    {
      mClients.push_back(std::make_unique<Client>(i));
      mClients.back()->mNetwork.ConnectTo("127.0.0.1", port,
                                          Callback<void(NetConnection*)>::Bind<&Client::Adopt>(mClients.back().get()),
                                          Callback<void()>());
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (mUsers->GetConnectedUsers().size() < size_t(mCount) && std::chrono::steady_clock::now() < end)
    {
      mUsers->Calc(0.01f);
      PollClients();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (mUsers->GetConnectedUsers().size() < size_t(mCount))
      return false;
    int32_t account = 1;
    while (!mUsers->GetConnectedUsers().empty())
    {
      User* user = mUsers->GetConnectedUsers().front().get();
      user->mLoggedIn = true;
      user->mAccountId = account;
      mUsers->LoginAccepted(user);
      mUsers->GameStarted(user);
      Player& player = mUsers->AddPlayer(std::make_unique<Player>(account++, 0));
      player.SetPosition(place());
      user->AttachPlayer(player);
    }
    return true;
  }
  void PollClients()
  {
    for (const std::unique_ptr<Client>& client : mClients)
      client->mNetwork.Calc();
  }
  UserManager& Users() { return *mUsers; }
  Client& GetClient(int index) { return *mClients[size_t(index)]; }

private:
  int mCount;
  SettingsFile mSettings;
  std::unique_ptr<UserManager> mUsers;
  std::vector<std::unique_ptr<Client>> mClients;
};
