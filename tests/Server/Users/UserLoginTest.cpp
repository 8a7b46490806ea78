/*
 * Tests the server's login against headless clients, from the first login message to the moment a
 * player stands in the game. A client sends raw bytes, PollUntil runs the server and the clients
 * until an answer or a state appears, and the test then compares the received messages, the User
 * object and the log. UserLoginTest covers refusals, loading and message checks; GameStartTest
 * builds on it and carries a loaded user past the first clock echo. Start comes before the first
 * connection of a test. The single-player flag and the game clock are global, so the fixtures
 * reset the flag around each test.
 */
#include "Server/Engine/GameClock.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Server/Players/Player.h"
#include "Server/Users/UserManager.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Network/GameLoginConstant.h"
#include "UserTestFixture.h"

#include <algorithm>
#include <unistd.h>

namespace
{
using Login = HeadlessClient::Login;

// With {} this is the login of a single-player client named Ann, whose account is -1. Setting
// mAccountId turns it into a multiplayer login.
std::vector<uint8_t> LoginMessage(const Login& login)
{
  return HeadlessClient::LoginMessage(login);
}

// The login message cut `more` bytes after the terminator of the name (negative: before it).
std::vector<uint8_t> LoginCut(const Login& login, int more)
{
  // The kept length is the message id, the identifier, the marker byte, four bytes before the
  // name, the name and its terminator, plus `more`. For Ann that is the identifier's size + 10, so
  // -1 drops just the terminator and 4 keeps the account but no token. A `more` beyond the real
  // end would pad with zeros instead of cutting.
  std::vector<uint8_t> bytes = LoginMessage(login);
  bytes.resize(1 + kGameLoginConstant.size() + 1 + 4 + login.mName.size() + 1 + more);
  return bytes;
}

// The single-player flag belongs to the whole process, so it is cleared on both sides of a test.
// Tests that need it set it themselves, and a failed one cannot pass it on.
class UserLoginTest : public UserServerTest
{
protected:
  void SetUp() override { GameRules::Instance().mSinglePlayer = false; }
  void TearDown() override { GameRules::Instance().mSinglePlayer = false; }

  // The newest connection's user, which has not logged in.
  User* Newest() const { return mUsers->GetConnectedUsers().back().get(); }
  // A connected client that logs in as the single-player client of this (test) process.
  HeadlessClient& LoggedInAlone()
  {
    // Both the flag and the process id must be in place before the login message goes out, because
    // the server judges the login by them. The client also has to use address 1, the only one
    // accepted for single player.
    GameRules::Instance().mSinglePlayer = true;
    mUsers->SetSinglePlayerClient(::getpid());
    HeadlessClient& client = Connected(1);
    client.Send(LoginMessage({}));
    // EXPECT rather than ASSERT, since a function that returns a value cannot use the fatal form.
    // Message 0/0 is the server's acceptance.
    EXPECT_TRUE(PollUntil([&] { return client.Count(0, 0) == 1; }));
    return client;
  }
  // Waits until the server has refused one more message, which the client sends after the
  // messages before it (same channel, same order).
  bool Probe(HeadlessClient& client, uint8_t id)
  {
    // Read before sending, so that only a later refusal counts. The counter covers the whole
    // server, so no other client may be sending refusable messages meanwhile, and `id` must be one
    // that the server refuses in the user's present state.
    uint32_t refused = mUsers->mMessagesRefused;
    client.Send({id, 0xEE});
    return PollUntil([&] { return mUsers->mMessagesRefused > refused; });
  }
};
} // namespace

