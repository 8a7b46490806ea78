// The real AnnounceService program in a fresh program folder: it makes its key pair and account
// file owner-only, prints its port and public key, logs a client in, and keeps both across a
// restart; it slows down password guessing.
#include "Shared/Announce/AnnounceProtocol.h"
#include "Support/AnnounceServiceProcess.h"
#include "Support/HeadlessClient.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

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

namespace
{
// Logins to one service, each from a headless client of its own, timed from their start.
class Guesses
{
public:
  explicit Guesses(const AnnounceServiceProcess& service)
      : mService(service)
  {
  }
  // Starts a login of the account from 127.0.0.<host>.
  void Start(int host, const std::string& account, const std::string& password, bool create = false)
  {
    mPlayers.push_back(std::make_unique<HeadlessClient>(host));
    mPlayers.back()->Service().Start("127.0.0.1", mService.Port(), mService.Key(), account, password, create);
    mStarts.push_back(std::chrono::steady_clock::now());
    mTimes.emplace_back();
  }
  // Waits for every answer; false when one did not come within 10 s.
  bool Wait()
  {
    return PumpUntil(
        [&] {
          for (size_t i = 0; i < mPlayers.size(); ++i)
          {
            mPlayers[i]->Calc();
            if (!mTimes[i] && mPlayers[i]->Service().IsDone())
              mTimes[i] = std::chrono::steady_clock::now() - mStarts[i];
          }
        },
        [&] { return std::all_of(mTimes.begin(), mTimes.end(), [](const auto& time) { return time.has_value(); }); },
        10000);
  }
  // Waits for every answer, then for the service's limit of one connection per address in 100 ms.
  bool WaitBeforeTheSameAddress()
  {
    bool answered = Wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return answered;
  }
  std::optional<AnnounceProtocol::LoginAnswer> Answer(size_t index) const { return mPlayers[index]->Service().GetAnswer(); }
  std::chrono::steady_clock::duration Time(size_t index) const { return mTimes[index].value_or(std::chrono::hours(1)); }
  size_t Count() const { return mPlayers.size(); }

private:
  const AnnounceServiceProcess& mService;
  std::vector<std::unique_ptr<HeadlessClient>> mPlayers;
  std::vector<std::chrono::steady_clock::time_point> mStarts;
  std::vector<std::optional<std::chrono::steady_clock::duration>> mTimes;
};
} // namespace

// Five wrong passwords within a minute for an account, or from an address, are answered at once;
// the sixth waits, and so does every further one, one after the other; the right password still
// logs in after its wait.
TEST(AnnounceServiceProgramTest, SixthWrongPasswordIsDelayed)
{
  using namespace std::chrono_literals;
  struct Case
  {
    const char* mWhat;
    bool mOneAddress; // all guesses from one address, each at another account
  };
  const Case cases[] = {{"one account from many addresses", false}, {"many accounts from one address", true}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mWhat);
    TempFolder home;
    home.Write("AnnounceService.cfg", "Port=0\nBinding Address=127.0.0.1\nData Folder=data/announce\n");
    AnnounceServiceProcess service(home.Path());
    ASSERT_TRUE(service.WaitForListening());
    Guesses guesses(service);
    auto account = [&](int i) { return c.mOneAddress ? "Victim" + std::to_string(i) : std::string("Victim"); };
    auto host = [&](int i) { return c.mOneAddress ? 20 : 20 + i; };
    for (int i = 0; i < (c.mOneAddress ? 7 : 1); ++i)
      guesses.Start(40 + i, account(i), "right", true);
    ASSERT_TRUE(guesses.Wait());
    size_t first = guesses.Count();
    for (int i = 0; i < 5; ++i)
    {
      guesses.Start(host(i), account(i), "wrong");
      if (c.mOneAddress)
      {
        ASSERT_TRUE(guesses.WaitBeforeTheSameAddress());
      }
    }
    ASSERT_TRUE(guesses.Wait());
    for (size_t i = first; i < first + 5; ++i)
    {
      EXPECT_EQ(guesses.Answer(i), AnnounceProtocol::eInvalidPassword);
      EXPECT_LT(guesses.Time(i), 900ms) << "guess " << i - first + 1 << " is answered at once";
    }

    // The owner logs in while the sixth guess waits: from another address at the same time, or
    // from the same address after it (one connection per address at a time).
    guesses.Start(host(5), account(5), "wrong");
    if (!c.mOneAddress)
      guesses.Start(60, account(5), "right");
    ASSERT_TRUE(guesses.WaitBeforeTheSameAddress());
    if (c.mOneAddress)
    {
      guesses.Start(host(6), account(6), "right");
      ASSERT_TRUE(guesses.Wait());
    }
    EXPECT_EQ(guesses.Answer(first + 5), AnnounceProtocol::eInvalidPassword);
    EXPECT_GE(guesses.Time(first + 5), 1s) << "the sixth guess waits";
    EXPECT_EQ(guesses.Answer(first + 6), AnnounceProtocol::eLoginAccepted) << "the right password still works";
    EXPECT_GE(guesses.Time(first + 6), 2s) << "after a longer wait";
    EXPECT_TRUE(service.WaitForLog("Delaying the login of Victim", 1s));
  }
}
