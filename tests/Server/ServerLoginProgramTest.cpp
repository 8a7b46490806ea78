// Players logging in to the real Server as a multiplayer host runs it: listed with the real
// AnnounceService, each player a headless client that logs in to the service and then joins the
// server it lists, while the server is flooded with connection requests or idle connections, or
// many join at once.
#include "ServerProcess.h"
#include "Support/ServerTestWorld.h"

#include "Server/Users/UserManager.h"
#include "Support/AnnounceServiceProcess.h"
#include "Support/ConnectionFlood.h"
#include "Support/HeadlessClient.h"
#include "Support/IdleConnections.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
class ServerLoginProgramTest : public testing::Test
{
protected:
  static constexpr int kMaxUsers = 64;

  void SetUp() override
  {
    std::filesystem::path serviceHome = mFolder.Path() / "announce";
    std::filesystem::create_directories(serviceHome);
    ServerTestWorld::WriteText(serviceHome / "AnnounceService.cfg",
                               "Port=0\nBinding Address=127.0.0.1\nData Folder=data/announce\n");
    mService = std::make_unique<AnnounceServiceProcess>(serviceHome);
    ASSERT_TRUE(mService->WaitForListening());

    std::filesystem::path serverHome = mFolder.Path() / "server";
    ServerTestWorld::Write(serverHome);
    ServerTestWorld::WriteText(serverHome / "Server.cfg",
                               "Server Name=Login Server\nFrame Time=10\nPort=0\nServer Binding Address=127.0.0.1\n"
                               "Max Users=" + std::to_string(kMaxUsers) +
                                   "\nAnnounce Server Address=127.0.0.1\nAnnounce Server Port=" +
                                   std::to_string(mService->Port()) + "\nAnnounce Server Key=" + mService->KeyText() + "\n");
    mServer = std::make_unique<ServerProcess>(serverHome);
    ASSERT_TRUE(mServer->WaitForLog("Connected to Announce server")) << mServer->Log();
    std::unique_ptr<HeadlessClient> first = LoggedInToService(kMaxUsers);
    ASSERT_EQ(first->Service().GetServers().size(), 1u);
    mGamePort = uint16_t(first->Service().GetServers().front().mPort);
  }

  // Players with an account each, logged in to the service in parallel, the server in their list.
  std::vector<std::unique_ptr<HeadlessClient>> Players(int count, int firstIndex = 0)
  {
    std::vector<std::unique_ptr<HeadlessClient>> players;
    for (int i = firstIndex; i < firstIndex + count; ++i)
    {
      players.push_back(std::make_unique<HeadlessClient>(HeadlessClient::LoopbackAddress(i)));
      players.back()->Service().Start("127.0.0.1", mService->Port(), mService->Key(), "Player" + std::to_string(i),
                                      "password " + std::to_string(i), true);
    }
    bool done = PumpUntil([&] { PollAll(players); }, [&] { return AllOf(players, [](HeadlessClient& player) {
                                                             return player.Service().IsDone();
                                                           }); });
    EXPECT_TRUE(done);
    for (const auto& player : players)
      EXPECT_TRUE(player->Service().IsAccepted());
    return players;
  }
  std::unique_ptr<HeadlessClient> LoggedInToService(int index)
  {
    std::vector<std::unique_ptr<HeadlessClient>> one = Players(1, index);
    return std::move(one.front());
  }

  static void PollAll(const std::vector<std::unique_ptr<HeadlessClient>>& players)
  {
    for (const auto& player : players)
      player->Calc();
  }
  // Every player has its login's verdict.
  static bool AllAnswered(const std::vector<std::unique_ptr<HeadlessClient>>& players)
  {
    return AllOf(players, [](HeadlessClient& player) { return player.GetVerdict() != HeadlessClient::Verdict::eWaiting; });
  }
  template <class Predicate>
  static bool AllOf(const std::vector<std::unique_ptr<HeadlessClient>>& players, Predicate predicate)
  {
    for (const auto& player : players)
      if (!predicate(*player))
        return false;
    return true;
  }

  // Both programs below one folder of the test: "announce" and "server".
  TempFolder mFolder;
  std::unique_ptr<AnnounceServiceProcess> mService;
  std::unique_ptr<ServerProcess> mServer;
  uint16_t mGamePort = 0;
};
} // namespace