// Every case ends with the connection closed. They differ in the code sent before that and in the
// line logged.
TEST_F(UserLoginTest, EveryRefusalOfTheLoginMessageHasItsCodeAndLogLine)
{
  Start("Max Users=8\n");
  struct Case
  {
    const char* mWhat;
    bool mSinglePlayerServer;
    int mHost; // 1 is the address of the single-player client
    // A function, so that the bytes are built when the case runs; the second case also uses it to
    // flip one bit of the identifier, which starts after the message id in byte 0.
    std::function<std::vector<uint8_t>()> mBytes;
    int32_t mCode; // -1: closed without an answer
    const char* mLogLine;
  };
  // Some cases fix the order of the checks. A multiplayer login without its token still gets 4
  // from a single-player server, so the kind of server is compared before the token is read. An
  // overlong multiplayer name gets 1 and not the silent close, so the length is checked before the
  // announce service is needed. An empty name has already become Player when the wrong address is
  // logged.
  const std::vector<Case> cases = {
    {"short identifier", false, 0, [] { return std::vector<uint8_t>{0, 'V', 'o'}; }, 0,
     "User rejected due to lack of clientloginBytes\n"},
    {"wrong identifier", false, 0,
     [] { std::vector<uint8_t> bytes = LoginMessage({}); bytes[5] ^= 1; return bytes; }, 0,
     "User rejected due to init authorization failure\n"},
    {"old version", false, 0, [] { return LoginMessage({.mVersion = 67}); }, 0,
     "User 'Ann' rejected for outdated client version: 67\n"},
    {"single player at multiplayer server", false, 0, [] { return LoginMessage({}); }, 3,
     "User 'Ann' rejected for single player to multiplayer server\n"},
    {"multiplayer at single-player server", true, 0, [] { return LoginMessage({.mAccountId = 42}); }, 4,
     "User 'Ann' rejected for multiplayer to single player server\n"},
    {"multiplayer without token at single-player server", true, 0,
     [] { return LoginCut({.mAccountId = 42}, 4); }, 4,
     "User 'Ann' rejected for multiplayer to single player server\n"},
    {"single player from another address", true, 0, [] { return LoginMessage({}); }, 5,
     "User 'Ann' rejected for wrong host to single player server\n"},
    {"single player without a name from another address", true, 0,
     [] { return LoginMessage({.mName = ""}); }, 5,
     "User 'Player' rejected for wrong host to single player server\n"},
    {"multiplayer without the announce service", false, 0, [] { return LoginMessage({.mAccountId = 42}); }, -1,
     "Announce connection invalid\n"},
    {"name longer than an account name", true, 1, [] { return LoginMessage({.mName = std::string(25, 'n')}); }, 1,
     "User rejected for a name longer than 24 characters\n"},
    {"long multiplayer name", false, 0,
     [] { return LoginMessage({.mName = std::string(100000, 'n'), .mAccountId = 42}); }, 1,
     "User rejected for a name longer than 24 characters\n"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mWhat);
    // Set for each case before its client connects, since the same server plays both kinds in
    // turn.
    GameRules::Instance().mSinglePlayer = c.mSinglePlayerServer;
    HeadlessClient& client = Connected(c.mHost);
    client.Send(c.mBytes());
    ASSERT_TRUE(PollUntil([&] { return client.Disconnects() == 1; }));
    // GetRefusal gives -1 when no refusal came, which is how the silent close is told from a coded
    // one.
    EXPECT_EQ(client.GetRefusal(), c.mCode);
    // Only code 0 is checked for a version: it tells the client which protocol version the server
    // speaks.
    if (c.mCode == 0)
    {
      EXPECT_EQ(client.GetRefusalVersion(), kProtocolVersion);
    }
    EXPECT_TRUE(mLog.Contains(c.mLogLine));
    // The refused user must be gone again, or the next case would not start with an empty server.
    EXPECT_TRUE(mUsers->GetConnectedUsers().empty());
    EXPECT_FALSE(mUsers->AnyoneLoggedIn());
  }
  // 25 is the shortest refused length. The 100000-byte name contains the same run of letters, so
  // this one search covers both cases.
  EXPECT_FALSE(mLog.Contains(std::string(25, 'n'))) << "a refused name stays out of the log";
}

