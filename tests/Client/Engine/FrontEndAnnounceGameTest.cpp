// The front end with the real announce service and a real Server registered with it: account
// checks, the server list with its version, users and ping (the network's, whatever the frame
// rate), the join through the NAT punchthrough, refused logins, a service that is not there, and
// the account window's requests.
#include "Support/AnnouncedServer.h"
#include "TerrainGame.h"
#include "Support/SinglePlayerHarness.h"
#include "Support/StateWait.h"

#include "Client/Console/Console.h"
#include "Client/Windows/AccountMenu.h"
#include "Platform/Peer/Peer.h"
#include "Shared/Announce/AnnounceProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

namespace
{
constexpr const char* kNoService = "Failed to connect to announce server";

bool ConsoleShows(const std::string& line)
{
  const auto& history = gConsole->History();
  return std::find(history.begin(), history.end(), line) != history.end();
}
} // namespace

class FrontEndAnnounceGameTest : public testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(mGame.Start());
    if (mFrameSleep > 0)
      TerrainGame::WriteSettings(mHarness, {{"Sleep time", std::to_string(mFrameSleep)}});
    ASSERT_EQ(mHarness.Initialize(), 0);
    mHarness.UseAnnounceService(mGame.Service().Port(), mGame.Service().KeyText());
  }

  std::string ClientLog() const
  {
    std::ifstream in(mHarness.Home().File("Vostrel.log"));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Types into the login screen's boxes and presses the button.
  void Press(Button& button, const std::string& name, const std::string& password)
  {
    if (gLogin->mState == Login::eFront)
      gLogin->OnButton(gLogin->mMultiPlayerButton);
    gLogin->mNameBox.mText = name;
    gLogin->mPasswordBox.mText = password;
    gLogin->OnButton(button);
  }

  // Logs in and waits for the service's answer: the refusal's message, or "" once the server
  // list shows. The service takes one connection an address in each interval of its peer's
  // frequency limit, and a request inside it starts the interval anew: a login right after the
  // last one may be turned away before it is read, and is tried again as a player would, once
  // that interval has passed.
  std::string LogInAgain(const std::string& name, const std::string& password)
  {
    std::string message = kNoService;
    for (int attempt = 0; attempt < 3 && message == kNoService; ++attempt)
    {
      if (attempt > 0)
        RunPastConnectionInterval();
      Press(gLogin->mLoginButton, name, password);
      gLogin->mMessage.clear();
      mHarness.RunUntil(
        [] {
          return gLogin->mState == Login::eList || (!gLogin->mMessage.empty() && gConnection->mAnnounce == nullptr);
        },
        kStateWait);
      message = gLogin->mMessage;
    }
    return message;
  }

  // Runs frames until the service's interval between two connections of one address has passed.
  void RunPastConnectionInterval()
  {
    const auto until = std::chrono::steady_clock::now() + 2 * std::chrono::milliseconds(Peer::kConnectionFrequencyMs);
    mHarness.RunUntil([&] { return std::chrono::steady_clock::now() > until; });
  }

  // Leaves the server list for the main menu.
  void Back()
  {
    gLogin->OnButton(gLogin->mListBackButton);
    ASSERT_EQ(gLogin->mState, Login::eFront);
  }

  // Milliseconds the client sleeps after each frame ("Sleep time"); 0 keeps the test default.
  int mFrameSleep = 0;
  AnnouncedServer mGame;
  SinglePlayerHarness mHarness;
};

// The client slowed to two frames a second by its own setting.
class SlowFrontEndAnnounceGameTest : public FrontEndAnnounceGameTest
{
protected:
  SlowFrontEndAnnounceGameTest() { mFrameSleep = 500; }
};

