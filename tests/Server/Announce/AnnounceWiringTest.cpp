// The user manager and the announce client together against an announce service on loopback:
// registration, keep-alive names and login verification end to end.
#include "AnnounceService/Core/AccountStore.h"
#include "AnnounceService/Core/AnnounceServer.h"
#include "Server/Announce/Announce.h"
#include "Server/Users/UserManager.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Support/HeadlessClient.h"
#include "Support/LogCapture.h"
#include "Support/UdpLoopback.h"

#include <memory>

namespace
{
const std::string kHash(64, 'B');

// Writes two lowercase digits per byte, high half first, so 0xA5 becomes "a5"; the settings file
// takes the service's key in this form.
std::string Hex(const PeerPublicKey& key)
{
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : key)
    text += {kDigits[byte >> 4], kDigits[byte & 15]};
  return text;
}

// The token covers one account on one server: passing a server number that is off by one gives a
// token this server must see refused.
std::string Token(const Account& account, int32_t serverNumber)
{
  return HeadlessClient::Token(account.mId, account.mNumber, serverNumber);
}

// Runs the service, the user manager, the announce client and the players in one process. Nothing
// moves between them unless Poll is called, so a test starts something and then uses Until to pump
// all sides until the effect shows. StartServer must come before Poll or Waiting, since both use
// the user manager it creates.
class AnnounceWiringTest : public testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_EQ(mAccounts.Open(mFolder.File("accounts.db")), 0);
    ASSERT_EQ(mServiceKeys.Generate(), 0);
    // Port 0 lets the system pick a free port, which StartServer reads back, so the service has to
    // be running before the settings are written.
    ASSERT_EQ(mService->Start(SocketDescriptor{0, "127.0.0.1"}, mServiceKeys), 0);
  }

  // The user manager as the server makes it, with the announce settings of "Server.cfg".
  void StartServer(const std::string& announceKey)
  {
    mFolder.Write("Server.cfg", "Port=0\nServer Binding Address=127.0.0.2\nMax Users=8\nServer Name=Wired\nUser Map Bandwidth=10000\n"
                                "Announce Server Address=127.0.0.1\nAnnounce Server Port=" +
                                    std::to_string(mService->GetNetwork().GetPeer()->GetBoundPort()) +
                                    "\nAnnounce Server Key=" + announceKey + "\n");
    ASSERT_TRUE(mSettings.LoadSettings(mFolder.File("Server.cfg")));
    mUsers = std::make_unique<UserManager>(mSettings, mFolder.File("private/"), false);
    // Init has to come first: the bound port and the public key read below are those of the
    // running server, and the port in the file is only 0.
    ASSERT_EQ(mUsers->Init(), 0);
    AnnounceSettings settings;
    AnnounceSettings::Read(mSettings, settings);
    settings.mServerKey = mUsers->GetPublicKey();
    settings.mPort = mUsers->GetNetwork().GetPeer()->GetBoundPort();
    // Poll advances the client by 0.01 seconds, so a keep-alive falls due after about five rounds
    // and the user count reaches the service quickly.
    settings.mKeepAliveSeconds = 0.05f;
    mUsers->GetNetwork().SetConnectionAttemptTiming(2, 100);
    mClient = std::make_unique<Announce>(mUsers->GetNetwork(), *mUsers, settings, false);
    // The manager gets a plain pointer while the fixture keeps ownership of the client.
    mUsers->SetAnnounce(mClient.get());
    mClient->Connect();
  }

  // Runs one round of every side. The service is checked for null because a test may destroy it in
  // the middle of a login.
  void Poll()
  {
    if (mService)
      mService->Calc();
    mUsers->Calc(0.01f);
    mClient->Calc(0.01f);
    for (const std::unique_ptr<HeadlessClient>& player : mPlayers)
      player->Calc();
  }
  bool Until(const std::function<bool()>& done) { return PumpUntil([&] { Poll(); }, done); }

  // A connection that has not logged in, claiming the account's name and id.
  User& Waiting(const Account& account)
  {
    mPlayers.push_back(std::make_unique<HeadlessClient>(int(mPlayers.size()) + 3));
    HeadlessClient& player = *mPlayers.back();
    size_t before = mUsers->GetConnectedUsers().size();
    player.Connect(mUsers->GetNetwork().GetPeer()->GetBoundPort(), "127.0.0.2");
    EXPECT_TRUE(Until([&] { return mUsers->GetConnectedUsers().size() == before + 1; }));
    User& user = *mUsers->GetConnectedUsers().back();
    user.mName = account.mName;
    user.mAccountId = account.mId;
    return user;
  }

  TempFolder mFolder;
  LogCapture mLog;
  AccountStore mAccounts;
  PeerKeyPair mServiceKeys;
  // Built from the account store, so the store has to be declared above it.
  std::unique_ptr<AnnounceServer> mService = std::make_unique<AnnounceServer>(mAccounts);
  SettingsFile mSettings;
  // Declared before the announce client, which is built on this manager and its network, so that
  // the client is destroyed first.
  std::unique_ptr<UserManager> mUsers;
  std::unique_ptr<Announce> mClient;
  std::vector<std::unique_ptr<HeadlessClient>> mPlayers;
};
} // namespace