TEST_F(UserLoginTest, LoginsCutShortGetNoAnswerAndTheConnectionWaits)
{
  Start("Max Users=8\n");
  // The cuts move forward through the message: after the identifier, before the name's terminator,
  // right after it, and after the account. The account is set in the last case because only a
  // multiplayer login needs a token.
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
    {"no marker byte", [] { auto b = LoginMessage({}); b.resize(1 + kGameLoginConstant.size()); return b; }()},
    {"name without terminator", LoginCut({}, -1)},
    {"no account", LoginCut({}, 0)},
    {"no token", LoginCut({.mAccountId = 42}, 4)},
  };
  for (const auto& [what, bytes] : cases)
  {
    SCOPED_TRACE(what);
    HeadlessClient& client = Connected();
    client.Send(bytes);
    // Nothing answers a cut login, so there is no reply to wait for. The refused probe behind it
    // shows that the server has already handled the cut message.
    ASSERT_TRUE(Probe(client, 5));
    // Newest is this round's user, because the connections of earlier rounds stay open and the new
    // one is added at the end.
    EXPECT_FALSE(Newest()->mLoggedIn);
    EXPECT_EQ(client.Disconnects(), 0);
    EXPECT_EQ(client.GetRefusal(), -1);
  }
  // One connection for each of the four cases: none was closed, neither for the cut login nor for
  // the refused probe.
  EXPECT_EQ(mUsers->GetConnectedUsers().size(), 4u);
}

TEST_F(UserLoginTest, SinglePlayerLoginOnlyFromTheProgramThatStartedTheServer)
{
  Start("Max Users=8\n");
  GameRules::Instance().mSinglePlayer = true;
  // Another program on this machine: the test's parent owns no socket of this client.
  mUsers->SetSinglePlayerClient(::getppid());
  // The address is the right one, so code 5 here comes from the check of the owning process and
  // not from the check of the address.
  HeadlessClient& stranger = Connected(1);
  stranger.Send(LoginMessage({}));
  ASSERT_TRUE(PollUntil([&] { return stranger.Disconnects() == 1; }));
  EXPECT_EQ(stranger.GetRefusal(), 5);
  EXPECT_TRUE(mLog.Contains("did not start the server"));

  mUsers->SetSinglePlayerClient(::getpid());
  // AddClient does not connect yet, which leaves time for the pause before Connect.
  HeadlessClient& own = AddClient(1);
  // One connection per address per 100 ms: the refused client's address waits its turn.
  PumpUntil([&] { Poll(); }, [] { return false; }, 150);
  own.Connect(Port());
  // Waits for both ends: the client must be connected and the server must have made its user
  // before the login is sent.
  ASSERT_TRUE(PollUntil([&] { return own.IsConnected() && !mUsers->GetConnectedUsers().empty(); }));
  own.Send(LoginMessage({.mName = ""}));
  ASSERT_TRUE(PollUntil([&] { return own.Count(0, 0) == 1; }));
  // A logged-in user sits among the loading users until it enters the game, and the assertion
  // guards the front() below.
  ASSERT_EQ(mUsers->GetLoadingUsers().size(), 1u);
  User* user = mUsers->GetLoadingUsers().front().get();
  EXPECT_EQ(user->mName, "Player");
  EXPECT_TRUE(user->mLoggedIn);
  // Being logged in is kept apart from the state, which moves on only when the client has asked
  // for its files.
  EXPECT_EQ(user->mState, User::eConnected);
  EXPECT_TRUE(mLog.Contains("User successfully login as: Player\n"));
}

// LoginResult is called directly with a verdict, so the outcomes that depend on account
// verification can be tested without the announce service.
TEST_F(UserLoginTest, LoginResultRefusesSecondLoginsAndFullServers)
{
  Start("Max Users=2\n");
  Connected();
  User* playing = InGame(7);
  // One of the two places is taken, so the cases below are judged on their own merits and not
  // refused for a full server.
  ASSERT_EQ(mUsers->GetUserCount(), 1u);

  struct Case
  {
    const char* mWhat;
    int32_t mAccount;
    bool mVerified;
    int32_t mCode; // -1: accepted
    const char* mLogLine;
  };
  const Case cases[] = {
    {"token refused", 8, false, 1, "User failed login as: "},
    {"account in game from another program", 7, true, 2, "User attempted 2nd login as: "},
    {"accepted", 8, true, -1, "User successfully login as: "},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mWhat);
    HeadlessClient& client = Connected();
    User* user = Newest();
    // Filled in by hand, as no login message was sent on this connection. The case's description
    // serves as the name and so makes its log line unique.
    user->mAccountId = c.mAccount;
    user->mName = c.mWhat;
    user->LoginResult(c.mVerified);
    EXPECT_TRUE(mLog.Contains(std::string(c.mLogLine) + c.mWhat + "\n"));
    // The accepted user stays connected, so the wait for a disconnect below would never succeed
    // for it.
    if (c.mCode < 0)
    {
      ASSERT_TRUE(PollUntil([&] { return client.Count(0, 0) == 1; }));
      EXPECT_EQ(mUsers->GetLoadingUsers().size(), 1u);
      continue;
    }
    ASSERT_TRUE(PollUntil([&] { return client.Disconnects() == 1; }));
    EXPECT_EQ(client.GetRefusal(), c.mCode);
  }
  EXPECT_EQ(mUsers->FindUserById(7), playing) << "the first login plays on";

  // A user still loading does not count; one more in game makes the server full, and a full
  // server answers 6 whatever the verdict.
  Connected();
  // Accounts 7 and 9 now fill both places. Account 8, accepted above, is still loading and takes
  // none.
  InGame(9);
  for (bool verified : {true, false})
  {
    HeadlessClient& client = Connected();
    // Account 10 is not in the game, which rules out code 2 as the answer.
    Newest()->mAccountId = 10;
    Newest()->LoginResult(verified);
    ASSERT_TRUE(PollUntil([&] { return client.Disconnects() == 1; }));
    EXPECT_EQ(client.GetRefusal(), 6) << verified;
  }
}

