// The real AnnounceService program in a fresh program folder: it makes its key pair and account
// file owner-only, prints its port and public key, logs a client in, and keeps both across a
// restart; it slows down password guessing without locking the owner out, and closes connections
// that never greet.
#include "AnnounceService/Core/AnnounceServer.h"
#include "AnnounceService/Core/LoginThrottle.h"
#include "Shared/Announce/AnnounceProtocol.h"
#include "Support/AnnounceServiceProcess.h"
#include "Support/HeadlessClient.h"
#include "Support/IdleConnections.h"
#include "Support/PasswordGuesser.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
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

// Asking what the program is never starts a service: no key pair, no account file, no log. An
// argument it does not know is refused the same way.
TEST(AnnounceServiceProgramTest, HelpPrintsWithoutStarting)
{
  struct Case
  {
    const char* mArgument;
    int mExitCode;
    std::vector<std::string> mPrinted;
    std::vector<std::string> mErrors;
  };
  const Case cases[] = {
    {"--help", 0, {"Usage: AnnounceService\n", "-h, --help", "VOSTREL_HOME", "AnnounceService.cfg", "announce.key"}, {}},
    {"-h", 0, {"Usage: AnnounceService\n"}, {}},
    {"--port=1", 2, {}, {"Unknown argument: --port=1\n", "Usage: AnnounceService\n"}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mArgument);
    TempFolder home;
    home.Write("AnnounceService.cfg", "Port=0\nBinding Address=127.0.0.1\nData Folder=data/announce\n");
    ProgramProcess service("AnnounceService", home.Path(), {c.mArgument});
    EXPECT_EQ(service.WaitForExit(kStateWait), c.mExitCode);
    for (const std::string& text : c.mPrinted)
      EXPECT_NE(service.Output().find(text), std::string::npos) << service.Output();
    for (const std::string& text : c.mErrors)
      EXPECT_NE(service.Errors().find(text), std::string::npos) << service.Errors();
    EXPECT_FALSE(fs::exists(home.Path() / "data")) << "nothing made";
    EXPECT_FALSE(fs::exists(home.Path() / "AnnounceService.log"));
  }
}

namespace
{
// Logins to one service, each from a headless client of its own.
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
  }
  // Waits for every answer; false when one did not come.
  bool Wait()
  {
    return PumpUntil(
        [&] {
          for (const auto& player : mPlayers)
            player->Calc();
        },
        [&] {
          return std::all_of(mPlayers.begin(), mPlayers.end(),
                             [](const auto& player) { return player->Service().IsDone(); });
        });
  }
  // Waits for every answer, then for the service's limit of one connection per address in 100 ms.
  bool WaitBeforeTheSameAddress()
  {
    bool answered = Wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return answered;
  }
  std::optional<AnnounceProtocol::LoginAnswer> Answer(size_t index) const { return mPlayers[index]->Service().GetAnswer(); }
  size_t Count() const { return mPlayers.size(); }

private:
  const AnnounceServiceProcess& mService;
  std::vector<std::unique_ptr<HeadlessClient>> mPlayers;
};

} // namespace

// Five wrong passwords within a minute for an account, or from an address, are answered at once;
// the sixth waits, and so does every further one from that address; the right password still
// logs in after its wait.
TEST(AnnounceServiceProgramTest, SixthWrongPasswordIsDelayed)
{
  struct Case
  {
    const char* mWhat;
    bool mOneAddress; // all guesses from one address, each at another account
    const char* mSixthDelay;
    const char* mOwnerDelay;
  };
  const Case cases[] = {
    {"one account from many addresses", false,
     "Delaying the login of Victim from 127.0.0.25 by 1 s after 5 wrong passwords within a minute for the account",
     "Delaying the login of Victim from 127.0.0.60 by 1 s after 5 wrong passwords within a minute for the account"},
    {"many accounts from one address", true,
     "Delaying the login of Victim5 from 127.0.0.20 by 1 s after 5 wrong passwords within a minute from the address",
     "Delaying the login of Victim6 from 127.0.0.20 by 2 s after 6 wrong passwords within a minute from the address"},
  };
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
      EXPECT_EQ(guesses.Answer(i), AnnounceProtocol::eInvalidPassword);
    EXPECT_EQ(service.Log().find("Delaying"), std::string::npos) << "five are answered at once";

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
    EXPECT_EQ(guesses.Answer(first + 6), AnnounceProtocol::eLoginAccepted) << "the right password still works";
    EXPECT_NE(service.Log().find(c.mSixthDelay), std::string::npos) << service.Log();
    EXPECT_NE(service.Log().find(c.mOwnerDelay), std::string::npos) << service.Log();
  }
}