TEST_F(AnnounceWiringTest, ServerRegistersAndTheServiceVerifiesItsJoiningUsers)
{
  StartServer(Hex(mServiceKeys.GetPublicKey()));
  ASSERT_TRUE(Until([&] { return mClient->GetState() == Announce::eConnected; }));
  auto list = mService->GetServerList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].mName, "Wired");
  EXPECT_EQ(list[0].mPort, mUsers->GetNetwork().GetPeer()->GetBoundPort());
  EXPECT_EQ(list[0].mGuid, mUsers->GetNetwork().GetPeer()->GetMyGuid());

  Account walker, other;
  ASSERT_EQ(mAccounts.Create("Walker", kHash, walker), AccountStore::eOk);
  ASSERT_EQ(mAccounts.Create("Other", kHash, other), AccountStore::eOk);
  User& good = Waiting(walker);
  User& forged = Waiting(other);
  // A result of 0 only means that the request went out; the verdict arrives during later polls.
  ASSERT_EQ(mUsers->VerifyLogin(good, Token(walker, list[0].mServerNumber)), 0);
  // A token the service made for another server is no proof here.
  ASSERT_EQ(mUsers->VerifyLogin(forged, Token(other, list[0].mServerNumber + 1)), 0);
  // The serial ties a verdict to its request: it must be nonzero while one is pending and differ
  // between users, or a verdict could reach the wrong login.
  EXPECT_NE(good.mLoginSerial, 0u);
  EXPECT_NE(good.mLoginSerial, forged.mLoginSerial);
  // Waits for both log lines together, so the order in which the verdicts arrive doesn't matter.
  ASSERT_TRUE(Until([&] {
    return mLog.Contains("User successfully login as: Walker\n") && mLog.Contains("User failed login as: Other\n");
  }));
  EXPECT_EQ(mUsers->GetLoadingUsers().size(), 1u) << "the refused user is gone";
  EXPECT_FALSE(mLog.Contains("User not found"));

  // The keep-alive carries the names of the users in the game.
  good.mLoggedIn = true;
  mUsers->LoginAccepted(&good);
  mUsers->GameStarted(&good);
  EXPECT_EQ(mUsers->InGameUserNames(), std::vector<std::string>{"Walker"});
  // The count changes only when the next keep-alive arrives, so it is waited for rather than read
  // at once.
  ASSERT_TRUE(Until([&] { return mService->GetServerList().at(0).mUserCount == 1; }));
}

TEST_F(AnnounceWiringTest, WithoutAServiceConnectionNoVerificationIsAsked)
{
  // With an empty key the client fails during Connect, before any polling.
  StartServer("");
  EXPECT_TRUE(mLog.Contains("Announce Server Key is missing or damaged"));
  EXPECT_EQ(mClient->GetState(), Announce::eFailed);
  EXPECT_TRUE(mLog.Contains("Could not connect to Announce server"));
  Account walker;
  ASSERT_EQ(mAccounts.Create("Walker", kHash, walker), AccountStore::eOk);
  User& user = Waiting(walker);
  // The refusal leaves the serial at 0, so the user isn't marked as waiting for a verdict that
  // can't come.
  EXPECT_EQ(mUsers->VerifyLogin(user, "token"), -1);
  EXPECT_EQ(user.mLoginSerial, 0u);
  // Unusable settings are not retried.
  for (int i = 0; i < 50; ++i)
    Poll();
  EXPECT_EQ(mClient->GetState(), Announce::eFailed);
  EXPECT_TRUE(mService->GetServerList().empty());
  // Having no announce client at all must give the same refusal as having a failed one.
  mUsers->SetAnnounce(nullptr);
  EXPECT_EQ(mUsers->VerifyLogin(user, "token"), -1);
}