TEST_F(UserLoginTest, SinglePlayerLoginReachesGameStartWithTheMessagesInOrder)
{
  Start("Max Users=8\n");
  HeadlessClient& client = LoggedInAlone();
  User* user = mUsers->GetLoadingUsers().front().get();

  // No files wanted: the next step sends the world description.
  PacketData request;
  request.AddByte(eUserOptions);
  request.AddByte(eFileRequest);
  request.AddUInt(0);
  client.Send(request);
  // Message 0/3 is the last of the sequence that follows the file request, so once it is here the
  // order of the whole sequence can be checked.
  ASSERT_TRUE(PollUntil([&] { return client.Count(0, 3) == 1; }));
  EXPECT_EQ(user->mState, User::eGameStartSent);
  // Only messages with id 0 are compared. Others may arrive in between without breaking the test.
  std::vector<int> order;
  for (const std::vector<uint8_t>& message : client.Messages())
    if (message[0] == 0)
      order.push_back(message[1]);
  EXPECT_EQ(order, (std::vector<int>{0, 2, 4, 9, 5, 3}));
  EXPECT_EQ(mUsers->mKnownAccounts.size(), 1u);
  EXPECT_TRUE(mLog.Contains("Sending game start packet to player: Ann\n"));

  // Loaded: the clock goes out four times a second until the client echoes it.
  client.Send({ePlayerInfo, eLoaded});
  ASSERT_TRUE(PollUntil([&] { return user->mState == User::eLoaded; }));
  // Set by hand so that the ping and the bytes of the answer below are exact.
  gGameClock = 5000;
  ASSERT_TRUE(PollUntil([&] { return client.Count(17, 0) >= 1; }, 0.1f));

  PacketData echo;
  echo.AddByte(eClockEcho);
  echo.AddByte(eClockEchoValue);
  // The echo is 1000 behind the clock of 5000, and this difference becomes the ping.
  echo.AddInt(4000);
  client.Send(echo);
  // The first echo ends the loading. This user has no player yet, so it is asked to choose an
  // avatar.
  ASSERT_TRUE(PollUntil([&] { return client.Count(0, 7) == 1; }));
  EXPECT_EQ(user->mState, User::eChoosingAvatar);
  EXPECT_EQ(user->mPing, 1000.0f);
  ASSERT_EQ(client.Count(17, 1), 1u);
  for (const std::vector<uint8_t>& message : client.Messages())
    if (message[0] == 17 && message[1] == 1)
    {
      // After the id and sub-type comes 1 for the first answer, then the clock and the ping as
      // little-endian 32-bit values: 0x1388 is 5000 and 0x03E8 is 1000.
      EXPECT_EQ(message, (std::vector<uint8_t>{17, 1, 1, 0x88, 0x13, 0, 0, 0xE8, 0x03, 0, 0}));
    }

  // Later echoes answer unreliably with first = 0; an echo not older than the clock is ignored.
  client.Send(echo);
  // Turns the echoed 4000 (0x0FA0) into 5000 (0x1388). The two upper bytes are zero in both, so
  // changing the low two is enough.
  echo.mData[2] = 0x88;
  echo.mData[3] = 0x13;
  client.Send(echo);
  // The ignored echo produces no answer, so the probe shows that the server has read it before the
  // answers are counted.
  ASSERT_TRUE(Probe(client, 13));
  ASSERT_TRUE(PollUntil([&] { return client.Count(17, 1) == 2; }));
  EXPECT_EQ(client.Messages().back()[2], 0);
}