// Fifty addresses guess the owner's password, four logins at a time each: every guessing address
// waits longer and longer, one login after the other, and the guessing is logged; the owner, from
// an address of its own, waits at most the short cap and is let in while the guessers still wait.
TEST(AnnounceServiceProgramTest, GuessingFromFiftyAddressesDoesNotLockTheOwnerOut)
{
  TempFolder home;
  home.Write("AnnounceService.cfg", "Port=0\nBinding Address=127.0.0.1\nData Folder=data/announce\n");
  AnnounceServiceProcess service(home.Path());
  ASSERT_TRUE(service.WaitForListening());
  ASSERT_EQ(LogIn(60, service, "Victim", true)->first, AnnounceProtocol::eLoginAccepted);

  std::vector<PasswordGuesser> guessers;
  for (int i = 0; i < 50; ++i)
    guessers.emplace_back("127.3.0." + std::to_string(1 + i), service.Port(), service.Key(), "Victim",
                          LoginThrottle::kMaxWaitingPerAddress);
  auto guess = [&] {
    for (PasswordGuesser& guesser : guessers)
      guesser.Calc();
  };
  // Every guessing address has had three of its logins delayed.
  ASSERT_TRUE(PumpUntil(guess, [&] {
    std::string log = service.Log();
    return std::all_of(guessers.begin(), guessers.end(),
                       [&](const PasswordGuesser& guesser) {
                         return PasswordGuesser::LoggedWaits(log, guesser.Address()).size() >= 3;
                       });
  }));

  HeadlessClient owner(61);
  owner.Service().Start("127.0.0.1", service.Port(), service.Key(), "Victim", "secret", false);
  ASSERT_TRUE(PumpUntil([&] { guess(); owner.Calc(); }, [&] { return owner.Service().IsDone(); }));
  EXPECT_TRUE(owner.Service().IsAccepted());
  for (const PasswordGuesser& guesser : guessers)
    EXPECT_GT(guesser.Waiting(), 0u) << guesser.Address() << ": its guesses still wait";

  std::string log = service.Log();
  std::vector<float> ownerWaits = PasswordGuesser::LoggedWaits(log, "127.0.0.61");
  ASSERT_EQ(ownerWaits.size(), 1u);
  EXPECT_LE(ownerWaits[0], LoginThrottle::kCleanAddressMaxDelayMs / 1000.0f);
  for (const PasswordGuesser& guesser : guessers)
  {
    std::vector<float> waits = PasswordGuesser::LoggedWaits(log, guesser.Address());
    // Each login waits behind the address's earlier ones, so a wait can only shrink by the time
    // that passed between two logins; it never falls below the first delay.
    for (size_t i = 0; i < waits.size(); ++i)
      EXPECT_GE(waits[i], LoginThrottle::kFirstDelayMs / 1000.0f) << guesser.Address() << ", login " << i;
    EXPECT_GT(waits.back(), waits.front()) << guesser.Address();
  }
  EXPECT_NE(log.find("Password guessing at the account Victim: "), std::string::npos);
}

// Connections from one address that never greet: beyond the few one address may hold they are
// closed at once, the rest once their time is up, and players from elsewhere log in meanwhile.
TEST(AnnounceServiceProgramTest, ConnectionsThatNeverGreetAreClosed)
{
  TempFolder home;
  home.Write("AnnounceService.cfg", "Port=0\nBinding Address=127.0.0.1\nData Folder=data/announce\n");
  AnnounceServiceProcess service(home.Path());
  ASSERT_TRUE(service.WaitForListening());
  const int count = int(AnnounceServer::kMaxUngreetedPerAddress) + 12;
  IdleConnections idle("127.5.0.1", service.Port(), count);
  ASSERT_TRUE(PumpUntil([&] { idle.Calc(); }, [&] { return idle.AllStarted(); }));

  HeadlessClient player(62);
  player.Service().Start("127.0.0.1", service.Port(), service.Key(), "Settler", "secret", true);
  ASSERT_TRUE(PumpUntil([&] { idle.Calc(); player.Calc(); }, [&] { return player.Service().IsDone(); }));
  EXPECT_TRUE(player.Service().IsAccepted());

  ASSERT_TRUE(PumpUntil([&] { idle.Calc(); }, [&] { return idle.AllOver(); }))
      << idle.Standing() << " still stand";
  EXPECT_TRUE(service.WaitForLog("Refused a connection from 127.5.0.1: 8 connections from there have not logged in"));
  EXPECT_TRUE(service.WaitForLog("Closed a connection from 127.5.0.1: no greeting within 5 s"));
}
