// Players in the real Server program, logged in through the real announce service: the
// statistics round at the quarter hour, where a player who left is kept, what the others see of
// a player's movement, what the log says of movement that is not a number, and the name the
// others see of a player who typed it in another case.
#include "ServerProcess.h"
#include "Support/ServerTestWorld.h"

#include "Server/Players/PlayerStatBlock.h"
#include "Shared/Protocol/GameMessages.h"
#include "Support/AnnounceServiceProcess.h"
#include "Support/HeadlessClient.h"
#include "Support/TempFolder.h"
#include "Support/StateWait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A mod with the one avatar a new player chooses.
constexpr const char* kAvatarMod = R"(
int InstallScript()
{
  AvatarData walker;
  walker.mName = "Walker";
  gNPCs.AddAvatar(walker);
  return 0;
}
)";

class ServerPlayProgramTest : public testing::Test
{
protected:
  // The service, then a server registered with it (its local clock moved when asked).
  void Start(const std::vector<std::string>& environment = {})
  {
    mFolder.Write("service/AnnounceService.cfg", "Port=0\nBinding Address=127.0.0.1\nData Folder=data/announce\n");
    mService = std::make_unique<AnnounceServiceProcess>(mServiceHome);
    ASSERT_TRUE(mService->WaitForListening()) << mService->Output();
    ServerTestWorld::Write(mServerHome);
    ServerTestWorld::WriteMod(mServerHome, "avatars", kAvatarMod);
    mFolder.Write("server/Server.cfg", "Server Name=Play Test\nFrame Time=10\nMax Users=8\nPort=0\n"
                                    "Server Binding Address=127.0.0.1\nUser Map Bandwidth=100000\n"
                                    "Announce Server Address=127.0.0.1\nAnnounce Server Port=" +
                                      std::to_string(mService->Port()) + "\nAnnounce Server Key=" +
                                      mService->KeyText() + "\n");
    mServer = std::make_unique<ServerProcess>(mServerHome, std::vector<std::string>{}, environment);
    ASSERT_TRUE(mService->WaitForLog("Server registered: Play Test")) << mServer->Log();
  }

  // A player who logs in to the service (making the account the first time) and enters the game
  // on the listed server.
  HeadlessClient& Join(const std::string& name, bool create)
  {
    mClients.push_back(std::make_unique<HeadlessClient>(HeadlessClient::LoopbackAddress(int(mClients.size()))));
    HeadlessClient& client = *mClients.back();
    EXPECT_TRUE(client.LogInToService("127.0.0.1", mService->Port(), mService->Key(), name, "secret", create));
    EXPECT_FALSE(client.Service().GetServers().empty());
    if (!client.Service().GetServers().empty())
    {
      EXPECT_TRUE(client.JoinListed(uint16_t(client.Service().GetServers().front().mPort)));
      EXPECT_TRUE(client.EnterGame(0, int(kStateWait.count()), [this] { Poll(); })) << mServer->Log();
    }
    return client;
  }
  void Poll()
  {
    for (const std::unique_ptr<HeadlessClient>& client : mClients)
      client->Calc();
  }
  bool WaitFor(const std::function<bool()>& done, int milliseconds = int(kStateWait.count()))
  {
    return PumpUntil([this] { Poll(); }, done, milliseconds);
  }
  bool ServerLogged(const std::string& text) const { return mServer->Log().find(text) != std::string::npos; }

  TempFolder mFolder;
  std::filesystem::path mServiceHome = mFolder.Path() / "service";
  std::filesystem::path mServerHome = mFolder.Path() / "server";
  std::unique_ptr<AnnounceServiceProcess> mService;
  std::unique_ptr<ServerProcess> mServer;
  std::vector<std::unique_ptr<HeadlessClient>> mClients;
};

// The console texts a client received, in order.
std::vector<std::string> ConsoleTexts(const HeadlessClient& client)
{
  std::vector<std::string> texts;
  for (const std::vector<uint8_t>& message : client.Messages())
    if (message[0] == UserMessages::eConsole)
    {
      PacketData reader(message.data(), uint32_t(message.size()));
      reader.mPosition = 5;
      texts.push_back(reader.GetString());
    }
  return texts;
}