TEST_F(UserLoginTest, RequestedSharedFilesGoOutBeforeTheWorldDescription)
{
  // Written before the file system is initialized on the folder, so that it is there when the
  // shared files are collected.
  mFolder.Write("data/shared/scripts/readme.txt", std::string(5000, 'x'));
  FileSystem::Initialize(FileSystem::eServer, mFolder.File(""));
  std::vector<SharedFile> files = FileSystem::SharedFiles();
  ASSERT_EQ(files.size(), 1u);
  Start("Max Users=8\n");
  HeadlessClient& client = LoggedInAlone();
  // The acceptance has to be the first message, because the next check reads its size from the
  // front.
  ASSERT_EQ(client.Count(0, 0), 1u);
  EXPECT_GT(client.Messages().front().size(), 2u + 4u + 40u) << "the link list names the shared file";

  PacketData request;
  request.AddByte(eUserOptions);
  request.AddByte(eFileRequest);
  // The number of wanted files, followed by that many hashes. A count of 0, as in the other tests,
  // skips the transfer.
  request.AddUInt(1);
  request.AddString(files.front().mHash);
  client.Send(request);
  ASSERT_TRUE(PollUntil([&] { return client.Count(0, 3) == 1; }));
  // The loop keeps the last transfer message, so the comparison covers the entire file. If message
  // 0/2 never came, gameStart would stay 0 and the comparison would fail, as no index is below 0.
  size_t lastTransfer = 0;
  size_t gameStart = 0;
  for (size_t i = 0; i < client.Messages().size(); ++i)
  {
    if (client.Messages()[i][0] == 14)
      lastTransfer = i;
    if (client.Messages()[i][0] == 0 && client.Messages()[i][1] == 2)
      gameStart = i;
  }
  EXPECT_GE(client.Count(14), 3u) << "begin, data, end";
  EXPECT_LT(lastTransfer, gameStart);
  // The manager is destroyed first, while the file system that its transfers read from still
  // exists.
  mUsers.reset();
  FileSystem::Shutdown();
}

TEST_F(UserLoginTest, MessagesInTheWrongStateAreRefusedAndCounted)
{
  Start("Max Users=8\n");
  HeadlessClient& stranger = Connected();
  // A user that has not logged in has no name, which is why the log line expected below ends right
  // after the colon.
  ASSERT_TRUE(Probe(stranger, ePosition));
  EXPECT_TRUE(mLog.Contains("Invalid pre login packet recived from: \n"));

  HeadlessClient& client = LoggedInAlone();
  // The stranger never logged in and so is not among the loading users. The front one is Ann.
  User* user = mUsers->GetLoadingUsers().front().get();
  struct Case
  {
    const char* mWhat;
    std::vector<uint8_t> mBytes;
    const char* mLogLine; // null: refused without a line of its own
  };
  // The cases cover the different grounds for a refusal: an unknown id, a known id in the wrong
  // state, an unknown sub-type and a message too short for its fields. The view range needs two
  // floats, 8 bytes, and gets 2.
  const Case cases[] = {
    {"no such id", {13}, "Invalid packet recived from: Ann\n"},
    {"login again", LoginMessage({}), "Invalid packet recived from: Ann\n"},
    {"movement before the game", {ePosition, 0, 0}, "not allowed in this state, id 1"},
    {"avatar choice before it is asked for", {ePlayerInfo, eCreatePlayer, 0, 0, 0, 0},
     "not allowed in this state, id 12"},
    {"unknown player info", {ePlayerInfo, 9}, "Invalid PlayerInfo updateType recived from: Ann\n"},
    {"unknown crafting sub-type", {eCrafting, 7}, nullptr},
    {"short view range", {eUserOptions, eViewRange, 0, 0}, "malformed, id 7"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mWhat);
    // Each case starts the count anew, so that it waits for its own refusal.
    user->mRefusedMessages = 0;
    uint32_t before = mUsers->mMessagesRefused;
    client.Send(c.mBytes);
    // The refusal is counted twice, for the user and for the whole server. The user's count
    // decides about closing the connection, and the server's count only ever grows here.
    ASSERT_TRUE(PollUntil([&] { return user->mRefusedMessages == 1; }));
    EXPECT_EQ(mUsers->mMessagesRefused, before + 1);
    if (c.mLogLine != nullptr)
    {
      EXPECT_TRUE(mLog.Contains(c.mLogLine));
    }
  }

  // The "loaded" report before the world description changes nothing.
  client.Send({ePlayerInfo, eLoaded});
  // This message has a log line of its own, so the test waits for that instead of a refusal count.
  ASSERT_TRUE(PollUntil([&] { return mLog.Contains("User sent loaded packet at wrong time: Ann\n"); }));
  EXPECT_EQ(user->mState, User::eConnected);

  // Past the limit the connection is closed.
  for (int i = 0; i < User::kRefusedMessageLimit; ++i)
    client.Send({13});
  // The last case left one refusal on the user's count, so kRefusedMessageLimit more of them take
  // it past the limit and not just up to it.
  ASSERT_TRUE(PollUntil([&] { return client.Disconnects() == 1; }));
  EXPECT_EQ(mUsers->mRefusingConnectionsClosed, 1u);
}

