#pragma once
// A player whose user is in the game on a loopback connection, with every message the server
// sends it captured as it is sent (the connection's send hook), so tests read them at once.

#include "Server/Players/Player.h"
#include "Server/Users/UserManager.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Network/NetConnection.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"
#include "Support/UdpLoopback.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The raw client side of the connection; it only has to exist.
struct PlayerTestClient
{
  Network mNetwork;
  NetConnection* mConnection = nullptr;

  PlayerTestClient() { EXPECT_EQ(mNetwork.Init(SocketDescriptor{0, "127.0.0.2"}), 0); }
  void Adopt(NetConnection* connection)
  {
    mConnection = connection;
    connection->mReceive = Callback<int(PacketData&)>::Bind<&PlayerTestClient::OnReceive>(this);
  }
  int OnReceive(PacketData&) { return 0; }
  void OnFailed() {}
};

// One sent message: its bytes, read from byte 2 (after id and sub-type) on.
struct SentMessage
{
  std::vector<uint8_t> mBytes;

  uint8_t Id() const { return mBytes[0]; }
  uint8_t Sub() const { return mBytes.size() > 1 ? mBytes[1] : 0; }
  PacketData Reader() const
  {
    PacketData reader(mBytes.data(), static_cast<uint32_t>(mBytes.size()));
    reader.GetByte();
    reader.GetByte();
    return reader;
  }
};

class PlayerFixture : public testing::Test
{
protected:
  // A console message: id, int32 channel, then the text.
  static constexpr size_t kConsoleText = 5;

  void SetUp() override
  {
    GameRules::Instance() = GameRules();
    // The log's folder holds the settings too: a second temporary folder of the same test would
    // be the same folder.
    const TempFolder& folder = mLog.Folder();
    folder.Write("Server.cfg", "Port=0\nServer Binding Address=127.0.0.1\nUser Map Bandwidth=1000\n");
    ASSERT_TRUE(mSettings.LoadSettings(folder.File("Server.cfg")));
    mUsers = std::make_unique<UserManager>(mSettings, folder.File("data/private/"), true);
    gUsers = mUsers.get();
    ASSERT_EQ(mUsers->Init(), 0);
    mMaterials = std::make_unique<MaterialManager>();
    gMaterials = mMaterials.get();
    uint16_t port = mUsers->GetNetwork().GetPeer()->GetBoundPort();
    mClient.mNetwork.ConnectTo("127.0.0.1", port, Callback<void(NetConnection*)>::Bind<&PlayerTestClient::Adopt>(&mClient),
                               Callback<void()>::Bind<&PlayerTestClient::OnFailed>(&mClient));
    ASSERT_TRUE(PumpUntil(
        [&] {
          mUsers->Calc(0.0f);
          mClient.mNetwork.Calc();
        },
        [&] { return mClient.mConnection != nullptr && !mUsers->GetConnectedUsers().empty(); }));
    mUser = mUsers->GetConnectedUsers().back().get();
    mUser->mLoggedIn = true;
    mUser->mAccountId = 7;
    mUser->mName = "user7";
    mUsers->LoginAccepted(mUser);
    mUsers->GameStarted(mUser);
    mUser->mConnection->mSendHook = Callback<void(const PacketData&, int, int)>(this, &Capture);
    mPlayer = &mUsers->AddPlayer(std::make_unique<Player>(7, 0));
    mUser->AttachPlayer(*mPlayer);
  }

  void TearDown() override
  {
    mUsers.reset();
    gUsers = nullptr;
    mMaterials.reset();
    gMaterials = nullptr;
  }

  static void Capture(void* context, const PacketData& message, int, int)
  {
    static_cast<PlayerFixture*>(context)->mSent.push_back(
        SentMessage{std::vector<uint8_t>(message.mData.begin(), message.mData.end())});
  }

  // The messages sent with that id (and sub-type, when given), in order.
  std::vector<SentMessage> Sent(uint8_t id, int sub = -1) const
  {
    std::vector<SentMessage> found;
    for (const SentMessage& message : mSent)
      if (message.Id() == id && (sub < 0 || message.Sub() == sub))
        found.push_back(message);
    return found;
  }
  // The console texts sent, in order.
  std::vector<std::string> Texts() const
  {
    std::vector<std::string> texts;
    for (const SentMessage& message : Sent(4))
      texts.push_back(std::string(reinterpret_cast<const char*>(message.mBytes.data() + kConsoleText)));
    return texts;
  }

  LogCapture mLog;
  SettingsFile mSettings;
  PlayerTestClient mClient;
  std::unique_ptr<UserManager> mUsers;
  std::unique_ptr<MaterialManager> mMaterials;
  User* mUser = nullptr;
  Player* mPlayer = nullptr;
  std::vector<SentMessage> mSent;
};
