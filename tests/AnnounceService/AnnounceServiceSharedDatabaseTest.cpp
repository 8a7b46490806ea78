// Two real AnnounceService programs over one private PostgreSQL database act as one service:
// an account made on one logs in on the other, in any letter case, and its name in another case
// is taken on both; a real Server registered with one is listed by the other, joined through a
// punchthrough asked of the other, and leaves both lists when it stops; wrong passwords spread
// over both count as one guesser's.
#include "AnnounceService/Core/LoginThrottle.h"
#include "AnnounceService/Core/PostgresServerList.h"
#include "Platform/Peer/NatPunchthroughClient.h"
#include "Shared/Announce/AnnounceProtocol.h"
#include "Support/AnnounceServiceProcess.h"
#include "Support/AnnouncedServer.h"
#include "Support/HeadlessClient.h"
#include "Support/LogCapture.h"
#include "Support/PostgresCluster.h"
#include "Support/PostgresQuery.h"
#include "Support/PumpUntil.h"
#include "Support/TempFolder.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace
{
// The service's answer to a player's login, or nothing within the time.
std::optional<int32_t> Answer(int host, const AnnounceServiceProcess& service, const std::string& name,
                              const std::string& password, bool create)
{
  HeadlessClient player(host);
  player.LogInToService("127.0.0.1", service.Port(), service.Key(), name, password, create);
  std::optional<AnnounceProtocol::LoginAnswer> answer = player.Service().GetAnswer();
  return answer ? std::optional<int32_t>(int32_t(*answer)) : std::nullopt;
}

// What a network's NAT-punchthrough callback reported first.
struct NatOutcome
{
  explicit NatOutcome(Network& network)
  {
    network.mNatCallback = Callback<void(int, const PeerPacket&, PeerGuid)>::Bind<&NatOutcome::On>(this);
  }
  void On(int success, const PeerPacket& packet, PeerGuid target)
  {
    if (!mDone)
      *this = {true, success != 0, packet.mAddress, target};
  }
  NatOutcome(bool done, bool success, SystemAddress address, PeerGuid target)
      : mDone(done), mSuccess(success), mAddress(address), mTarget(target)
  {
  }
  bool mDone = false;
  bool mSuccess = false;
  SystemAddress mAddress;
  PeerGuid mTarget = 0;
};

const AnnounceProtocol::ServerListEntry* Listed(const AnnounceLogin& service, const std::string& name)
{
  for (const AnnounceProtocol::ServerListEntry& entry : service.GetServers())
    if (entry.mName == name)
      return &entry;
  return nullptr;
}

// Logs in to the service and asks for its list (at most four times a second, within the
// service's limit of messages) until the test server is no longer on it; false when it stays.
bool LeavesTheList(int host, AnnounceServiceProcess& service)
{
  HeadlessClient watcher(host);
  if (!watcher.LogInToService("127.0.0.1", service.Port(), service.Key(), "Traveller", "secret", false))
    return false;
  auto asked = std::chrono::steady_clock::now();
  return watcher.WaitFor([&] {
    if (!watcher.Service().IsDone())
      return false;
    if (Listed(watcher.Service(), AnnouncedServer::kServerName) == nullptr)
      return true;
    if (std::chrono::steady_clock::now() - asked >= std::chrono::milliseconds(250))
    {
      asked = std::chrono::steady_clock::now();
      watcher.Service().RequestServerList();
    }
    return false;
  });
}

class AnnounceServiceSharedDatabaseTest : public testing::Test
{
protected:
  void SetUp() override
  {
    if (!mCluster.Missing().empty())
      GTEST_SKIP() << mCluster.Missing();
    ASSERT_TRUE(mCluster.Made()) << "initdb failed";
    ASSERT_TRUE(mCluster.Start()) << mCluster.Log();
    for (auto& home : mHomes)
    {
      home.Write("AnnounceService.cfg", mCluster.ServiceSettings());
      mServices.push_back(std::make_unique<AnnounceServiceProcess>(home.Path()));
    }
    for (auto& service : mServices)
      ASSERT_TRUE(service->WaitForListening()) << service->Log();
  }

  LogCapture mLog;
  PostgresCluster mCluster;
  TempFolder mHomes[2];
  std::vector<std::unique_ptr<AnnounceServiceProcess>> mServices;
};
} // namespace

