#pragma once
// The user tests' server and its clients: a user manager on loopback, and headless clients on
// loopback addresses of their own that keep every message they receive.

#include "Server/Users/UserManager.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Support/HeadlessClient.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"
#include "Support/UdpLoopback.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
  HeadlessClient& AddClient(int host = 0)
  {
    mClients.push_back(std::make_unique<HeadlessClient>(host > 0 ? host : static_cast<int>(mClients.size()) + 2));
    EXPECT_TRUE(mClients.back()->IsStarted());
    // Attempts the tests expect to fail give up soon.
    mClients.back()->GetNetwork().SetConnectionAttemptTiming(3, 100);
    return *mClients.back();
  }
  void Poll(float step = 0.01f)
  {
    mUsers->Calc(step);
    for (const std::unique_ptr<HeadlessClient>& client : mClients)
      client->Calc();
  }
  bool PollUntil(const std::function<bool()>& done, float step = 0.01f)
  {
    return PumpUntil([&] { Poll(step); }, done);
  }
  // Connects a client and waits until the server holds its user.
  HeadlessClient& Connected(int host = 0)
  {
    HeadlessClient& client = AddClient(host);
    size_t before = mUsers->GetConnectedUsers().size();
    client.Connect(Port());
    EXPECT_TRUE(PollUntil([&] { return client.IsConnected() && mUsers->GetConnectedUsers().size() == before + 1; }));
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
  std::vector<std::unique_ptr<HeadlessClient>> mClients;
};