// Verdicts reach only the connection that asked: same account, same serial, not yet logged in.
TEST_F(AnnounceWiringTest, VerdictsFindOnlyTheWaitingUser)
{
  // Without a service connection no real verdict can interfere, so the account needs no record in
  // the store and the verdicts are passed in by hand.
  StartServer("");
  Account walker;
  walker.mName = "Walker";
  walker.mId = 41;
  User& user = Waiting(walker);
  user.mLoginSerial = 9;
  struct Case
  {
    const char* mWhat;
    int32_t mAccountId;
    int32_t mSerial;
    bool mFound;
  };
  const Case cases[] = {
      {"the waiting user", 41, 9, true},
      {"another serial", 41, 10, false},
      {"another account", 42, 9, false},
      {"no serial", 41, 0, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mWhat);
    EXPECT_EQ(mUsers->LoginVerdict(c.mAccountId, c.mSerial, true, "Walker"), c.mFound);
  }
  // Serial 0 means that nothing is pending, so it must not match even when the user and the
  // verdict both hold 0.
  user.mLoginSerial = 0;
  EXPECT_FALSE(mUsers->LoginVerdict(41, 0, true, "Walker"));
  // A user past the login waits for nothing.
  user.mLoginSerial = 9;
  mUsers->LoginAccepted(&user);
  EXPECT_FALSE(mUsers->LoginVerdict(41, 9, true, "Walker"));
}

// The whole multiplayer login: the client's login message, the service's verdict, the answer.
TEST_F(AnnounceWiringTest, LoginMessageIsVerifiedAndLowersTheMapBandwidthToTheClients)
{
  StartServer(Hex(mServiceKeys.GetPublicKey()));
  ASSERT_TRUE(Until([&] { return mClient->GetState() == Announce::eConnected; }));
  int32_t serverNumber = mService->GetServerList().at(0).mServerNumber;
  Account walker;
  ASSERT_EQ(mAccounts.Create("Walker", kHash, walker), AccountStore::eOk);
  Waiting(walker);
  // Sends through the newest player, so Waiting has to be called for the account just before.
  auto sendLogin = [&](const Account& account, uint32_t download) {
    mPlayers.back()->Send(HeadlessClient::LoginMessage({.mName = account.mName,
                                                        .mAccountId = account.mId,
                                                        .mToken = Token(account, serverNumber),
                                                        .mDownloadBandwidth = download,
                                                        .mUploadBandwidth = 500}));
  };
  sendLogin(walker, 10000);
  ASSERT_TRUE(Until([&] { return mLog.Contains("User successfully login as: Walker\n"); }));
  EXPECT_TRUE(mLog.Contains("User attempting login as: Walker\n"));
  ASSERT_EQ(mUsers->GetLoadingUsers().size(), 1u);
  const User& user = *mUsers->GetLoadingUsers().front();
  EXPECT_TRUE(user.mLoggedIn);
  EXPECT_EQ(user.mDownloadBandwidth, 10000u);
  // 0.8 * 10000 = 8000 is less than the configured 10000, so the client's own limit wins.
  EXPECT_EQ(user.mMapBandwidth, 8000.0f) << "0.8 of the client's download, below the setting";

  // A client with more bandwidth than the setting keeps the setting.
  Account runner;
  ASSERT_EQ(mAccounts.Create("Runner", kHash, runner), AccountStore::eOk);
  Waiting(runner);
  // Here 0.8 * 50000 = 40000 exceeds the configured 10000, so the setting caps the rate.
  sendLogin(runner, 50000);
  ASSERT_TRUE(Until([&] { return mUsers->GetLoadingUsers().size() == 2; }));
  EXPECT_EQ(mUsers->GetLoadingUsers().back()->mMapBandwidth, 10000.0f);
}

// When the service goes, no verdict will come: the logins that wait for one are refused at once
// rather than left until the login time limit.
TEST_F(AnnounceWiringTest, LoginsWaitingForAVerdictAreRefusedWhenTheServiceGoes)
{
  StartServer(Hex(mServiceKeys.GetPublicKey()));
  ASSERT_TRUE(Until([&] { return mClient->GetState() == Announce::eConnected; }));
  Account walker;
  ASSERT_EQ(mAccounts.Create("Walker", kHash, walker), AccountStore::eOk);
  User& user = Waiting(walker);
  ASSERT_EQ(mUsers->VerifyLogin(user, Token(walker, mService->GetServerList().at(0).mServerNumber)), 0);
  // No Poll runs between the request and this line, so the login is still waiting when the service
  // disappears.
  mService.reset();
  HeadlessClient& player = *mPlayers.back();
  // Watches the player's side, since the user on the server is removed by the refusal and its
  // reference can't be read any more.
  ASSERT_TRUE(Until([&] { return player.GetVerdict() != HeadlessClient::Verdict::eWaiting; }));
  EXPECT_EQ(player.GetVerdict(), HeadlessClient::Verdict::eRefused);
  EXPECT_EQ(player.GetRefusal(), UserMessages::eAuthorizationFailure);
  EXPECT_TRUE(mLog.Contains("The login of Walker cannot be verified: the connection to the announce service ended"));
  EXPECT_TRUE(mUsers->GetConnectedUsers().empty());
}