// The admin list says ann while the user is called Ann, so the admin commands below work only
// because the names are compared without regard to case.
TEST_F(UserLoginTest, SmallMessagesOfALoggedInUser)
{
  Start("Max Users=8\nServer Admins=ann\n");
  HeadlessClient& client = LoggedInAlone();
  User* user = mUsers->GetLoadingUsers().front().get();

  PacketData view;
  view.AddByte(eUserOptions);
  view.AddByte(eViewRange);
  view.AddFloat(300.0f);
  view.AddFloat(120.0f);
  client.Send(view);
  client.Send({eUserOptions, eMapFlow, 1});
  client.Send({eStatusRequest, eServerStatus, 2});
  // Acknowledges a correction that was never sent. The pending count must stay at 0 and not drop
  // below it.
  client.Send({eJump, eCorrectionAck});
  PacketData slay;
  slay.AddByte(eAdminCommand);
  slay.AddByte(eAdminSlay);
  slay.AddString("Nobody");
  slay.AddString("for testing");
  client.Send(slay);
  client.Send({eAdminCommand, eAdminBan});
  // The messages of one client are handled in order, so an answer to an admin command means that
  // the options, the status request and the acknowledgement before it have taken effect.
  ASSERT_TRUE(PollUntil([&] { return client.Count(4) == 1; }));
  EXPECT_EQ(user->mMaxViewRange, 300.0f);
  EXPECT_EQ(user->mObjectRange, 120.0f);
  EXPECT_TRUE(user->mMapFlow);
  EXPECT_TRUE(user->mStatusSubscribed);
  EXPECT_EQ(user->mPendingCorrections, 0) << "an acknowledgement without a correction counts nothing";
  // Neither the slaying of an unknown player nor the ban without a name counts as a refused
  // message.
  EXPECT_EQ(user->mRefusedMessages, 0);

  client.Send({eAdminCommand, 9});
  ASSERT_TRUE(PollUntil([&] { return user->mRefusedMessages == 1; }));
  EXPECT_TRUE(mLog.Contains("Invalid AdminCommand updateType recived from: Ann\n"));

  // Renaming the user takes the admin rights away at once, because the list is compared with the
  // current name.
  user->mName = "Bob";
  client.Send({eAdminCommand, 9});
  ASSERT_TRUE(PollUntil([&] { return client.Count(4) == 2; }));
  const std::vector<uint8_t>& notAdmin = client.Messages().back();
  // The text begins after five leading bytes and ends with a terminator, which the comparison
  // leaves out.
  EXPECT_EQ(std::string(notAdmin.begin() + 5, notAdmin.end() - 1), "You are not an admin");
  // Still the 1 from before: someone who is not an admin gets a text, and the unknown sub-type is
  // not counted.
  EXPECT_EQ(user->mRefusedMessages, 1);
}