TEST_F(AnnounceServiceSharedDatabaseTest, AnAccountMadeOnOneInstanceIsTheSameOnTheOther)
{
  AnnounceServiceProcess& first = *mServices[0];
  AnnounceServiceProcess& second = *mServices[1];
  ASSERT_EQ(Answer(2, first, "Drifter", "secret", true), AnnounceProtocol::eLoginAccepted);

  struct Case
  {
    const char* what;
    AnnounceServiceProcess* service;
    std::string name;
    std::string password;
    bool create;
    int32_t answer;
  };
  const Case cases[] = {
    {"log in on the other", &second, "Drifter", "secret", false, AnnounceProtocol::eLoginAccepted},
    {"any case on the other", &second, "dRIFTER", "secret", false, AnnounceProtocol::eLoginAccepted},
    {"wrong password on the other", &second, "Drifter", "guess", false, AnnounceProtocol::eInvalidPassword},
    {"same name in another case made on the other", &second, "DRIFTER", "secret", true,
     AnnounceProtocol::eInvalidUsername},
    {"same name made again on the first", &first, "Drifter", "other", true, AnnounceProtocol::eInvalidUsername},
    {"an unknown name", &first, "Nobody", "secret", false, AnnounceProtocol::eInvalidUsername},
  };
  int host = 3;
  for (const Case& c : cases)
    EXPECT_EQ(Answer(host++, *c.service, c.name, c.password, c.create), c.answer) << c.what;

  EXPECT_FALSE(std::filesystem::exists(mHomes[0].Path() / "data/announce/accounts.db")) << "no SQLite file";
  EXPECT_NE(second.Log().find("Accounts kept in the PostgreSQL database postgres"), std::string::npos);
}

TEST_F(AnnounceServiceSharedDatabaseTest, WrongPasswordsSpreadOverTheInstancesMeetOneLimit)
{
  ASSERT_EQ(Answer(2, *mServices[0], "Target", "secret", true), AnnounceProtocol::eLoginAccepted);
  // Taken in turn by the two instances, so that neither saw enough of them to slow the guesser
  // down on its own. The tries are spaced beyond one connection request per address each 100 ms.
  const int guesser = 9;
  const auto spaced = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
  for (unsigned i = 0; i < LoginThrottle::kFreeFailures; ++i)
  {
    spaced();
    EXPECT_EQ(Answer(guesser, *mServices[i % 2], "Target", "guess", false), AnnounceProtocol::eInvalidPassword);
  }
  for (auto& service : mServices)
    EXPECT_EQ(service->Log().find("Delaying the login of Target"), std::string::npos) << service->Log();

  // The next login on either instance waits its turn: the address's wrong passwords of both count.
  spaced();
  EXPECT_EQ(Answer(guesser, *mServices[1], "Target", "secret", false), AnnounceProtocol::eLoginAccepted);
  EXPECT_NE(mServices[1]->Log().find("Delaying the login of Target from 127.0.0.9 by 1 s after 5 wrong passwords "
                                     "within a minute from the address"),
            std::string::npos)
      << mServices[1]->Log();
}

TEST_F(AnnounceServiceSharedDatabaseTest, InstancesRefuseLoginsWhileTheDatabaseIsDownAndRecoverWithoutARestart)
{
  ASSERT_EQ(Answer(2, *mServices[0], "Keeper", "secret", true), AnnounceProtocol::eLoginAccepted);
  mCluster.Stop();
  int host = 3;
  for (auto& service : mServices)
  {
    EXPECT_EQ(Answer(host++, *service, "Keeper", "secret", false), AnnounceProtocol::eInvalidUsername);
    EXPECT_TRUE(service->WaitForLog("Lost the account database")) << service->Log();
    EXPECT_NE(service->Log().find("Refused the login of Keeper"), std::string::npos);
  }

  ASSERT_TRUE(mCluster.Start()) << mCluster.Log();
  for (auto& service : mServices)
  {
    // Each try is a new login from one address; a refusal does not count as a wrong password.
    // The tries are spaced beyond the service's one connection request per address each 100 ms.
    // PumpUntil asks once more at its end: an accepted login is kept, not tried again.
    const auto spaced = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
    bool accepted = false;
    EXPECT_TRUE(PumpUntil(spaced, [&] {
      accepted = accepted ||
                 Answer(host, *service, "Keeper", "secret", false) == AnnounceProtocol::eLoginAccepted;
      return accepted;
    })) << service->Log();
    ++host;
    EXPECT_TRUE(service->WaitForLog("The account database is back"));
    EXPECT_TRUE(service->Running());
  }
}

