// New players entering the real Server one after another over links that lose datagrams, on a
// map large enough to have a far edge, while a mod keeps wolves coming and going: where each
// player starts, and whether every NPC update it hears names an NPC it was told about.
#include "AnnouncedServerTest.h"
#include "NewPlayerHearing.h"

#include "Support/UdpLoopback.h"

namespace ServerNewPlayersProgramTests
{

namespace
{
constexpr uint32_t kMapSize = 1024;
constexpr int kNewPlayers = 20;
// A player must not start nearer the map's edge than this (units): stepping over it is death.
constexpr float kEdgeDistance = 300.0f;

// Six wolves at all times, one of them culled every fifth of a second, so that creations and
// removals reach the players while they stream the map.
constexpr const char* kWolves = R"(
ObjectRefArray gWolves;

int Keep()
{
  gWolves.Validate();
  while (gWolves.GetCount() < 6)
  {
    Fpt3 spot;
    if (!gNPCs.FindViableSpawn(true, 0.0f, spot))
      return 0;
    NPC@ wolf = gNPCs.CreateNPC(gNPCs.GetNPCTypeID("Wolf"));
    Matrix place = wolf.mModelView;
    place.mPos = spot;
    wolf.mModelView = place;
    gNPCs.FinalizeNPC(wolf);
    gWolves.AddNPC(wolf);
  }
  return 0;
}

int Cull()
{
  if (gWolves.Validate() > 0)
    gWolves.GetObjectRef(0).GetNPC().Kill(true);
  return 0;
}

int InstallScript()
{
  Faction player;
  player.mName = "Player";
  gNPCs.AddFaction(player);
  Faction wolves;
  wolves.mName = "Wolves";
  gNPCs.AddFaction(wolves);
  NPCData wolf;
  wolf.mName = "Wolf";
  wolf.mEditorName = "WOLF";
  wolf.mModelName = "Models\\box.tkel";
  wolf.mFactionName = "wolves";
  gNPCs.AddNPC(wolf);
  gScript.AddPeriodicScript(Keep, 0.1f);
  gScript.AddPeriodicScript(Cull, 0.2f);
  return 0;
}
)";

using namespace NewPlayerHearing;

class ServerNewPlayersProgramTest : public AnnouncedServerTest
{
protected:
  // A new player whose link loses every fourth datagram on the way to it, so that the server
  // sends some of its messages again while later ones are already under way.
  AnnouncedPlayer& JoinOverLossyLink(const std::string& name)
  {
    AnnouncedPlayer& player = mPlayers.emplace_back();
    player.mClient = std::make_unique<HeadlessClient>(HeadlessClient::LoopbackAddress(++mClientsMade));
    HeadlessClient& client = *player.mClient;
    EXPECT_TRUE(client.LogInToService("127.0.0.1", mService->Port(), mService->Key(), name, "secret", true));
    if (client.Service().GetServers().empty())
    {
      ADD_FAILURE() << "no server listed";
      return player;
    }
    const uint16_t port = uint16_t(client.Service().GetServers().front().mPort);
    std::optional<HeadlessClient::Login> login = client.ListedLogin(port);
    EXPECT_TRUE(login.has_value());
    UdpRelay& link = *mLinks.emplace_back(std::make_unique<UdpRelay>(port));
    link.SetFilter([sent = 0](bool toServer, std::vector<uint8_t>&) mutable { return toServer || ++sent % 4 != 0; });
    if (login)
      client.Join(link.Port(), *login);
    EXPECT_TRUE(client.EnterGame(0, int(kStateWait.count()), [this] { PumpLinks(); })) << mServer->Log();
    return player;
  }
  void PumpLinks()
  {
    for (const std::unique_ptr<UdpRelay>& link : mLinks)
      link->Pump();
    Poll();
  }
  bool WaitOverLinks(const std::function<bool()>& done)
  {
    return PumpUntil([this] { PumpLinks(); }, done, int(kStateWait.count()));
  }

  std::vector<std::unique_ptr<UdpRelay>> mLinks;
};
} // namespace

TEST_F(ServerNewPlayersProgramTest, NewPlayersStartFarFromTheEdgeAndHearOfEveryNPCBeforeItMoves)
{
  StartService();
  TestWorld::WriteSources(mServerHome, TestWorld::MakeSources(), ServerTestWorld::MapSettings(kMapSize));
  ServerTestWorld::WriteContent(mServerHome);
  ServerTestWorld::WriteMod(mServerHome, "wolves", kWolves);
  mFolder.Write("server/data/shared/models/box.tkel", ModelFileBytes(SquareContent()));
  WriteSettings("New Players");
  StartServer();

  for (int i = 0; i < kNewPlayers; ++i)
  {
    const std::string name = "Newcomer" + std::to_string(i);
    AnnouncedPlayer& player = JoinOverLossyLink(name);
    // In the game for a while: long enough to hear a few rounds of wolves moving.
    ASSERT_TRUE(WaitOverLinks([&] { return player.Count(NPCMessages::kNPCMessage, NPCMessages::eMove) >= 3; }))
      << mServer->Log();
    Heard heard = Listen(*player.mClient);
    ASSERT_TRUE(heard.mMap.has_value());
    ASSERT_TRUE(heard.mFirstPlace.has_value());
    const Fpt3 place = *heard.mFirstPlace;
    EXPECT_GE(DistanceToEdge(*heard.mMap, place), kEdgeDistance)
      << name << " starts at " << place.mX << ", " << place.mY << " in a map of " << heard.mMap->mBoundsMin.mX
      << " to " << heard.mMap->mBoundsMax.mX;
    EXPECT_GT(heard.mMoveRecords, 0u);
    EXPECT_TRUE(heard.mUnknown.empty()) << name << " heard of NPCs it was not told about: " << heard.UnknownText();
    player.mClient->Disconnect();
    mPlayers.pop_back();
  }
  EXPECT_EQ(mServer->Log().find("No spawn position passed the tests"), std::string::npos) << mServer->Log();
}

} // namespace ServerNewPlayersProgramTests
