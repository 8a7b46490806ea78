#pragma once
// Program tests of the real Server with players who log in through the real announce service:
// the service and the server in program folders of their own below one temporary folder, the
// test world with a content mod, and headless clients that keep what they learn (objects, items
// by inventory id, console texts).

#include "ServerProcess.h"
#include "Support/AnnounceServiceProcess.h"
#include "Support/HeadlessClient.h"
#include "Support/ObjectStreamClient.h"
#include "Support/ServerTestWorld.h"
#include "Support/TempFolder.h"

#include "Shared/Model/ModelFileBuilder.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/InteractMessages.h"
#include "Shared/Protocol/ObjectMessages.h"
#include "Shared/Protocol/UserMessages.h"
#include "Support/StateWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A player's client and what it learnt: objects and items by inventory id.
struct AnnouncedPlayer
{
  struct Item
  {
    int32_t mMaterial = -1;
    float mCount = 0.0f;
  };
  std::unique_ptr<HeadlessClient> mClient;
  ObjectStreamClient mObjects;
  std::map<uint32_t, Item> mItems;
  int32_t mAccountId = 0;
  size_t mRead = 0;

  void Calc()
  {
    mClient->Calc();
    for (; mRead < mClient->Messages().size(); ++mRead)
    {
      const std::vector<uint8_t>& bytes = mClient->Messages()[mRead];
      PacketData message(bytes.data(), uint32_t(bytes.size()));
      if (bytes[0] == ObjectMessages::kObjectMessage)
        mObjects.Receive(bytes);
      else if (bytes[0] == UserMessages::eInventoryItems && bytes.size() > 1 && bytes[1] == 2)
        ReadItem(message);
      else if (bytes[0] == UserMessages::eInventoryItems && bytes.size() > 1 && bytes[1] == 6)
      {
        message.mPosition = 2;
        mItems.erase(message.GetUInt());
      }
    }
  }
  void ReadItem(PacketData& message)
  {
    message.mPosition = 2;
    float count = message.GetFloat();
    message.GetByte();
    int32_t material = message.GetInt();
    mItems[message.GetUInt()] = {material, count};
  }
  float Held(int32_t material) const
  {
    float total = 0.0f;
    for (const auto& [id, item] : mItems)
      if (item.mMaterial == material)
        total += item.mCount;
    return total;
  }
  uint32_t InvID(int32_t material) const
  {
    for (const auto& [id, item] : mItems)
      if (item.mMaterial == material)
        return id;
    return 0;
  }
  bool Heard(const std::string& text) const
  {
    std::vector<std::string> texts = mClient->ConsoleTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  size_t Count(uint8_t id, int sub, int third = -1) const
  {
    return third < 0 ? mClient->Count(id, sub) : mClient->Count(id, sub, third);
  }
  // The last message of that kind, reader past its header; empty when none came.
  PacketData Last(uint8_t id, uint8_t sub, int third = -1) const
  {
    for (auto it = mClient->Messages().rbegin(); it != mClient->Messages().rend(); ++it)
      if ((*it)[0] == id && (*it)[1] == sub && (third < 0 || (*it)[2] == third))
      {
        PacketData message(it->data(), uint32_t(it->size()));
        message.mPosition = third < 0 ? 2 : 3;
        return message;
      }
    return PacketData();
  }
  int32_t ObjectOfType(int32_t type) const
  {
    for (const auto& [id, object] : mObjects.mObjects)
      if (object.mType == type)
        return id;
    return 0;
  }
  void Send(const PacketData& message) { mClient->Send(message); }
  void Target(uint8_t kind, int32_t id, int32_t action = 0) { Send(Encode(InteractTargetPacket{kind, id, action})); }
  void Ask(uint8_t request, int32_t id = 0, uint8_t kind = 0) { Send(Encode(InteractRequestPacket{request, id, kind, {}})); }
};

class AnnouncedServerTest : public testing::Test
{
protected:
  // The service, then the server's program folder: the test world's map sources, the content
  // mod, the box model its objects use, and settings naming the service (both players are admins,
  // so that they may walk up to the objects in noclip).
  void WriteServer(const std::string& name, const std::string& content)
  {
    StartService();
    TestWorld::WriteSources(mServerHome, TestWorld::MakeSources(), ServerTestWorld::MapSettings());
    ServerTestWorld::WriteContent(mServerHome, content);
    mFolder.Write("server/data/shared/models/box.tkel", ModelFileBytes(SquareContent()));
    WriteSettings(name);
  }
  void StartService()
  {
    mFolder.Write("service/AnnounceService.cfg", "Port=0\nBinding Address=127.0.0.1\nData Folder=data/announce\n");
    mService = std::make_unique<AnnounceServiceProcess>(mServiceHome);
    ASSERT_TRUE(mService->WaitForListening()) << mService->Output();
  }
  void WriteSettings(const std::string& name)
  {
    mServerName = name;
    mFolder.Write("server/Server.cfg", "Server Name=" + name + "\nFrame Time=10\nMax Users=8\nPort=0\n"
                                       "Server Binding Address=127.0.0.1\nUser Map Bandwidth=200000\n"
                                       "Server Admins=ann,bob\nAnnounce Server Address=127.0.0.1\n"
                                       "Announce Server Port=" + std::to_string(mService->Port()) +
                                         "\nAnnounce Server Key=" + mService->KeyText() + "\n");
  }