TEST_F(FrontEndAnnounceGameTest, ANewAccountSeesTheServerAndJoinsItThroughTheNatPunchthrough)
{
  Press(gLogin->mRegisterButton, "Sixteen letters!", "secret");
  EXPECT_EQ(gLogin->mMessage, "Username must be at most 15 char long");
  Press(gLogin->mRegisterButton, "Wanderer", "abc");
  EXPECT_EQ(gLogin->mMessage, "Password must be at least 4 chars long");
  EXPECT_EQ(gLogin->mState, Login::eLogin);
  EXPECT_EQ(gConnection->mAnnounce, nullptr) << "nothing was sent";

  ASSERT_TRUE(mHarness.LogInToService("Wanderer", "secret", true)) << ClientLog();
  EXPECT_NE(gAccountMenu->mPanel, nullptr) << "the account window is there once logged in";
  // Each row shows the name, the version, the users and, once the server answered, its ping.
  ASSERT_TRUE(mHarness.RunUntil(
    [] { return !gLogin->mServerGrid.mRows.empty() && gLogin->mServerGrid.mRows[0][3] != "N/A"; },
    kStateWait));
  const std::vector<std::string>& row = gLogin->mServerGrid.mRows[0];
  EXPECT_EQ(row[0], AnnouncedServer::kServerName);
  EXPECT_EQ(row[1], "0.68");
  EXPECT_EQ(row[2], "0");
  EXPECT_EQ(row[3], std::to_string(gLogin->mServerList[0].mPing));

  ASSERT_TRUE(mHarness.JoinListedServer(0)) << ClientLog();
  EXPECT_NE(ClientLog().find("Login.cpp:Login::NatPunchthrough:588: NAT punchthrough success"), std::string::npos);
  EXPECT_EQ(gConnection->mAnnounce, nullptr) << "the announce connection closed quietly on the way";
  EXPECT_FALSE(ConsoleShows("%ff0000ffDisconnected from announce server"));
}

TEST_F(FrontEndAnnounceGameTest, RefusedLoginsAndAMissingServiceLeaveTheLoginScreen)
{
  ASSERT_TRUE(mHarness.LogInToService("Ann", "secret", true)) << ClientLog();
  Back();
  EXPECT_EQ(gConnection->mAnnounce, nullptr);

  EXPECT_EQ(LogInAgain("Ann", "wrong"), "Invalid password for username");
  EXPECT_EQ(gLogin->mState, Login::eLogin);
  EXPECT_EQ(LogInAgain("Nobody", "secret"), "Invalid username");
  // The service closes the connection after a refusal: that passes without a word.
  EXPECT_FALSE(ConsoleShows("%ff0000ffDisconnected from announce server"));

  ASSERT_EQ(mGame.Service().Stop(), 0);
  EXPECT_EQ(LogInAgain("Ann", "secret"), kNoService);
  EXPECT_EQ(gLogin->mState, Login::eLogin);
}

TEST_F(FrontEndAnnounceGameTest, TheAccountWindowChangesThePasswordAndSendsTheAddressAsTyped)
{
  ASSERT_TRUE(mHarness.LogInToService("Cora", "secret", true)) << ClientLog();
  std::vector<std::vector<uint8_t>> sent;
  gConnection->mAnnounce->mSendHook = Callback<void(const PacketData&, int, int)>(
    &sent, [](void* list, const PacketData& message, int, int) {
      static_cast<std::vector<std::vector<uint8_t>>*>(list)->emplace_back(message.mData.begin(), message.mData.end());
    });
  AccountMenu& account = *gAccountMenu;
  account.mNewPassword.mText = "better";
  account.mConfirmPassword.mText = "better";
  account.OnButton(account.mChangePassword);
  EXPECT_TRUE(ConsoleShows("Passwords changed"));
  account.mEmail.mText.clear();
  account.OnButton(account.mRegisterEmail);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].size(), 4u + 130u) << "the new hash in UTF-16 with its terminator";
  EXPECT_EQ(sent[1], (std::vector<uint8_t>{AnnounceProtocol::eRegisterEmail, 0, 0, 0, 0})) << "kind 4 and one NUL";
  // The service reads both in order; it has no use for an empty address.
  ASSERT_TRUE(mHarness.RunUntil(
    [&] { return mGame.Service().Log().find("Refused an e-mail address for Cora") != std::string::npos; }))
    << mGame.Service().Log();
  Back();

  EXPECT_EQ(LogInAgain("Cora", "secret"), "Invalid password for username");
  EXPECT_EQ(LogInAgain("Cora", "better"), "");
  EXPECT_EQ(gLogin->mState, Login::eList);
}

// The ping is the server's answer time over loopback, not the wait for the client's next frame:
// the answer that waits in the socket while the client sleeps counts until it arrived.
TEST_F(SlowFrontEndAnnounceGameTest, TheServerListsPingDoesNotWaitForTheClientsFrame)
{
  ASSERT_TRUE(mHarness.LogInToService("Sleeper", "secret", true)) << ClientLog();
  ASSERT_TRUE(mHarness.RunUntil([] { return gLogin->mServerList[0].mPing != 0; }, kStateWait));
  EXPECT_LT(gLogin->mServerList[0].mPing, mFrameSleep / 2);
}