namespace
{
// A single-player user that has loaded the world description and waits for its first clock echo.
class GameStartTest : public UserLoginTest
{
protected:
  void SetUp() override
  {
    UserLoginTest::SetUp();
    gMaterials = &mMaterials;
    gNPCs = &mNPCs;
    // Two avatars make 0 and 1 the valid choices and 2 the first invalid one, which the avatar
    // test relies on.
    for (int i = 0; i < 2; ++i)
      mNPCs.AddAvatar(new AvatarData());
    Start("Max Users=8\n");
  }
  void TearDown() override
  {
    // The manager and its players go before the globals are cleared, so nothing is destroyed after
    // the materials and NPCs have disappeared from under it.
    mUsers.reset();
    gNPCs = nullptr;
    gMaterials = nullptr;
    UserLoginTest::TearDown();
  }
  // Another user in the game with a player (avatar 1, flashlight on).
  HeadlessClient& Other()
  {
    HeadlessClient& client = Connected();
    User* user = InGame(50);
    // The manager owns the player and hands back a reference, which stays usable for setting the
    // flashlight and attaching the user.
    Player& player = mUsers->AddPlayer(std::make_unique<Player>(50, 1));
    player.mFlashlight = true;
    user->AttachPlayer(player);
    return client;
  }
  // Takes a logged-in client through an empty file request and the loaded report. The user is
  // taken from the front of the loading users, so no other user may be loading at that time.
  User& Loaded(HeadlessClient& client)
  {
    PacketData request;
    request.AddByte(eUserOptions);
    request.AddByte(eFileRequest);
    request.AddUInt(0);
    client.Send(request);
    EXPECT_TRUE(PollUntil([&] { return client.Count(0, 3) == 1; }));
    client.Send({ePlayerInfo, eLoaded});
    User& user = *mUsers->GetLoadingUsers().front();
    EXPECT_TRUE(PollUntil([&] { return user.mState == User::eLoaded; }));
    return user;
  }
  // Repeats the clock values of the login test, an echo 1000 behind the clock, which the server
  // accepts as the first one. What follows depends on whether the account already has a player.
  void EchoClock(HeadlessClient& client)
  {
    gGameClock = 5000;
    PacketData echo;
    echo.AddByte(eClockEcho);
    echo.AddByte(eClockEchoValue);
    echo.AddInt(4000);
    client.Send(echo);
  }
  // Where each (id, sub-type) first came after the first message with `from`.
  static std::vector<std::pair<int, int>> After(const HeadlessClient& client, std::pair<int, int> from)
  {
    // Holds the keys of all messages from the first `from` onwards, that one and any repeats
    // included, and stays empty if it never came. A message of a single byte gets -1 as its
    // sub-type.
    std::vector<std::pair<int, int>> order;
    bool started = false;
    for (const std::vector<uint8_t>& message : client.Messages())
    {
      std::pair<int, int> key{message[0], message.size() > 1 ? message[1] : -1};
      started = started || key == from;
      if (started)
        order.push_back(key);
    }
    return order;
  }
  static size_t IndexOf(const std::vector<std::pair<int, int>>& order, std::pair<int, int> key)
  {
    // A key that is missing gives order.size(), one past the last index, so a missing message
    // fails the order checks as well.
    return size_t(std::find(order.begin(), order.end(), key) - order.begin());
  }

  MaterialManager mMaterials;
  NPCManager mNPCs;
};
} // namespace