  void StartServer()
  {
    mServer = std::make_unique<ServerProcess>(mServerHome, std::vector<std::string>{}, mServerEnvironment);
    ++mRegistrations;
    const std::string registered = "Server registered: " + mServerName;
    auto registrations = [&] {
      std::string output = mService->Log();
      int count = 0;
      for (size_t at = output.find(registered); at != std::string::npos; at = output.find(registered, at + 1))
        ++count;
      return count;
    };
    ASSERT_TRUE(PumpUntil([] {}, [&] { return registrations() >= mRegistrations; })) << mServer->Log();
  }
  void StopServer()
  {
    mServer->Signal(SIGINT);
    EXPECT_EQ(mServer->WaitForExit(), 0) << mServer->Log();
    for (AnnouncedPlayer& player : mPlayers)
      player.mClient->Disconnect();
    mPlayers.clear();
  }

  AnnouncedPlayer& Join(const std::string& name, bool create = true)
  {
    AnnouncedPlayer& player = mPlayers.emplace_back();
    player.mClient = std::make_unique<HeadlessClient>(HeadlessClient::LoopbackAddress(++mClientsMade));
    HeadlessClient& client = *player.mClient;
    EXPECT_TRUE(client.LogInToService("127.0.0.1", mService->Port(), mService->Key(), name, "secret", create));
    player.mAccountId = client.Service().GetAccount().mAccountId;
    EXPECT_FALSE(client.Service().GetServers().empty());
    if (!client.Service().GetServers().empty())
    {
      EXPECT_TRUE(client.JoinListed(uint16_t(client.Service().GetServers().front().mPort)));
      EXPECT_TRUE(client.EnterGame(0, 8000, [this] { Poll(); })) << mServer->Log();
    }
    return player;
  }
  // Walks the player in noclip to a spot beside the objects (x along and 3 units before the
  // landmark, an object of that type).
  void WalkToObjects(AnnouncedPlayer& player, const std::string& name, float x, int32_t landmark)
  {
    EXPECT_TRUE(WaitFor([&] { return player.ObjectOfType(landmark) != 0; })) << mServer->Log();
    const Fpt3 landmarkAt = player.mObjects.mObjects.at(player.ObjectOfType(landmark)).mPosition;
    WalkTo(player, name, landmarkAt + Fpt3(x - 3.0f, -3.0f, 1.0f));
  }
  // Walks the player in noclip to the spot, until the server's "!pos" answer says it stands there
  // (a move may overtake the noclip switch on the way).
  void WalkTo(AnnouncedPlayer& player, const std::string& name, Fpt3 spot)
  {
    player.Send(Encode(ePlayerInfo, eNoclip, FlagPacket{true}));
    ASSERT_TRUE(Hears(player, name + " is using noclip"));
    bool there = false;
    for (int attempt = 0; attempt < 20 && !there; ++attempt)
    {
      player.mClient->AcknowledgeCorrections();
      PositionPacket move;
      move.mPosition = spot;
      player.Send(Encode(move));
      size_t answers = PositionAnswers(player).size();
      player.Send(Encode(ChatPacket{"!pos"}));
      ASSERT_TRUE(WaitFor([&] { return PositionAnswers(player).size() > answers; }));
      Fpt3 at;
      std::sscanf(PositionAnswers(player).back().c_str(), "X: %f Y: %f Z: %f", &at.mX, &at.mY, &at.mZ);
      there = (at - spot).Scaler() < 1.0f;
    }
    EXPECT_TRUE(there) << PositionAnswers(player).back() << " vs " << spot.mX << " " << spot.mY << " " << spot.mZ;
    player.Send(Encode(ePlayerInfo, eNoclip, FlagPacket{false}));
    ASSERT_TRUE(Hears(player, name + " has ceased noclip"));
  }
  static std::vector<std::string> PositionAnswers(const AnnouncedPlayer& player)
  {
    std::vector<std::string> answers;
    for (const std::string& text : player.mClient->ConsoleTexts())
      if (text.rfind("X: ", 0) == 0)
        answers.push_back(text);
    return answers;
  }
  void Poll()
  {
    for (AnnouncedPlayer& player : mPlayers)
      player.Calc();
  }
  bool WaitFor(const std::function<bool()>& done, int milliseconds = int(kStateWait.count()))
  {
    return PumpUntil([this] { Poll(); }, done, milliseconds);
  }
  // Waits until the player heard the text.
  bool Hears(AnnouncedPlayer& player, const std::string& text) { return WaitFor([&] { return player.Heard(text); }); }

  TempFolder mFolder;
  std::filesystem::path mServiceHome = mFolder.Path() / "service";
  std::filesystem::path mServerHome = mFolder.Path() / "server";
  std::unique_ptr<AnnounceServiceProcess> mService;
  std::unique_ptr<ServerProcess> mServer;
  // Extra "NAME=value" entries of the server's environment.
  std::vector<std::string> mServerEnvironment;
  std::deque<AnnouncedPlayer> mPlayers;
  std::string mServerName;
  int mRegistrations = 0;
  int mClientsMade = 0;
};