// The round and last-round seconds played of the first user of the last statistics message.
std::pair<double, double> RoundTimes(const HeadlessClient& client)
{
  for (auto message = client.Messages().rbegin(); message != client.Messages().rend(); ++message)
    if ((*message)[0] == UserMessages::eStatistics && (*message)[1] == UserMessages::ePlayerStats)
    {
      // Read as the client reads it.
      PacketData reader(message->data(), uint32_t(message->size()));
      reader.mPosition = 2;
      UserMessages::PlayerStatsPacket stats;
      if (UserMessages::Decode(reader, stats) < 0 || stats.mPlayers.empty())
        return {-1.0, -1.0};
      const UserMessages::PlayerStatsEntry& first = stats.mPlayers.front();
      return {PlayerStatBlock::FromBytes(first.mCurrentPeriod).mTimePlayed,
              PlayerStatBlock::FromBytes(first.mPreviousPeriod).mTimePlayed};
    }
  return {-1.0, -1.0};
}

// The names of the players the client heard join, in order.
std::vector<std::string> JoinedNames(const HeadlessClient& client)
{
  std::vector<std::string> names;
  for (const std::vector<uint8_t>& message : client.Messages())
    if (message[0] == UserMessages::eUserEvent && message[1] == UserMessages::eUserJoined)
    {
      PacketData reader(message.data(), uint32_t(message.size()));
      reader.mPosition = 2;
      GameMessages::UserEventHeader header;
      GameMessages::UserJoinedPacket joined;
      if (GameMessages::Decode(reader, header) == 0 && GameMessages::Decode(reader, joined) == 0)
        names.push_back(joined.mName);
    }
  return names;
}

// The flags byte of the last state of that account that the client received (2), or -1.
int LastStateFlags(const HeadlessClient& client, int32_t account)
{
  for (auto message = client.Messages().rbegin(); message != client.Messages().rend(); ++message)
    if ((*message)[0] == UserMessages::eUserState && message->size() == 42)
    {
      PacketData reader(message->data(), uint32_t(message->size()));
      reader.mPosition = 5;
      if (reader.GetInt() == account)
        return message->back();
    }
  return -1;
}
} // namespace

// The server's local clock starts 10 seconds before a quarter hour: the round ends for everyone
// in game, who hear it, and the player's round so far becomes its last round.
TEST_F(ServerPlayProgramTest, RoundsEndAtTheQuarterHourAndKeepTheirStatistics)
{
  Start({"VOSTREL_TEST_LOCAL_TIME=10:14:50"});
  HeadlessClient& player = Join("Rounder", true);
  player.Send(std::vector<uint8_t>{eStatusRequest, ePlayerStats, 1});
  ASSERT_TRUE(WaitFor([&] { return RoundTimes(player).first > 0.0; }));
  EXPECT_EQ(RoundTimes(player).second, 0.0);

  ASSERT_TRUE(WaitFor([&] { return player.Count(UserMessages::eConsole) > 0; })) << mServer->Log();
  EXPECT_EQ(ConsoleTexts(player), (std::vector<std::string>{"Round over!"}));
  size_t before = player.Count(UserMessages::eStatistics, UserMessages::ePlayerStats);
  player.Send(std::vector<uint8_t>{eStatusRequest, ePlayerStats, 0});
  player.Send(std::vector<uint8_t>{eStatusRequest, ePlayerStats, 1});
  ASSERT_TRUE(WaitFor([&] { return player.Count(UserMessages::eStatistics, UserMessages::ePlayerStats) > before; }));
  auto [round, lastRound] = RoundTimes(player);
  EXPECT_GT(lastRound, 1.0) << "the player's time before the quarter hour";
  EXPECT_LT(round, lastRound);
  EXPECT_TRUE(ServerLogged("The local clock runs from 10:14:50"));
}