TEST_F(ServerLoginProgramTest, PlayerLogsInWhileSixteenAddressesFloodTheServer)
{
  std::unique_ptr<HeadlessClient> player = LoggedInToService(0);
  ConnectionFlood flood(mGamePort, 16, 1000);
  ASSERT_TRUE(flood.IsReady(16));
  flood.Start();
  ASSERT_TRUE(PumpUntil([] {}, [&] { return flood.Sent() >= 1000; }));
  ASSERT_TRUE(mServer->WaitForLog("Turned away ")) << "the flood is held back and reported";

  // How long the login takes under the flood is measured by the login benchmark.
  ASSERT_TRUE(player->JoinListed(mGamePort));
  ASSERT_TRUE(player->WaitForVerdict());
  EXPECT_EQ(player->GetVerdict(), HeadlessClient::Verdict::eAccepted) << player->GetRefusal();
  flood.Stop();
}

// A flood from more addresses than there are half-open places, each address asking only once in
// five seconds (under every limit of one address): the flood's places go on to newer requests,
// and ten players who join meanwhile all get in.
TEST_F(ServerLoginProgramTest, TenPlayersJoinWhileFiveThousandAddressesFloodTheServer)
{
  std::vector<std::unique_ptr<HeadlessClient>> players = Players(10);
  ConnectionFlood flood(mGamePort, 5000, 1000);
  ASSERT_TRUE(flood.IsReady(5000));
  flood.Start();
  ASSERT_TRUE(mServer->WaitForLog("half-open connections gave their places to newer requests")) << "the room is full";
  for (const auto& player : players)
    ASSERT_TRUE(player->JoinListed(mGamePort));
  ASSERT_TRUE(PumpUntil([&] { PollAll(players); }, [&] { return AllAnswered(players); }));
  for (const auto& player : players)
    EXPECT_EQ(player->GetVerdict(), HeadlessClient::Verdict::eAccepted) << player->Service().GetName();
  flood.Stop();
  EXPECT_TRUE(flood.IsReady(5000)) << "every request left from its own address";
}

// More logins at once than the service takes messages a second from one connection: the server
// forwards them all within its own limit and stays listed.
TEST_F(ServerLoginProgramTest, SixtyFourPlayersJoinAtOnceAndEachGetsAVerdict)
{
  std::vector<std::unique_ptr<HeadlessClient>> players = Players(kMaxUsers);
  std::vector<HeadlessClient::Login> logins;
  for (const auto& player : players)
  {
    std::optional<HeadlessClient::Login> login = player->ListedLogin(mGamePort);
    ASSERT_TRUE(login.has_value());
    logins.push_back(*login);
  }
  for (size_t i = 0; i < players.size(); ++i)
    players[i]->Join(mGamePort, logins[i]);
  // How long the burst takes is measured by the login benchmark; here each must be answered.
  ASSERT_TRUE(PumpUntil([&] { PollAll(players); }, [&] { return AllAnswered(players); }));
  for (const auto& player : players)
    EXPECT_EQ(player->GetVerdict(), HeadlessClient::Verdict::eAccepted) << player->Service().GetName();

  EXPECT_EQ(mService->Log().find("Too many announce messages"), std::string::npos);
  EXPECT_EQ(mServer->Log().find("Lost connection to Announce server"), std::string::npos);
  std::unique_ptr<HeadlessClient> later = LoggedInToService(kMaxUsers + 1);
  EXPECT_NE(later->Service().FindServer(mGamePort), nullptr) << "the server is still listed";
}

// More idle connections from one address than the server has places: beyond the few one address
// may hold they are closed at once, the rest once the login time is up, and players get in.
TEST_F(ServerLoginProgramTest, IdleConnectionsFromOneAddressKeepNoPlayerOut)
{
  IdleConnections idle("127.5.0.1", mGamePort, kMaxUsers + 8);
  ASSERT_TRUE(PumpUntil([&] { idle.Calc(); }, [&] { return idle.AllStarted(); }));
  EXPECT_LE(idle.Standing(), int(UserManager::kMaxConnectingPerAddress));

  std::vector<std::unique_ptr<HeadlessClient>> players = Players(4);
  for (const auto& player : players)
    ASSERT_TRUE(player->JoinListed(mGamePort));
  ASSERT_TRUE(PumpUntil([&] { idle.Calc(); PollAll(players); }, [&] { return AllAnswered(players); }));
  for (const auto& player : players)
    EXPECT_EQ(player->GetVerdict(), HeadlessClient::Verdict::eAccepted) << player->Service().GetName();

  ASSERT_TRUE(PumpUntil([&] { idle.Calc(); PollAll(players); }, [&] { return idle.AllOver(); }))
      << idle.Standing() << " still stand";
  EXPECT_TRUE(mServer->WaitForLog("Refused a connection from 127.5.0.1: 4 connections from there have not logged in"));
  EXPECT_TRUE(mServer->WaitForLog("no login within 10 seconds"));
}
