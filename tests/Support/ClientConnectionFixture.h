#pragma once
// The connection's surroundings for its tests: the client's settings, console, front end (with
// the interface toolkit it needs), world map, file transfers and content managers as start-up
// makes them, and a stand-in game server on loopback that keeps every message the client sends
// and can send any bytes back.

#include "Client/Connection/Connection.h"
#include "Support/TestConsole.h"
#include "Client/FrontEnd/Login.h"
#include "Client/State/ClientState.h"
#include "Client/World/WorldMap.h"
#include "Shared/Content/ArmorManager.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/FileSystem/FileTransferManager.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Network/Network.h"
#include "Shared/Protocol/ClientMessageTable.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Script/ModManager.h"
#include "Support/HeadlessInterface.h"
#include "Support/LogCapture.h"
#include "Support/UdpLoopback.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// A game server of the test: accepts the client, keeps what it sends, sends what the test says.
class TestGameServer
{
public:
  TestGameServer()
  {
    EXPECT_EQ(mNetwork.Init(SocketDescriptor{0, "127.0.0.1"}), 0);
    mNetwork.mListener = Callback<void(NetConnection*)>::Bind<&TestGameServer::Accept>(this);
  }

  uint16_t Port() const { return mNetwork.GetPeer()->GetBoundPort(); }
  void Calc() { mNetwork.Calc(); }

  void Accept(NetConnection* connection)
  {
    mClient = connection;
    connection->mReceive = Callback<int(PacketData&)>::Bind<&TestGameServer::Keep>(this);
    connection->mDisconnect = Callback<void(int)>::Bind<&TestGameServer::Gone>(this);
  }
  int Keep(PacketData& message)
  {
    mReceived.emplace_back(message.mData.begin(), message.mData.end());
    return 0;
  }
  void Gone(int) { mClient = nullptr; }

  void Send(PacketData message) { message.Send(mClient); }
  void Close() { mNetwork.CloseConnection(mClient, true), mClient = nullptr; }

  // (id, sub-type) of every message received, in order.
  std::vector<std::pair<int, int>> Kinds() const
  {
    std::vector<std::pair<int, int>> kinds;
    for (const std::vector<uint8_t>& message : mReceived)
      kinds.emplace_back(message[0], HasSubType(message[0]) && message.size() > 1 ? message[1] : kNoSubType);
    return kinds;
  }

  Network mNetwork{"TestServer"};
  NetConnection* mClient = nullptr;
  std::vector<std::vector<uint8_t>> mReceived;
};

class ConnectionFixture : public testing::Test
{
protected:
  ConnectionFixture()
  {
    for (const auto& [key, value] : kSettings)
      mSettings.SetString(key, value);
    gClientSettings = &mSettings;
    gConsole = &mConsole;
    gLogin = &mLogin;
    gWorldMap = &mWorldMap;
    gFileTransferManager = &mTransfers;
    gModManager = &mMods;
    gWeapons = &mWeapons;
    gArmors = &mArmors;
    gMaterials = &mMaterials;
    gGameState = eNotInGame;
    gAdditionalInformation.clear();
    GameRules::Instance() = GameRules();
    FileSystem::Initialize(FileSystem::eClient, mLog.Folder().Path().string() + "/");
    gConnection = &mConnection;
    EXPECT_EQ(mConnection.Initialize(mActionListener), 0);
    mConnection.mNetwork.SetConnectionAttemptTiming(3, 100);
  }
  ~ConnectionFixture() override
  {
    FileSystem::Shutdown();
    gConnection = nullptr;
    gClientSettings = nullptr;
    gConsole = nullptr;
    gLogin = nullptr;
    gWorldMap = nullptr;
    gFileTransferManager = nullptr;
    gModManager = nullptr;
    gWeapons = nullptr;
    gArmors = nullptr;
    gMaterials = nullptr;
  }

  void Pump()
  {
    mConnection.mNetwork.Calc();
    mServer.Calc();
  }
  bool PumpUntil(const std::function<bool()>& done) { return ::PumpUntil([this] { Pump(); }, done); }

  // Joins the test server as the front end would, and waits for the login message.
  void Join(const std::string& name = "Ann")
  {
    mLogin.mUserName = name;
    ServerListEntry entry;
    entry.mAddress = "127.0.0.1";
    entry.mPort = mServer.Port();
    entry.mServerNumber = 7;
    mConnection.ConnectToGameServer(entry, false);
    ASSERT_TRUE(PumpUntil([this] { return !mServer.mReceived.empty(); }));
  }

  // Sends from the test server and lets the client handle it.
  void ServerSends(PacketData message)
  {
    uint64_t before = mConnection.mTraffic.mMessagesIn;
    mServer.Send(std::move(message));
    EXPECT_TRUE(PumpUntil([&] { return mConnection.mTraffic.mMessagesIn > before; }));
  }
  // Waits until the server has this many messages.
  bool ServerHas(size_t count)
  {
    return PumpUntil([&] { return mServer.mReceived.size() >= count; });
  }

  // Hands bytes to the dispatch as if they had arrived.
  int Receive(const std::vector<uint8_t>& bytes)
  {
    PacketData message(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return mConnection.Receive(message);
  }
  int Receive(PacketData message) { return mConnection.Receive(message); }

  // The login message the server received first, read as the server reads it; the reader is
  // left after the account id for the fields the server reads only for accounts.
  InitPacket ReceivedLogin(PacketData& reader)
  {
    const std::vector<uint8_t>& bytes = mServer.mReceived.at(0);
    reader = PacketData(bytes.data() + 1, uint32_t(bytes.size() - 1));
    InitPacket login;
    EXPECT_EQ(DecodeInit(reader, login), InitDecode::eComplete);
    return login;
  }

  std::string LastConsoleLine() const { return mConsole.History().empty() ? "" : mConsole.History().back(); }

  static inline const std::vector<std::pair<std::string, std::string>> kSettings = {
    {"Client Outgoing Port", "0"}, {"Viewing Range", "200"}, {"Viewing Range Flora", "100"},
    {"Download Bandwidth", "1000000"}, {"Upload Bandwidth", "100000"}, {"Loopback IP", ""},
    {"Single Player Port", "27016"}, {"Default Console Display Time", "20"},
  };

  LogCapture mLog;
  SettingsFile mSettings;
  TestConsole mConsole;
  HeadlessInterface mInterface;
  Login mLogin;
  WorldMap mWorldMap;
  FileTransferManager mTransfers;
  ModManager mMods;
  WeaponManager mWeapons;
  ArmorManager mArmors;
  MaterialManager mMaterials;
  Callback<void(const std::string& action, int state)> mActionListener;
  TestGameServer mServer;
  Connection mConnection;
};