TEST_F(GameStartTest, ReturningPlayerEntersOnTheFirstClockEcho)
{
  HeadlessClient& other = Other();
  // The single-player account is -1. A player already stored under it is what makes Ann a
  // returning player.
  mUsers->AddPlayer(std::make_unique<Player>(-1, 0));
  HeadlessClient& client = LoggedInAlone();
  User& user = Loaded(client);
  EchoClock(client);
  // Waits for both sides, since the entry is checked on the new client and on the player who was
  // there before.
  ASSERT_TRUE(PollUntil([&] { return client.Count(0, 8) == 1 && other.Count(3, 2) == 1; }));

  EXPECT_EQ(user.mState, User::eInGame);
  ASSERT_EQ(mUsers->GetUserCount(), 2u);
  // Index 0 belongs to account 50, which entered the game earlier.
  EXPECT_EQ(mUsers->GetUserAt(1), &user);
  ASSERT_NE(user.GetPlayer(), nullptr);
  EXPECT_EQ(user.GetPlayer()->mUser, &user);
  // Compared with a tolerance, because some time has passed between the game start and this check.
  EXPECT_NEAR(user.GetPlayer()->mSpawnProtection, Player::kSpawnProtection, 1.0f) << "counting down since the game start";
  EXPECT_EQ(client.Count(0, 7), 0u) << "a returning player chooses no avatar";

  std::vector<std::pair<int, int>> order = After(client, {0, 8});
  std::vector<std::pair<int, int>> expected = {{0, 8}, {17, 2}, {1, 2}, {0, 6}, {1, 8}, {17, 3}, {3, 2}, {3, 7}, {3, 8}};
  // Compares neighbours by their first appearance, so other messages may lie in between. A chain
  // of such pairs fixes the order of the whole list.
  for (size_t i = 1; i < expected.size(); ++i)
    EXPECT_LT(IndexOf(order, expected[i - 1]), IndexOf(order, expected[i])) << expected[i].first << "/" << expected[i].second;
  EXPECT_LT(IndexOf(order, {3, 8}), IndexOf(order, {1, 1})) << "vitals after the other players";
  // Shows that the vitals did arrive: a missing key would give the size itself and satisfy the
  // check before this one.
  EXPECT_LT(IndexOf(order, {1, 1}), order.size());

  // The others hear of the new player: account, name, just joined, avatar.
  for (const std::vector<uint8_t>& message : other.Messages())
    if (message[0] == 3 && message[1] == 2)
    {
      // The four 0xFF bytes are account -1, and the name ends with its terminator.
      EXPECT_EQ(message, (std::vector<uint8_t>{3, 2, 0xFF, 0xFF, 0xFF, 0xFF, 'A', 'n', 'n', 0, 1, 0, 0, 0, 0}));
    }
  EXPECT_TRUE(mLog.Contains("User has started game: Ann\n"));
}

TEST_F(GameStartTest, NewPlayerChoosesAnAvatarAndIsPlacedFirst)
{
  HeadlessClient& client = LoggedInAlone();
  User& user = Loaded(client);
  EchoClock(client);
  ASSERT_TRUE(PollUntil([&] { return client.Count(0, 7) == 1; }));
  EXPECT_EQ(user.mState, User::eChoosingAvatar);

  // An avatar that does not exist is ignored; the choice waits.
  client.Send({ePlayerInfo, eCreatePlayer, 2, 0, 0, 0});
  client.Send({ePlayerInfo, eCreatePlayer, 1, 0, 0, 0});
  // Messages are handled in order, so entering the game here also means that the invalid choice
  // before it has been dealt with.
  ASSERT_TRUE(PollUntil([&] { return client.Count(0, 8) == 1; }));
  ASSERT_NE(mUsers->FindPlayerById(-1), nullptr);
  // The ignored choice must not have left a player behind.
  EXPECT_EQ(mUsers->GetPlayers().size(), 1u);
  EXPECT_EQ(mUsers->FindPlayerById(-1)->mAvatar, 1);
  EXPECT_EQ(user.mState, User::eInGame);
  std::vector<std::pair<int, int>> order = After(client, {0, 8});
  ASSERT_GE(order.size(), 3u);
  // Unlike the returning player's test, this one compares exact positions: nothing may come
  // between the game start and these two messages.
  EXPECT_EQ(order[1], std::make_pair(17, 2)) << "the spawn search's position comes before any other state";
  EXPECT_EQ(order[2], std::make_pair(1, 2));
  // `order` is an unbroken tail of the received messages, so the difference in size is the index
  // of its first one. With 20 messages and 8 in the tail, that is index 12.
  const std::vector<uint8_t>& inGame = client.Messages()[client.Messages().size() - order.size()];
  EXPECT_EQ(inGame, (std::vector<uint8_t>{0, 8, 1, 0, 0, 0}));

  // A second choice in the game is refused.
  client.Send({ePlayerInfo, eCreatePlayer, 0, 0, 0, 0});
  ASSERT_TRUE(PollUntil([&] { return user.mRefusedMessages == 1; }));
  // A refused choice must neither replace the player nor add another one.
  EXPECT_EQ(mUsers->GetPlayers().size(), 1u);
}
