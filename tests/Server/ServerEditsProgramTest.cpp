// World edits in the real Server program, with players logged in through the real announce
// service: mining under a resting object makes it fall and streams the changed chunks back; cubes
// reach the other player; wires laid between a generator, a furnace and a battery reach both
// players, a cut one is removed for both; and the wires come back after a restart, the world file
// the same apart from the time of day.
#include "ServerProcess.h"
#include "Support/AnnounceServiceProcess.h"
#include "Support/ChunkStreamClient.h"
#include "Support/ClientActions.h"
#include "Support/FixtureScripts.h"
#include "Support/HeadlessClient.h"
#include "Support/ObjectStreamClient.h"
#include "Support/ServerTestWorld.h"
#include "Support/TempFolder.h"

#include "Shared/Foundation/Compressor.h"
#include "Shared/Model/ModelFileBuilder.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/ObjectMessages.h"
#include "Support/StateWait.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <map>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace ServerEditsProgramTests
{

namespace
{
// The test world's content with copper-wire topsoil (mining the ground pays for wires), an
// avatar, and a crate, a generator, a furnace and a battery placed when the world is made.
const std::string kContent = FixtureScripts::kMaterial + FixtureScripts::Region("Copper Wire") + FixtureScripts::kScout + R"(
void AddType(const string &in name, ObjectClass objectClass, bool source, bool sink)
{
  ObjectData data;
  data.mName = name;
  data.mEditorName = name;
  data.mModelName = "Models\\box.tkel";
  data.mObjectClass = objectClass;
  data.mPowerSource = source;
  data.mPowerSink = sink;
  data.mPowerMax = 10.0f;
  data.mCapacityFuel = 100.0f;
  gObjects.AddObjectData(data);
}

)" + FixtureScripts::Place(4) + R"(
int PlaceAll()
{
  Place("crate", 0.0f, 0.0f);
  Place("generator", -10.0f, 10.0f);
  Place("furnace", 0.0f, 10.0f);
  Place("battery", 10.0f, 10.0f);
  return 0;
}

int InstallScript()
{
  array<string> names = {"Air", "Water Level 1", "Water Level 2", "Water Level 3", "Water", "Stone", "Dirt",
                         "Copper Wire", "Sand"};
  for (uint i = 0; i < names.length(); i++)
    AddMaterial(names[i]);
  AddRegion();
  AddRegion();
  AddScout();
  AddType("crate", eNormal, false, false);
  AddType("generator", eGenerator, true, false);
  AddType("furnace", eFurnace, false, true);
  AddType("battery", eBattery, true, true);
  gScript.AddWorldGenScript(PlaceAll);
  return 0;
}
)";

// A player: its client, what it knows of the map and the objects, and the wires it was told of.
struct Player
{
  std::unique_ptr<HeadlessClient> mClient;
  ChunkStreamClient mChunks;
  ObjectStreamClient mObjects;
  std::map<int32_t, ObjectMessages::WirePacket> mWires;
  std::vector<int32_t> mWiresRemoved;
  size_t mRead = 0;
  size_t mChunkMessages = 0;

  // Reads what came: chunks (answered as a client does), objects and wires.
  void Calc()
  {
    mClient->Calc();
    for (; mRead < mClient->Messages().size(); ++mRead)
    {
      const std::vector<uint8_t>& bytes = mClient->Messages()[mRead];
      PacketData message(bytes.data(), uint32_t(bytes.size()));
      if (bytes[0] == UserMessages::eVoxelChunks)
      {
        ++mChunkMessages;
        mChunks.Receive(message);
      }
      else if (bytes[0] == ObjectMessages::kObjectMessage)
        ReadObjectMessage(message);
    }
    if (!mChunks.mPending.empty())
      mClient->Send(mChunks.AnswerMessage());
  }
  void ReadObjectMessage(PacketData& message)
  {
    message.mPosition = 2;
    if (message.mData[1] == ObjectMessages::eWireAdded)
    {
      ObjectMessages::WirePacket wire;
      if (ObjectMessages::ReadWireAdded(message, wire) == 0)
        mWires[wire.mID] = wire;
    }
    else if (message.mData[1] == ObjectMessages::eWireRemoved)
    {
      int32_t id = message.GetInt();
      mWires.erase(id);
      mWiresRemoved.push_back(id);
    }
    else
      mObjects.Receive(std::vector<uint8_t>(message.mData.begin(), message.mData.end()));
  }
  // The id of the object of that type index the player knows; 0 for none.
  int32_t ObjectOfType(int32_t type) const
  {
    for (const auto& [id, object] : mObjects.mObjects)
      if (object.mType == type)
        return id;
    return 0;
  }
};

class ServerEditsProgramTest : public testing::Test
{
protected:
  static constexpr int32_t kCrate = 0, kGenerator = 1, kFurnace = 2, kBattery = 3;

  void SetUp() override
  {
    mFolder.Write("service/AnnounceService.cfg", "Port=0\nBinding Address=127.0.0.1\nData Folder=data/announce\n");
    mService = std::make_unique<AnnounceServiceProcess>(mServiceHome);
    ASSERT_TRUE(mService->WaitForListening()) << mService->Output();
    TestWorld::WriteSources(mServerHome, TestWorld::MakeSources(), ServerTestWorld::MapSettings());
    ServerTestWorld::WriteContent(mServerHome, kContent);
    mFolder.Write("server/data/shared/models/box.tkel", ModelFileBytes(SquareContent()));
    // No statistics round (a quarter hour) comes while the test runs; mining is cheap and pays
    // one unit a voxel.
    mFolder.Write("server/Server.cfg", "Server Name=Edits Test\nFrame Time=10\nMax Users=8\nPort=0\n"
                                       "Server Binding Address=127.0.0.1\nUser Map Bandwidth=200000\n"
                                       "Voxel Mining Scaler=1\nPlayer Mining Rate=0.001\n"
                                       "Announce Server Address=127.0.0.1\nAnnounce Server Port=" +
                                         std::to_string(mService->Port()) + "\nAnnounce Server Key=" +
                                         mService->KeyText() + "\n");
  }

  void StartServer()
  {
    mServer = std::make_unique<ServerProcess>(mServerHome, std::vector<std::string>{},
                                              std::vector<std::string>{"VOSTREL_TEST_LOCAL_TIME=01:02:03"});
    ++mRegistrations;
    const std::string registered = "Server registered: Edits Test";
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
    for (Player& player : mPlayers)
      player.mClient->Disconnect();
    mPlayers.clear();
    mServer->Signal(SIGINT);
    EXPECT_EQ(mServer->WaitForExit(), 0) << mServer->Log();
  }

  Player& Join(const std::string& name, bool create = true)
  {
    Player& player = mPlayers.emplace_back();
    player.mClient = std::make_unique<HeadlessClient>(HeadlessClient::LoopbackAddress(int(mPlayers.size()) + 4 * mRegistrations));
    HeadlessClient& client = *player.mClient;
    EXPECT_TRUE(client.LogInToService("127.0.0.1", mService->Port(), mService->Key(), name, "secret", create));
    EXPECT_FALSE(client.Service().GetServers().empty());
    if (!client.Service().GetServers().empty())
    {
      EXPECT_TRUE(client.JoinListed(uint16_t(client.Service().GetServers().front().mPort)));
      EXPECT_TRUE(client.EnterGame(0, int(kStateWait.count()), [this] { Poll(); })) << mServer->Log();
    }
    return player;
  }
  void Poll()
  {
    for (Player& player : mPlayers)
      player.Calc();
  }
  // Generous: only a failing test waits it out, and a loaded machine is slow to stream.
  bool WaitFor(const std::function<bool()>& done, int milliseconds = int(kStateWait.count()))
  {
    return PumpUntil([this] { Poll(); }, done, milliseconds);
  }

  std::vector<uint8_t> Image() const
  {
    std::ifstream in(mServerHome / "data/private/Default Map.dat", std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> image;
    EXPECT_EQ(ZlibInflate(file.data(), file.size(), image, size_t(1) << 28), 0);
    return image;
  }

  TempFolder mFolder;
  std::filesystem::path mServiceHome = mFolder.Path() / "service";
  std::filesystem::path mServerHome = mFolder.Path() / "server";
  std::unique_ptr<AnnounceServiceProcess> mService;
  std::unique_ptr<ServerProcess> mServer;
  std::deque<Player> mPlayers;
  int mRegistrations = 0;
};

PacketData MineUnder(Fpt3 position, float size)
{
  return ClientActions::Mine(Ipt3(int32_t(position.mX), int32_t(position.mY), int32_t(position.mZ) - 2), size);
}
} // namespace

TEST_F(ServerEditsProgramTest, EditsReachEveryoneAndWiresSurviveARestart)
{
  StartServer();
  Player& miner = Join("Miner");
  Player& watcher = Join("Watcher");
  ASSERT_TRUE(WaitFor([&] {
    int32_t crate = miner.ObjectOfType(kCrate);
    return crate != 0 && !miner.mObjects.mObjects.at(crate).mMoving && miner.ObjectOfType(kBattery) != 0 &&
           watcher.ObjectOfType(kBattery) != 0;
  })) << mServer->Log();

  // Mining under the crate: it falls and settles in the hole, and the changed chunks come back. A
  // slow server can land it within one step, between two updates: the player then only hears of
  // it resting lower.
  int32_t crate = miner.ObjectOfType(kCrate);
  size_t chunkMessages = miner.mChunkMessages;
  const float resting = miner.mObjects.mObjects.at(crate).mPosition.mZ;
  miner.mClient->Send(MineUnder(miner.mObjects.mObjects.at(crate).mPosition, 3.0f));
  ASSERT_TRUE(WaitFor([&] {
    const auto& known = miner.mObjects.mObjects.at(crate);
    return known.mPosition.mZ < resting - 0.5f && !known.mMoving;
  })) << mServer->Log();
  EXPECT_TRUE(WaitFor([&] { return miner.mChunkMessages > chunkMessages; }));

  // Cubes: the watcher hears of both. The cube lies outside the middle fifth of the map where
  // players start: the server refuses a cube that a player stands in.
  CubesPacket cube{false, 7, 1.0f, miner.mObjects.mObjects.at(crate).mPosition + Fpt3(0, -10, 6), Ipt3()};
  miner.mClient->Send(Encode(eAddCubes, cube));
  miner.mClient->Send(Encode(eRemoveCubes, cube));
  EXPECT_TRUE(WaitFor([&] {
    return watcher.mClient->Count(UserMessages::ePlacedCubes, UserMessages::eCubesAdded) == 1 &&
           watcher.mClient->Count(UserMessages::ePlacedCubes, UserMessages::eCubesRemoved) == 1;
  })) << mServer->Log();

  // Wires: generator to furnace to battery, then the second cut.
  auto at = [&](int32_t type) { return miner.mObjects.mObjects.at(miner.ObjectOfType(type)).mPosition; };
  int32_t generator = miner.ObjectOfType(kGenerator), furnace = miner.ObjectOfType(kFurnace),
          battery = miner.ObjectOfType(kBattery);
  miner.mClient->Send(Encode(WireConnectPacket{at(kGenerator), generator, at(kFurnace), furnace}));
  miner.mClient->Send(Encode(WireConnectPacket{at(kFurnace), furnace, at(kBattery), battery}));
  ASSERT_TRUE(WaitFor([&] { return miner.mWires.size() == 2 && watcher.mWires.size() == 2; })) << mServer->Log();
  int32_t second = 0;
  for (const auto& [id, wire] : miner.mWires)
    if (wire.mEndObject == battery)
      second = id;
  EXPECT_EQ(miner.mWires.at(second).mStartObject, furnace);
  miner.mClient->Send(Encode(WireRemovePacket{second, 0}));
  // Each hears of the cut in its own time: the one who cut it too.
  ASSERT_TRUE(WaitFor([&] {
    return watcher.mWiresRemoved == std::vector<int32_t>{second} && miner.mWires.count(second) == 0;
  })) << mServer->Log();
  EXPECT_EQ(miner.mWires.size(), 1u);
  StopServer();
  std::vector<uint8_t> first = Image();

  // Nobody joins: the world file comes out the same.
  StartServer();
  ASSERT_TRUE(mServer->WaitForLog("Loading 1 wires")) << mServer->Log();
  StopServer();
  std::vector<uint8_t> again = Image();
  ASSERT_EQ(first.size(), again.size());
  std::vector<size_t> differences;
  for (size_t i = 0; i < first.size(); ++i)
    if (first[i] != again[i])
      differences.push_back(i);
  // Only the time of day (4 bytes at the start of the world-map section) moves on.
  ASSERT_LE(differences.size(), 4u);
  if (!differences.empty())
  {
    EXPECT_LT(differences.back() - differences.front(), 4u);
  }

  // A player entering the game is told of the wire.
  StartServer();
  Player& late = Join("Watcher", false);
  ASSERT_TRUE(WaitFor([&] { return late.mWires.size() == 1; })) << mServer->Log();
  EXPECT_EQ(late.mWires.begin()->second.mStartObject, generator);
  EXPECT_EQ(late.mWires.begin()->second.mEndObject, furnace);
  StopServer();
}

} // namespace ServerEditsProgramTests
