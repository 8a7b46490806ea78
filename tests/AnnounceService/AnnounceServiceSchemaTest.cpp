// A shared database made by an earlier service (accounts only) is brought up to date by the real
// AnnounceService on its start: its accounts are kept, the server list's tables are added, and a
// database newer than the service knows is refused and left as it is.
#include "Shared/Announce/AnnounceProtocol.h"
#include "Support/AnnounceServiceProcess.h"
#include "Support/HeadlessClient.h"
#include "Support/LogCapture.h"
#include "Support/PostgresCluster.h"
#include "Support/PostgresQuery.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The first layout: accounts only, with one account that no password opens.
constexpr const char* kFirstLayout =
    "CREATE TABLE announce_schema (version INTEGER NOT NULL); INSERT INTO announce_schema VALUES (1);"
    "CREATE TABLE accounts (id SERIAL PRIMARY KEY, name TEXT NOT NULL, number INTEGER NOT NULL, salt BYTEA NOT NULL, "
    "hash BYTEA NOT NULL, email TEXT NOT NULL DEFAULT '', play_time DOUBLE PRECISION NOT NULL DEFAULT 0);"
    "CREATE UNIQUE INDEX accounts_name ON accounts (lower(name));"
    "INSERT INTO accounts (name, number, salt, hash) VALUES ('Elder', 7, '\\x00', '\\x00');";

class AnnounceServiceSchemaTest : public testing::Test
{
protected:
  void SetUp() override
  {
    if (!mCluster.Missing().empty())
      GTEST_SKIP() << mCluster.Missing();
    ASSERT_TRUE(mCluster.Made()) << "initdb failed";
    ASSERT_TRUE(mCluster.Start()) << mCluster.Log();
    ASSERT_EQ(Query(mCluster, kFirstLayout), "");
    mHome.Write("AnnounceService.cfg", mCluster.ServiceSettings());
  }

  LogCapture mLog;
  PostgresCluster mCluster;
  TempFolder mHome;
};
} // namespace

TEST_F(AnnounceServiceSchemaTest, AnEarlierDatabaseIsBroughtUpToDateAndKeepsItsAccounts)
{
  AnnounceServiceProcess service(mHome.Path());
  ASSERT_TRUE(service.WaitForListening()) << service.Log();
  EXPECT_EQ(Query(mCluster, "SELECT version FROM announce_schema"), "2");
  EXPECT_EQ(Query(mCluster, "SELECT count(*) FROM servers"), "0");
  EXPECT_EQ(Query(mCluster, "SELECT number FROM accounts WHERE name = 'Elder'"), "7") << "the account is kept";
  HeadlessClient player(2);
  player.LogInToService("127.0.0.1", service.Port(), service.Key(), "elder", "secret", true);
  EXPECT_EQ(player.Service().GetAnswer(), AnnounceProtocol::eInvalidUsername) << "the kept name is taken in any case";
}

TEST_F(AnnounceServiceSchemaTest, ANewerDatabaseIsRefusedAndLeftAsItIs)
{
  ASSERT_EQ(Query(mCluster, "UPDATE announce_schema SET version = 3"), "");
  AnnounceServiceProcess service(mHome.Path());
  EXPECT_EQ(service.WaitForExit(kStateWait), 1);
  EXPECT_NE(service.Log().find("schema version 3, newer than this service knows (2)"), std::string::npos)
      << service.Log();
  EXPECT_EQ(Query(mCluster, "SELECT version FROM announce_schema"), "3");
  EXPECT_NE(Query(mCluster, "SELECT count(*) FROM servers").find("does not exist"), std::string::npos);
}
