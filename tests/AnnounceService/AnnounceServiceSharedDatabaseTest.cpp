// Two real AnnounceService programs over one private PostgreSQL database act as one service for
// accounts: an account made on one logs in on the other, in any letter case, and its name in
// another case is taken on both.
#include "Shared/Announce/AnnounceProtocol.h"
#include "Support/AnnounceServiceProcess.h"
#include "Support/HeadlessClient.h"
#include "Support/LogCapture.h"
#include "Support/PostgresCluster.h"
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
      home.Write("AnnounceService.cfg", "Port=0\nBinding Address=127.0.0.1\nAccount Database=" +
                                            mCluster.ConnectionString() + "\n");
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