// A player who leaves after the server refused its last move comes back where the server last
// accepted it, a unit higher, and stays there while it sends no movement; the log tells how long
// it played.
TEST_F(ServerPlayProgramTest, APlayerWhoLeftComesBackAtItsLastAcceptedPlace)
{
  Start();
  HeadlessClient& first = Join("Walker", true);
  ASSERT_TRUE(WaitFor([&] { return first.LastCorrection().has_value(); }));
  Fpt3 spawn = *first.LastCorrection();
  first.AcknowledgeCorrections();
  Fpt3 accepted = spawn + Fpt3(1, 0, 0);
  first.Move(accepted);
  first.Move(accepted + Fpt3(0, 0, -60)); // deep into the ground: refused and corrected
  ASSERT_TRUE(WaitFor([&] { return first.Count(UserMessages::ePlayerStatus, UserMessages::ePositionCorrection) == 2; }));
  EXPECT_EQ(*first.LastCorrection(), accepted);
  first.Disconnect();
  ASSERT_TRUE(WaitFor([&] { return ServerLogged("User: Walker has played for a total of: 0m"); })) << mServer->Log();

  HeadlessClient& again = Join("Walker", false);
  EXPECT_EQ(again.Count(UserMessages::eGameInfo, UserMessages::eChooseAvatar), 0u) << "the player was kept";
  ASSERT_TRUE(again.LastCorrection().has_value());
  EXPECT_EQ(*again.LastCorrection(), accepted + Fpt3(0, 0, 1));

  // Silent for a second, the returning player is moved back to where it started this game, the
  // place the server last accepted: it is not pulled down to where it stood before it left.
  const size_t placed = again.Count(UserMessages::ePlayerStatus, UserMessages::ePositionCorrection);
  ASSERT_TRUE(
    WaitFor([&] { return again.Count(UserMessages::ePlayerStatus, UserMessages::ePositionCorrection) > placed; }))
    << mServer->Log();
  EXPECT_EQ(*again.LastCorrection(), accepted + Fpt3(0, 0, 1));
}

// The others see a player's own movement flag, also in the correction of a refused move; a
// movement that is not a number is refused and named in the log.
TEST_F(ServerPlayProgramTest, OthersSeeTheMovementFlagAndTheLogNamesNonNumbers)
{
  Start();
  HeadlessClient& mover = Join("Mover", true);
  HeadlessClient& watcher = Join("Watcher", true);
  int32_t account = mover.Service().GetAccount().mAccountId;
  ASSERT_TRUE(WaitFor([&] { return mover.LastCorrection().has_value(); }));
  Fpt3 spawn = *mover.LastCorrection();
  mover.AcknowledgeCorrections();
  const int moving = UserMessages::eMovingFlag, alive = UserMessages::eAliveFlag, own = UserMessages::eOwnMovementFlag;

  mover.Move(spawn + Fpt3(1, 0, 0), Fpt3(1, 0, 0), 1);
  ASSERT_TRUE(WaitFor([&] { return LastStateFlags(watcher, account) == (moving | alive | own); }))
    << LastStateFlags(watcher, account);
  mover.Move(spawn + Fpt3(1, 0, -60), Fpt3(1, 0, 0), 1);
  ASSERT_TRUE(WaitFor([&] { return LastStateFlags(watcher, account) == (moving | alive); }))
    << LastStateFlags(watcher, account);

  mover.AcknowledgeCorrections();
  mover.Move(Fpt3(NAN, 0, 0));
  mover.Move(spawn, Fpt3(0, NAN, 0));
  ASSERT_TRUE(WaitFor([&] { return ServerLogged("Error: NAN speed update from: Mover"); })) << mServer->Log();
  EXPECT_TRUE(ServerLogged("Error: NAN position update from: Mover"));
}

// A player registered as "Newbie" who logs in as "newbie" is "Newbie" to the others and in the
// log: the name is the account's, whatever case the login typed.
TEST_F(ServerPlayProgramTest, OthersSeeThePlayersNameAsRegisteredWhateverCaseTheLoginTyped)
{
  Start();
  HeadlessClient& watcher = Join("Watcher", true);
  Join("Newbie", true).Disconnect();
  ASSERT_TRUE(WaitFor([&] { return ServerLogged("User: Newbie has played for a total of"); })) << mServer->Log();

  Join("newbie", false);
  ASSERT_TRUE(WaitFor([&] { return JoinedNames(watcher).size() == 2; })) << mServer->Log();
  EXPECT_EQ(JoinedNames(watcher), (std::vector<std::string>{"Newbie", "Newbie"}));
  EXPECT_TRUE(ServerLogged("User successfully login as: Newbie"));
}
