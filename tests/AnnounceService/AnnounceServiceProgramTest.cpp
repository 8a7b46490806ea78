// The real AnnounceService program in a fresh program folder: it makes its key pair and account
// file owner-only, prints its port and public key, logs a client in, and keeps both across a
// restart.
#include "Shared/Announce/AnnounceProtocol.h"
#include "Support/AnnounceServiceProcess.h"
#include "Support/HeadlessClient.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

namespace
{
namespace fs = std::filesystem;

// A player's login to the service: the answer and the account id, or nothing within the time.
std::optional<std::pair<int32_t, int32_t>> LogIn(int host, const AnnounceServiceProcess& service,
                                                 const std::string& name, bool create)
{
  HeadlessClient player(host);
  player.LogInToService("127.0.0.1", service.Port(), service.Key(), name, "secret", create);
  std::optional<AnnounceProtocol::LoginAnswer> answer = player.Service().GetAnswer();
  if (!answer)
    return std::nullopt;
  return std::make_pair(int32_t(*answer), player.Service().GetAccount().mAccountId);
}

bool OwnerOnly(const fs::path& path)
{
  using fs::perms;
  return (fs::status(path).permissions() & (perms::group_all | perms::others_all)) == perms::none;
}
} // namespace

TEST(AnnounceServiceProgramTest, FreshFolderGetsPrivateKeysAndKeepsAccountsAcrossARestart)
{
  TempFolder home;
  LogCapture log;
  home.Write("AnnounceService.cfg", "Port=0\nBinding Address=127.0.0.1\nData Folder=data/announce\n");
  fs::path data = home.Path() / "data/announce";
  int32_t accountId = 0;
  std::string firstKey;
  {
    AnnounceServiceProcess service(home.Path());
    ASSERT_TRUE(service.Started());
    ASSERT_TRUE(service.WaitForListening());
    firstKey = service.KeyText();
    EXPECT_TRUE(OwnerOnly(data)) << "data folder";
    EXPECT_TRUE(OwnerOnly(data / "announce.key")) << "key file";
    EXPECT_TRUE(OwnerOnly(data / "accounts.db")) << "account file";
    EXPECT_EQ(home.Read("data/announce/announce.pub"), firstKey + "\n");

    auto answer = LogIn(2, service, "Settler", true);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->first, AnnounceProtocol::eLoginAccepted);
    accountId = answer->second;
    EXPECT_EQ(service.Stop(), 0);
  }
  EXPECT_NE(home.Read("AnnounceService.log").find("Account created: Settler"), std::string::npos);
  EXPECT_NE(home.Read("AnnounceService.log").find("Announce service stopped"), std::string::npos);

  AnnounceServiceProcess again(home.Path());
  ASSERT_TRUE(again.WaitForListening());
  EXPECT_EQ(again.KeyText(), firstKey) << "the key pair is kept";
  auto answer = LogIn(3, again, "settler", false);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->first, AnnounceProtocol::eLoginAccepted);
  EXPECT_EQ(answer->second, accountId);
  EXPECT_EQ(LogIn(4, again, "Settler", true)->first, AnnounceProtocol::eInvalidUsername) << "name still taken";
  EXPECT_EQ(again.Stop(), 0);
}