TEST_F(AnnounceServiceSharedDatabaseTest, AServerRegisteredWithOneInstanceIsListedAndJoinedThroughTheOther)
{
  AnnouncedServer game;
  ASSERT_TRUE(game.StartServer(*mServices[0]));
  AnnounceServiceProcess& other = *mServices[1];
  HeadlessClient player(2);
  ASSERT_TRUE(player.LogInToService("127.0.0.1", other.Port(), other.Key(), "Traveller", "secret", true));
  const AnnounceProtocol::ServerListEntry* listed = Listed(player.Service(), AnnouncedServer::kServerName);
  ASSERT_NE(listed, nullptr) << other.Log();
  EXPECT_EQ(listed->mMaxUsers, 8);
  EXPECT_EQ(listed->mAddress, "127.0.0.1");
  EXPECT_NE(listed->mPublicKey, PeerPublicKey{}) << "the listed key of the server's game port";

  NatOutcome route(player.GetNetwork());
  NatPunchthroughClient punch(*player.GetNetwork().GetPeer(), player.Service().GetConnection()->mGuid);
  ASSERT_TRUE(punch.OpenNat(listed->mGuid));
  ASSERT_TRUE(player.WaitFor([&] { return route.mDone; }));
  ASSERT_TRUE(route.mSuccess) << other.Log() << mServices[0]->Log();
  EXPECT_EQ(route.mTarget, listed->mGuid);
  EXPECT_EQ(route.mAddress.mPort, uint16_t(listed->mPort)) << "the route ends at the game port";

  // The join token names the server number the other instance listed; the server checks it with its own.
  std::optional<HeadlessClient::Login> login = player.ListedLogin(uint16_t(listed->mPort));
  ASSERT_TRUE(login.has_value());
  player.Join(route.mAddress.mPort, *login, route.mAddress.ToString());
  ASSERT_TRUE(player.WaitForVerdict()) << game.Server().Log();
  EXPECT_EQ(player.GetVerdict(), HeadlessClient::Verdict::eAccepted) << game.Server().Log();

  // A server that stops leaves every instance's list.
  game.Server().Signal(SIGTERM);
  ASSERT_TRUE(game.Server().WaitForExit(kStateWait).has_value());
  int host = 3;
  for (auto& service : mServices)
    EXPECT_TRUE(LeavesTheList(host++, *service)) << service->Log();
}

// An instance that dies cannot take its servers off the list: their listings expire without keep-alives.
TEST_F(AnnounceServiceSharedDatabaseTest, TheServersOfAnInstanceThatDiedDropOffWhenTheirListingsExpire)
{
  AnnouncedServer game;
  ASSERT_TRUE(game.StartServer(*mServices[0]));
  ASSERT_EQ(Answer(2, *mServices[1], "Traveller", "secret", true), AnnounceProtocol::eLoginAccepted);
  mServices[0]->Signal(SIGKILL);
  ASSERT_TRUE(mServices[0]->WaitForExit(kStateWait).has_value());

  HeadlessClient player(3);
  ASSERT_TRUE(player.LogInToService("127.0.0.1", mServices[1]->Port(), mServices[1]->Key(), "Traveller", "secret", false));
  EXPECT_NE(Listed(player.Service(), AnnouncedServer::kServerName), nullptr) << "still listed until it expires";
  // Nothing renews the listing now: its row runs out within the expiry span of its last renewal.
  // The row is aged by that span, as waiting it out would age it.
  const std::string span = "make_interval(secs => " + std::to_string(PostgresServerList::kExpirySeconds) + ")";
  EXPECT_EQ(Query(mCluster, "SELECT count(*) FROM servers WHERE expires > now() AND expires <= now() + " + span), "1");
  ASSERT_EQ(Query(mCluster, "UPDATE servers SET expires = expires - " + span), "");
  EXPECT_TRUE(LeavesTheList(4, *mServices[1])) << mServices[1]->Log();
}
