#pragma once
// The user tests' server and raw game clients: a user manager on loopback, and clients with a
// network each on a loopback address of its own that keep every message they receive.

#include "Server/Users/UserManager.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Network/Network.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"
#include "Support/UdpLoopback.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A raw client: one peer of its own on a loopback address of its own, so the server's limit of
// one connection per address per 100 ms does not slow the tests down.
struct Client
{
  Network mNetwork;
  NetConnection* mConnection = nullptr;
  std::vector<std::vector<uint8_t>> mMessages;
  int mFailed = 0;
  int mDisconnects = 0;

  explicit Client(int host)
  {
    EXPECT_EQ(mNetwork.Init(SocketDescriptor{0, "127.0.0." + std::to_string(host)}), 0);
    mNetwork.SetConnectionAttemptTiming(3, 100);
  }
  void Connect(uint16_t port, const std::string& host = "127.0.0.1")
  {
    mNetwork.ConnectTo(host, port, Callback<void(NetConnection*)>::Bind<&Client::Adopt>(this),
                       Callback<void()>::Bind<&Client::OnFailed>(this));
  }
  void Adopt(NetConnection* connection)
  {
    mConnection = connection;
    connection->mReceive = Callback<int(PacketData&)>::Bind<&Client::OnReceive>(this);
    connection->mDisconnect = Callback<void(int)>::Bind<&Client::OnDisconnect>(this);
  }
  int OnReceive(PacketData& message)
  {
    mMessages.emplace_back(message.mData.begin(), message.mData.end());
    return 0;
  }
  void OnDisconnect(int) { ++mDisconnects; mConnection = nullptr; }
  void OnFailed() { ++mFailed; }
  void Send(const std::vector<uint8_t>& bytes)
  {
    PacketData message(bytes.data(), static_cast<uint32_t>(bytes.size()));
    message.Send(mConnection);
  }
  // Messages received with this id (and sub-type, when given).
  size_t Count(uint8_t id, int sub = -1) const
  {
    size_t count = 0;
    for (const std::vector<uint8_t>& message : mMessages)
      count += message[0] == id && (sub < 0 || (message.size() > 1 && message[1] == sub));
    return count;
  }
};

// A user manager listening on 127.0.0.1 and its clients.
class UserServerTest : public testing::Test
{
protected:
  void Start(const std::string& settings, bool singlePlayer = false)
  {
    mFolder.Write("Server.cfg", "Port=0\nServer Binding Address=127.0.0.1\nUser Map Bandwidth=1000\n" + settings);
    ASSERT_TRUE(mSettings.LoadSettings(mFolder.File("Server.cfg")));
    mUsers = std::make_unique<UserManager>(mSettings, mFolder.File("data/private/"), singlePlayer);
    ASSERT_EQ(mUsers->Init(), 0);
  }
  uint16_t Port() const { return mUsers->GetNetwork().GetPeer()->GetBoundPort(); }
  // A client on 127.0.0.<host>; by default each client has an address of its own.
  Client& AddClient(int host = 0)
  {
    mClients.push_back(std::make_unique<Client>(host > 0 ? host : static_cast<int>(mClients.size()) + 2));
    return *mClients.back();
  }
  void Poll(float step = 0.01f)
  {
    mUsers->Calc(step);
    for (const std::unique_ptr<Client>& client : mClients)
      client->mNetwork.Calc();
  }
  bool PollUntil(const std::function<bool()>& done, float step = 0.01f)
  {
    return PumpUntil([&] { Poll(step); }, done);
  }
  // Connects a client and waits until the server holds its user.
  Client& Connected(int host = 0)
  {
    Client& client = AddClient(host);
    size_t before = mUsers->GetConnectedUsers().size();
    client.Connect(Port());
    EXPECT_TRUE(PollUntil([&] { return client.mConnection && mUsers->GetConnectedUsers().size() == before + 1; }));
    return client;
  }
  // Moves the newest connected user into the game, as a finished login does.
  User* InGame(int32_t accountId)
  {
    User* user = mUsers->GetConnectedUsers().back().get();
    user->mLoggedIn = true;
    user->mAccountId = accountId;
    user->mName = "user" + std::to_string(accountId);
    mUsers->LoginAccepted(user);
    mUsers->GameStarted(user);
    return user;
  }

  // The log lands in the same temporary folder, so the folder comes first.
  TempFolder mFolder;
  LogCapture mLog;
  SettingsFile mSettings;
  std::unique_ptr<UserManager> mUsers;
  std::vector<std::unique_ptr<Client>> mClients;
};
