// The announce service and a server's announce client over loopback.
#include "AnnounceService/Core/AccountStore.h"
#include "AnnounceService/Core/AnnounceServer.h"
#include "Server/Announce/Announce.h"
#include "Server/Announce/AnnounceUsers.h"
#include "Platform/Peer/NatPunchthroughClient.h"
#include "Platform/Peer/Peer.h"
#include "Shared/Foundation/PacketData.h"
#include "Support/HeadlessClient.h"
#include "Support/LogCapture.h"
#include "Support/UdpLoopback.h"


#include <map>

namespace
{
// The hash that Login sends unless told otherwise. It has the full 64 digits, as a short one such
// as "ABC" is refused before any account is looked up.
const std::string kHash(64, 'A');

// Takes the place of the game server's users for Announce: mNames feeds the keep-alives, and the
// verdicts that find a waiting login are recorded for the tests to read.
struct FakeUsers : AnnounceUsers
{
  std::vector<std::string> mNames;
  std::vector<std::tuple<int32_t, int32_t, bool, std::string>> mVerdicts;
  // The serial of the one login that waits. A verdict for serial 7 is recorded, one for serial 8
  // finds nobody.
  int32_t mWaitingSerial = 7;
  std::vector<std::string> InGameUserNames() const override { return mNames; }
  bool LoginVerdict(int32_t accountId, int32_t serial, bool valid, const std::string& accountName) override
  {
    // Returning false before anything is recorded keeps mVerdicts to the verdicts that found their
    // user.
    if (serial != mWaitingSerial)
      return false;
    mVerdicts.emplace_back(accountId, serial, valid, accountName);
    return true;
  }
  // Every verification goes out; the verdict finds its user or not.
  bool AwaitsVerdict(int32_t, int32_t) const override { return true; }
  void VerdictsLost() override { ++mVerdictsLost; }
  int mVerdictsLost = 0;
};

// A game client of the service: greets it with raw bytes and keeps every reply.
struct GameClient
{
  Network mNetwork{"client"};
  NetConnection* mConnection = nullptr;
  std::vector<std::vector<uint8_t>> mMessages;
  bool mDisconnected = false;
  bool mFailed = false;

  // Each client on its own loopback address: the service refuses a second connection from one
  // address within 100 ms.
  GameClient()
  {
    // The count starts at 2 because the service and the game server use 127.0.0.1. It is static
    // and never reset, so clients of later tests in the same process get new addresses too.
    static int next = 2;
    EXPECT_EQ(mNetwork.Init(SocketDescriptor{0, "127.0.0." + std::to_string(next++)}), 0);
  }
  void Connect(uint16_t port, const PeerPublicKey& key)
  {
    // The outcome comes later, through Adopt or Failed while the network is polled, so mConnection
    // stays null until then. The key is the one the service is expected to hold.
    mNetwork.ConnectTo("127.0.0.1", port, Callback<void(NetConnection*)>::Bind<&GameClient::Adopt>(this),
                       Callback<void()>::Bind<&GameClient::Failed>(this), &key);
  }
  // The receive and disconnect callbacks belong to the connection, so they can be set only once it
  // exists.
  void Adopt(NetConnection* connection)
  {
    mConnection = connection;
    connection->mReceive = Callback<int(PacketData&)>::Bind<&GameClient::Receive>(this);
    connection->mDisconnect = Callback<void(int)>::Bind<&GameClient::Lost>(this);
  }
  int Receive(PacketData& message)
  {
    // The bytes are copied, so a test can read them long after the callback has returned.
    mMessages.emplace_back(message.mData.begin(), message.mData.end());
    return 0;
  }
  // The pointer is cleared with the loss, so that a closed connection is not used again.
  void Lost(int) { mDisconnected = true, mConnection = nullptr; }
  void Failed() { mFailed = true; }
  // Picks the messages whose first four bytes hold the type, low byte first: type 5 would be 5, 0,
  // 0, 0. Only types up to 255 can match, and shorter messages are passed over. The copies still
  // begin with the type, so a reader has to skip it.
  std::vector<std::vector<uint8_t>> OfType(int32_t type) const
  {
    std::vector<std::vector<uint8_t>> found;
    for (const auto& message : mMessages)
      if (message.size() >= 4 && message[0] == uint8_t(type) && message[1] == 0 && message[2] == 0 && message[3] == 0)
        found.push_back(message);
    return found;
  }
};

// Runs the service, a game server's network and the clients in one thread over loopback. Nothing
// moves unless a test polls, so each wait goes through Until. SetUp starts the service and fills
// mSettings; a test changes those settings before StartClient, which hands them to the announce
// client.
class AnnounceServiceTest : public testing::Test
{
protected:
  void SetUp() override
  {
    // The database is a new file for each test, so account ids and names never carry over from
    // another test.
    ASSERT_EQ(mAccounts.Open((mFolder.Path() / "accounts.db").string()), 0);
    ASSERT_EQ(mServiceKeys.Generate(), 0);
    ASSERT_EQ(mService.Start(SocketDescriptor{0, "127.0.0.1"}, mServiceKeys), 0);
    ASSERT_EQ(mServerKeys.Generate(), 0);
    // The game port opens before any registration, because the service checks that it can be
    // reached before the server counts as connected.
    ASSERT_EQ(mGameNetwork.Init(SocketDescriptor{0, "127.0.0.1"}, 8, 8, &mServerKeys), 0);
    mSettings.mServiceAddress = "127.0.0.1";
    // Start was given port 0, so the system chose the port and it can be read only after the
    // start.
    mSettings.mServicePort = mService.GetNetwork().GetPeer()->GetBoundPort();
    mSettings.mServiceKey = mServiceKeys.GetPublicKey();
    mSettings.mName = "Loop Server";
    mSettings.mDescription = "A test";
    mSettings.mAddress = "127.0.0.1";
    mSettings.mPort = mGameNetwork.GetPeer()->GetBoundPort();
    mSettings.mMaxUsers = 16;
    // The same key pair runs the game network, so a player who takes the key from the list can
    // join with it.
    mSettings.mServerKey = mServerKeys.GetPublicKey();
    // At 50 ms a keep-alive falls due after about five steps of Calc(0.01f), which keeps the tests
    // short.
    mSettings.mKeepAliveSeconds = 0.05f;
    mGameNetwork.SetConnectionAttemptTiming(2, 100);
  }

  // One step of every party's network. Announce::Calc is not among them: keep-alives, queued
  // verifications and retries advance only in tests that call it themselves.
  void Poll()
  {
    mService.Calc();
    mGameNetwork.Calc();
    for (GameClient* client : mClients)
      client->mNetwork.Calc();
  }
  // Polls until the condition holds; false means that the time ran out first.
  bool Until(const std::function<bool()>& done) { return PumpUntil([&] { Poll(); }, done); }

  // A client greeting; waits for its login answer.
  void Greet(GameClient& client, const std::vector<uint8_t>& greeting)
  {
    // The client is added before it connects, since Poll drives only the clients in this list and
    // the wait below would otherwise never end well.
    mClients.push_back(&client);
    client.Connect(mSettings.mServicePort, mServiceKeys.GetPublicKey());
    ASSERT_TRUE(Until([&] { return client.mConnection != nullptr; }));
    PacketData message(greeting.data(), uint32_t(greeting.size()));
    // The method returns as soon as the greeting is sent. Callers wait for the reply they need, as
    // LogIn does for the end of the server list.
    message.Send(client.mConnection);
  }
  static std::vector<uint8_t> Login(const std::string& name, bool create, const std::string& hash = kHash)
  {
    // The greeting is returned as bytes rather than sent, so that tests can damage it first.
    PacketData message;
    AnnounceProtocol::WriteClientLogin(message, {create, name, hash});
    return {message.mData.begin(), message.mData.end()};
  }
  // Logs in (creating the account) and returns the accepted account values.
  Account LogIn(GameClient& client, const std::string& name, bool create)
  {
    Greet(client, Login(name, create));
    // The end of the list comes after the login answer and the entries, so all of them can be read
    // once it is here. A refused login gets no list and runs into the time limit.
    EXPECT_TRUE(Until([&] { return !client.OfType(AnnounceProtocol::eServerListDone).empty(); }));
    auto answers = client.OfType(AnnounceProtocol::eLoginAnswer);
    // Without an answer the caller gets an untouched Account, which is why tests check that its id
    // is above 0.
    Account account;
    if (answers.empty())
      return account;
    PacketData answer(answers[0].data(), uint32_t(answers[0].size()));
    // Skips the message type; the answer, the account id and the account number follow in this
    // order.
    answer.GetInt();
    EXPECT_EQ(answer.GetInt(), AnnounceProtocol::eLoginAccepted);
    account.mId = answer.GetInt();
    account.mNumber = answer.GetInt();
    return account;
  }
  Announce& StartClient()
  {
    // The announce client shares the game port's network, so the service sees the registration
    // come from the same peer that players join. The last argument turns single player off.
    mClient = std::make_unique<Announce>(mGameNetwork, mUsers, mSettings, false);
    mClient->Connect();
    return *mClient;
  }

  // The same folder as the log's: made first, so the log's file stays.
  TempFolder mFolder;
  LogCapture mLog;
  // Declared before mService, which works on this store, so that the store is destroyed after it.
  AccountStore mAccounts;
  PeerKeyPair mServiceKeys;
  PeerKeyPair mServerKeys;
  AnnounceServer mService{mAccounts};
  Network mGameNetwork{"game"};
  AnnounceSettings mSettings;
  FakeUsers mUsers;
  // Declared after the network, the users and the settings it is given, so that it goes before
  // them.
  std::unique_ptr<Announce> mClient;
  // Pointers to clients that live in the test's own scope. A test that makes one client per loop
  // pass has to pop it before the pass ends.
  std::vector<GameClient*> mClients;
};

// The token a player shows to the server with this number. It is bound to that server: one made
// for serverNumber + 1 fails verification.
std::string Token(const Account& account, int32_t serverNumber)
{
  return HeadlessClient::Token(account.mId, account.mNumber, serverNumber);
}

// Pins the exact bytes on the wire, which both programs have to agree on.
TEST(AnnounceProtocolTest, RegisterAndKeepAliveBytes)
{
  AnnounceProtocol::Register reg;
  reg.mName = "N";
  reg.mDescription = "D";
  reg.mAddress = "";
  // Eight different bytes, so that a wrong byte order shows: the value has to go out as 8, 7, 6
  // and so on down to 1.
  reg.mGuid = 0x0102030405060708ull;
  reg.mPort = 4000;
  reg.mUserCount = 2;
  reg.mMaxUsers = 16;
  reg.mPublicKey.fill(0xAB);
  PacketData message;
  AnnounceProtocol::WriteRegister(message, reg);
  std::vector<uint8_t> bytes(message.mData.begin(), message.mData.end());
  auto header = AnnounceProtocol::MasterListHeader();
  std::vector<uint8_t> expected(header.begin(), header.end());
  // What follows the header: texts end with a zero, so the empty address is a single 0, and
  // numbers go low byte first, so port 4000 (0x0FA0) is A0 0F 00 00.
  std::vector<uint8_t> rest = {0, 0xFF, 0xFF, 0xFF, 0xFF, 68, 0, 0, 0, 68, 0, 0, 0, 68, 0, 0, 0, 'N', 0, 'D', 0, 0,
                               8,    7,    6,    5,    4, 3, 2, 1, 0xA0, 0x0F, 0, 0, 2, 0, 0, 0, 16, 0, 0, 0};
  expected.insert(expected.end(), rest.begin(), rest.end());
  // The public key closes the message as 64 plain bytes without a length.
  expected.insert(expected.end(), 64, 0xAB);
  EXPECT_EQ(bytes, expected);

  PacketData empty;
  // With no users the message still has its full 12 bytes: the type, a count of 0 and four closing
  // bytes.
  AnnounceProtocol::WriteKeepAlive(empty, {});
  EXPECT_EQ(std::vector<uint8_t>(empty.mData.begin(), empty.mData.end()),
            (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x41}));
  PacketData two;
  // The names follow the fixed part, each ended by a zero: 12 bytes, 2 for "a" and 3 for "bc" make
  // 17.
  AnnounceProtocol::WriteKeepAlive(two, {{"a", "bc"}});
  EXPECT_EQ(std::vector<uint8_t>(two.mData.begin(), two.mData.end()),
            (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0x20, 0x41, 'a', 0, 'b', 'c', 0}));
}

TEST_F(AnnounceServiceTest, ServerRegistersIsVerifiedListedAndKeptAlive)
{
  Announce& client = StartClient();
  // Connect only begins the attempt; the state changes later, while the networks are polled.
  EXPECT_EQ(client.GetState(), Announce::eConnecting);
  ASSERT_TRUE(Until([&] { return client.GetState() == Announce::eConnected; }));
  EXPECT_TRUE(mLog.Contains("Connected to Announce server"));

  // The registration could not know these names, so a count of 2 in the list has to come from a
  // keep-alive.
  mUsers.mNames = {"alice", "bob"};
  ASSERT_TRUE(Until([&] {
    // Each pass gives the client 10 ms of its own time, whatever the clock says, so that
    // keep-alives fall due.
    client.Calc(0.01f);
    auto list = mService.GetServerList();
    return list.size() == 1 && list[0].mUserCount == 2;
  }));

  GameClient player;
  LogIn(player, "Player", true);
  auto entries = player.OfType(AnnounceProtocol::eServerListEntry);
  ASSERT_EQ(entries.size(), 1u);
  PacketData entry(entries[0].data(), uint32_t(entries[0].size()));
  // The reads below follow the entry's fixed order, so a field added or moved in the protocol
  // breaks them from that point on.
  entry.GetInt();
  EXPECT_EQ(entry.GetInt(), mSettings.mPort);
  EXPECT_EQ(entry.GetString(), "127.0.0.1");
  EXPECT_EQ(entry.GetByte(), 0); // the player is on another loopback address
  // The listed GUID is that of the game network's peer, which a player later names as the target
  // of a punchthrough.
  EXPECT_EQ(entry.GetUInt64(), mGameNetwork.GetPeer()->GetMyGuid());
  EXPECT_EQ(entry.GetString(), "Loop Server");
  EXPECT_EQ(entry.GetInt(), 2);
  // The list is preceded by a message to clear the old one, so a client that asks again does not
  // keep stale entries.
  EXPECT_FALSE(player.OfType(AnnounceProtocol::eClearServerList).empty());
}

TEST_F(AnnounceServiceTest, UnreachablePortGivesTheFailedVerdict)
{
  // A bound socket that nobody reads: the port is taken, so no other program can answer on it, and
  // the service's check meets silence.
  int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // The address was bound with port 0; this asks which port the system chose.
  socklen_t length = sizeof(address);
  ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
  mSettings.mPort = ntohs(address.sin_port);
  // Shortens the service's wait for the silent port, so that the verdict arrives well within the
  // test's own time limit.
  mService.mReachabilityTimeoutMs = 300;
  Announce& client = StartClient();
  ASSERT_TRUE(Until([&] { return client.GetState() == Announce::ePortUnreachable; }));
  ::close(silent);
}

TEST_F(AnnounceServiceTest, LoginVerificationTiesTokenNameAccountAndServer)
{
  Announce& client = StartClient();
  // The server is listed once it is connected, and only then does it have the number that the
  // tokens below need.
  ASSERT_TRUE(Until([&] { return client.GetState() == Announce::eConnected; }));
  GameClient player;
  Account account = LogIn(player, "Walker", true);
  ASSERT_GT(account.mId, 0);
  int32_t serverNumber = mService.GetServerList().at(0).mServerNumber;
  Account unknown = account;
  // The fresh database holds one account, so an id 100 higher belongs to nobody.
  unknown.mId = account.mId + 100;

  struct Case
  {
    const char* mWhat;
    std::string mName;
    int32_t mAccountId;
    std::string mToken;
    bool mValid;
    std::string mAccountName; // as registered, for a valid login only
  };
  // Each bad case breaks one tie only: the server number, the account, the name or the token
  // itself. The good one sends "walker" and has to get the registered spelling "Walker" back.
  const Case cases[] = {
      {"good token", "walker", account.mId, Token(account, serverNumber), true, "Walker"},
      {"token for another server", "Walker", account.mId, Token(account, serverNumber + 1), false, ""},
      {"unknown account", "Walker", unknown.mId, Token(unknown, serverNumber), false, ""},
      {"another user's name", "Other", account.mId, Token(account, serverNumber), false, ""},
      {"garbage token", "Walker", account.mId, "'; DROP TABLE accounts; --", false, ""},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mWhat);
    // Emptied for each case, so that the wait below ends with this case's verdict and not with an
    // earlier one.
    mUsers.mVerdicts.clear();
    // The serial 7 is the one FakeUsers waits for, so valid and invalid verdicts alike are
    // recorded.
    ASSERT_TRUE(client.SendVerifyLogin({c.mName, c.mAccountId, 7, c.mToken}));
    ASSERT_TRUE(Until([&] { return !mUsers.mVerdicts.empty(); }));
    // The account id comes back in a refusal too, which lets the server match it to the waiting
    // user.
    EXPECT_EQ(std::get<0>(mUsers.mVerdicts[0]), c.mAccountId);
    EXPECT_EQ(std::get<2>(mUsers.mVerdicts[0]), c.mValid);
    EXPECT_EQ(std::get<3>(mUsers.mVerdicts[0]), c.mAccountName);
  }
  // A verdict nobody waits for.
  ASSERT_TRUE(client.SendVerifyLogin({"Walker", account.mId, 8, Token(account, serverNumber)}));
  // Serial 8 makes LoginVerdict return false, and the log line is the only trace of that verdict.
  ASSERT_TRUE(Until([&] { return mLog.Contains("User not found"); }));
  // The SQL text sent as a token above did not touch the table.
  EXPECT_TRUE(mAccounts.Find(account.mId).has_value());
}

// A burst of joining players: the verifications beyond the service's limit for this server wait
// their turn instead of getting the server disconnected, and every one is answered.
TEST_F(AnnounceServiceTest, VerificationsBeyondTheServiceLimitWaitTheirTurn)
{
  // Keep-alives are messages to the service as well; at the usual 50 ms they would mix with the
  // burst.
  mSettings.mKeepAliveSeconds = 10.0f;
  Announce& client = StartClient();
  ASSERT_TRUE(Until([&] { return client.GetState() == Announce::eConnected; }));
  Account account;
  // The account is made directly in the store that the service uses, so no player has to log in
  // for it.
  ASSERT_EQ(mAccounts.Create("Walker", kHash, account), AccountStore::eOk);
  std::string token = Token(account, mService.GetServerList().at(0).mServerNumber);
  // The limit grows with the server's places, so the burst is counted from it: 40 more than the
  // service takes at once.
  const size_t burst = AnnounceProtocol::ServerMessageLimit(mSettings.mMaxUsers) + 40;
  for (size_t i = 0; i < burst; ++i)
    ASSERT_TRUE(client.SendVerifyLogin({"Walker", account.mId, 7, token}));
  // Had the client sent the full limit at once, exactly 40 would be left. More than 40 shows that
  // it stops short of the limit.
  EXPECT_GT(client.CountQueuedVerifications(), 40u);
  // Calc is what releases the queued verifications, so it has to run beside Poll. The wait is
  // given 8000 ms because the rest goes out only as the limit allows.
  ASSERT_TRUE(PumpUntil([&] { Poll(); client.Calc(0.01f); }, [&] { return mUsers.mVerdicts.size() == burst; }, 8000));
  EXPECT_EQ(client.CountQueuedVerifications(), 0u);
  EXPECT_TRUE(client.IsConnected());
  EXPECT_FALSE(mLog.Contains("Too many announce messages"));
  // A lost connection would have given up the waiting logins, so a count of 0 shows that each got
  // a real verdict.
  EXPECT_EQ(mUsers.mVerdictsLost, 0);
}

TEST_F(AnnounceServiceTest, LoginAnswers)
{
  GameClient creator;
  // Stored as "Miner"; the cases below use other spellings of it to show that names are compared
  // without regard to case.
  Account created = LogIn(creator, "Miner", true);
  ASSERT_GT(created.mId, 0);

  struct Case
  {
    const char* mWhat;
    std::vector<uint8_t> mGreeting;
    int32_t mAnswer;
  };
  const Case cases[] = {
      {"login in another case", Login("MINER", false), AnnounceProtocol::eLoginAccepted},
      {"wrong password", Login("Miner", false, std::string(64, 'B')), AnnounceProtocol::eInvalidPassword},
      {"unknown name", Login("Nobody", false), AnnounceProtocol::eInvalidUsername},
      {"name taken in another case", Login("miner", true), AnnounceProtocol::eInvalidUsername},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mWhat);
    // The greeting is the first message of a connection, so each case needs a client of its own.
    GameClient client;
    Greet(client, c.mGreeting);
    ASSERT_TRUE(Until([&] { return !client.OfType(AnnounceProtocol::eLoginAnswer).empty(); }));
    PacketData answer(client.OfType(AnnounceProtocol::eLoginAnswer)[0].data(), 8);
    answer.GetInt();
    EXPECT_EQ(answer.GetInt(), c.mAnswer);
    if (c.mAnswer != AnnounceProtocol::eLoginAccepted)
    {
      // A refused player is disconnected after the answer, while an accepted one stays connected.
      EXPECT_TRUE(Until([&] { return client.mDisconnected; }));
    }
    // The client is destroyed at the end of this pass, and Poll would otherwise go on using its
    // pointer.
    mClients.pop_back();
  }
}

TEST_F(AnnounceServiceTest, BadInputIsRefusedAndStoresNothing)
{
  auto header = AnnounceProtocol::MasterListHeader();
  auto withHeader = [&](std::vector<uint8_t> rest) {
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
  };
  std::vector<uint8_t> wrongHeader = Login("Eve", true);
  // One flipped bit is enough for the header to be refused.
  wrongHeader[3] ^= 1;
  std::vector<uint8_t> wrongVersion = Login("Eve", true);
  // The low byte of the version, which stands behind the header and two single bytes. It turns 68
  // into 67.
  wrongVersion[18] = 67;
  std::vector<uint8_t> truncated = Login("Eve", true);
  // Cuts into the hash at the end of the message, so its closing zero is missing.
  truncated.resize(truncated.size() - 10);

  PacketData badRegister;
  AnnounceProtocol::Register reg;
  reg.mName = "Bad";
  reg.mPort = 4000;
  reg.mPublicKey.fill(1); // fails its check half
  AnnounceProtocol::WriteRegister(badRegister, reg);

  // Each greeting has one thing wrong, so a case that is let through points at the check that
  // failed. The last one is a message type alone, too short to hold the header.
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"wrong header", wrongHeader},
      {"unknown peer kind", withHeader({7, 0, 68, 0, 0, 0})},
      {"wrong version", wrongVersion},
      {"truncated", truncated},
      {"short hash", Login("Eve", true, "ABC")},
      {"control characters in the name", Login("E\x01ve", true)},
      {"name too long", Login(std::string(40, 'e'), true)},
      {"damaged server key", {badRegister.mData.begin(), badRegister.mData.end()}},
      {"a bare type", {2, 0, 0, 0}},
  };
  for (const auto& [what, greeting] : cases)
  {
    SCOPED_TRACE(what);
    GameClient client;
    Greet(client, greeting);
    // Malformed input is cut off without a login answer, unlike a well-formed login with a wrong
    // name or password, which is told why.
    EXPECT_TRUE(Until([&] { return client.mDisconnected; }));
    EXPECT_TRUE(client.OfType(AnnounceProtocol::eLoginAnswer).empty());
    mClients.pop_back();
  }
  Account none;
  // Several of the greetings asked for an account to be made. The answer has to be that there is
  // no such account; a wrong password would mean that one was stored.
  EXPECT_EQ(mAccounts.Check("Eve", kHash, none), AccountStore::eNoSuchAccount);
  EXPECT_TRUE(mService.GetServerList().empty());
  EXPECT_TRUE(mLog.Contains("Refused"));

  // SQL-like text is only ever a value.
  GameClient sql;
  // The quotes are part of the name: the account is found under exactly this text, and the similar
  // text below, which would be true as a condition, finds nothing.
  Account account = LogIn(sql, "x' OR '1'='1", true);
  ASSERT_GT(account.mId, 0);
  EXPECT_EQ(mAccounts.Check("x' OR '1'='1", kHash, none), AccountStore::eOk);
  EXPECT_EQ(mAccounts.Check("x' OR 1=1 --", kHash, none), AccountStore::eNoSuchAccount);
}

TEST_F(AnnounceServiceTest, MessageFloodClosesTheConnection)
{
  GameClient flooder;
  LogIn(flooder, "Flood", true);
  // The requests go out without a poll between them, so they reach the service as one burst and
  // the connection cannot become null within the loop.
  for (int i = 0; i < 80; ++i)
  {
    PacketData request;
    AnnounceProtocol::WriteType(request, AnnounceProtocol::eServerListRequest);
    request.Send(flooder.mConnection);
  }
  EXPECT_TRUE(Until([&] { return flooder.mDisconnected; }));
  EXPECT_TRUE(mLog.Contains("Too many announce messages"));
}

TEST_F(AnnounceServiceTest, UnreachableServiceRetriesWithBackOff)
{
  mSettings.mServicePort = 1; // nothing answers there
  // The wait between attempts grows up to this limit; 0.2 s leaves room for the step to 0.1 s that
  // is checked below.
  mSettings.mMaxRetrySeconds = 0.2f;
  Announce& client = StartClient();
  ASSERT_TRUE(Until([&] { return client.GetState() == Announce::eFailed; }));
  EXPECT_TRUE(mLog.Contains("Could not connect to Announce server"));
  // 60 ms is longer than the first wait, so this one step starts the next attempt.
  client.Calc(0.06f);
  EXPECT_EQ(client.GetState(), Announce::eReconnecting);
  ASSERT_TRUE(Until([&] { return client.GetState() == Announce::eFailed; }));
  // The second failure has raised the wait to 0.1 s, so the same step of 0.06 s is no longer
  // enough.
  EXPECT_FLOAT_EQ(client.GetRetrySeconds(), 0.1f);
  client.Calc(0.06f);
  EXPECT_EQ(client.GetState(), Announce::eFailed); // now waits longer
  // Without a connection the request is turned down at once instead of being queued, so the caller
  // knows that no verdict will come.
  EXPECT_FALSE(client.SendVerifyLogin({"a", 1, 1, "t"}));
}

TEST_F(AnnounceServiceTest, SinglePlayerNeverConnects)
{
  Announce client(mGameNetwork, mUsers, mSettings, true);
  client.Connect();
  // 100 seconds pass in one step, far beyond any keep-alive or retry time set here, and still
  // nothing may start.
  client.Calc(100.0f);
  EXPECT_EQ(client.GetState(), Announce::eSinglePlayer);
  EXPECT_EQ(mGameNetwork.GetAttemptCount(), 0u);
}

TEST(AccountStoreTest, AccountsSurviveARestart)
{
  TempFolder folder;
  LogCapture log;
  std::string path = (folder.Path() / "accounts.db").string();
  Account created;
  {
    // The inner scope ends the first store and so closes its database, before the file is read and
    // opened again.
    AccountStore store;
    ASSERT_EQ(store.Open(path), 0);
    ASSERT_EQ(store.Create("Keeper", kHash, created), AccountStore::eOk);
    ASSERT_EQ(store.SetEmail(created.mId, "k@example.org"), AccountStore::eOk);
  }
  // The file must not be readable by other users of the machine.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::others_read,
            std::filesystem::perms::none);
  std::ifstream file(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The hash a client sends is all it takes to log in, so the file must not contain it as text.
  EXPECT_EQ(bytes.find(kHash), std::string::npos) << "the client's hash is stored in the clear";

  AccountStore store;
  ASSERT_EQ(store.Open(path), 0);
  Account found;
  // The lower-case name finds the account, and the result carries the name as it was registered.
  ASSERT_EQ(store.Check("keeper", kHash, found), AccountStore::eOk);
  EXPECT_EQ(found.mId, created.mId);
  EXPECT_EQ(found.mNumber, created.mNumber);
  EXPECT_EQ(found.mName, "Keeper");
  EXPECT_EQ(store.Check("Keeper", std::string(64, 'C'), found), AccountStore::eWrongPassword);
  // The hash that was refused a line earlier opens the account after the change.
  ASSERT_EQ(store.SetPassword(created.mId, std::string(64, 'C')), AccountStore::eOk);
  EXPECT_EQ(store.Check("Keeper", std::string(64, 'C'), found), AccountStore::eOk);
  EXPECT_EQ(store.Create("KEEPER", kHash, found), AccountStore::eNameTaken);
}
} // namespace

namespace
{
// What a network's NAT-punchthrough callback reported.
struct NatResults
{
  // The id tells apart the reasons for a failure, which all have a success value of 0.
  struct Result
  {
    int mSuccess;
    uint8_t mId;
    SystemAddress mAddress;
    PeerGuid mTarget;
  };
  std::vector<Result> mResults;
  // The network keeps a pointer to this object, so the object has to outlive the polling or the
  // callback has to be cleared first.
  explicit NatResults(Network& network)
  {
    network.mNatCallback = Callback<void(int, const PeerPacket&, PeerGuid)>::Bind<&NatResults::On>(this);
  }
  void On(int success, const PeerPacket& packet, PeerGuid target)
  {
    // The first byte of the packet is its message id.
    mResults.push_back({success, packet.mData[0], packet.mAddress, target});
  }
};

SystemAddress LoopbackAt(uint16_t port)
{
  SystemAddress address;
  address.SetHost("127.0.0.1");
  address.mPort = port;
  return address;
}
} // namespace

TEST_F(AnnounceServiceTest, PunchthroughThroughTheServiceOpensARouteToAListedServer)
{
  Announce& server = StartClient();
  ASSERT_TRUE(Until([&] { return server.GetState() == Announce::eConnected; }));
  // The announce client has its punching side ready once it is connected; without it the server
  // could not answer the service's request.
  ASSERT_NE(server.GetPunchthrough(), nullptr);
  GameClient player;
  LogIn(player, "Joiner", true);
  ASSERT_NE(player.mConnection, nullptr);
  // The service's peer arranges the punchthrough, and it is named by the GUID of the player's
  // connection to it.
  NatPunchthroughClient punch(*player.mNetwork.GetPeer(), player.mConnection->mGuid);
  NatResults results(player.mNetwork);
  PeerGuid serverGuid = mGameNetwork.GetPeer()->GetMyGuid();
  // This only sends the request. The service, the server and the player then take their steps
  // while Until polls them.
  ASSERT_TRUE(punch.OpenNat(serverGuid));
  ASSERT_TRUE(Until([&] { return !results.mResults.empty(); }));
  // One request has to give one result.
  ASSERT_EQ(results.mResults.size(), 1u);
  EXPECT_EQ(results.mResults[0].mSuccess, 1);
  EXPECT_EQ(results.mResults[0].mId, eNatPunchthroughSucceeded);
  EXPECT_EQ(results.mResults[0].mTarget, serverGuid);
  const SystemAddress route = results.mResults[0].mAddress;
  // The route ends at the game port itself, because the server announces and punches from that
  // same network.
  EXPECT_EQ(route, LoopbackAt(mSettings.mPort));
  EXPECT_TRUE(mLog.Contains("NAT punchthrough from " + NatPunchthroughMessages::GuidText(player.mNetwork.GetPeer()->GetMyGuid()) +
                            " to " + NatPunchthroughMessages::GuidText(serverGuid)));

  // The player joins over the route, securely with the listed key.
  PeerPublicKey listedKey = mServerKeys.GetPublicKey();
  // Both ends have to report the connection: the player through Connected and the game server
  // through Accepted.
  struct Join
  {
    bool mJoined = false;
    bool mAccepted = false;
    void Connected(NetConnection*) { mJoined = true; }
    void Accepted(NetConnection*) { mAccepted = true; }
  } join;
  // Set only after the registration is complete, so that what it reports is the player joining.
  mGameNetwork.mListener = Callback<void(NetConnection*)>::Bind<&Join::Accepted>(&join);
  player.mNetwork.ConnectTo(route.ToString(), route.mPort, Callback<void(NetConnection*)>::Bind<&Join::Connected>(&join),
                            {}, &listedKey);
  ASSERT_TRUE(Until([&] { return join.mJoined && join.mAccepted; }));
}

TEST_F(AnnounceServiceTest, PunchthroughOnlyBetweenAcceptedPeersAndListedServers)
{
  Announce& server = StartClient();
  ASSERT_TRUE(Until([&] { return server.GetState() == Announce::eConnected; }));
  GameClient player;
  LogIn(player, "Asker", true);
  GameClient other;
  LogIn(other, "Other", true);
  GameClient stranger; // connected, never logged in
  // Added by hand because Greet would send a greeting, and this client has to stay silent.
  mClients.push_back(&stranger);
  stranger.Connect(mSettings.mServicePort, mServiceKeys.GetPublicKey());
  ASSERT_TRUE(Until([&] { return stranger.mConnection != nullptr; }));

  struct Case
  {
    const char* mWhat;
    GameClient* mAsker;
    PeerGuid mTarget;
    uint8_t mId;
  };
  // Only a listed server can be a target. The last case asks for a listed one, so its failure can
  // come only from the asker, and it gets a different id.
  const Case cases[] = {
      {"unknown GUID", &player, 0x1234567890ull, eNatTargetNotConnected},
      {"itself", &player, player.mNetwork.GetPeer()->GetMyGuid(), eNatTargetNotConnected},
      {"a client, not a server", &player, other.mNetwork.GetPeer()->GetMyGuid(), eNatTargetNotConnected},
      {"asker not logged in", &stranger, mGameNetwork.GetPeer()->GetMyGuid(), eNatPunchthroughFailed},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mWhat);
    NatPunchthroughClient punch(*c.mAsker->mNetwork.GetPeer(), c.mAsker->mConnection->mGuid);
    NatResults results(c.mAsker->mNetwork);
    ASSERT_TRUE(punch.OpenNat(c.mTarget));
    ASSERT_TRUE(Until([&] { return !results.mResults.empty(); }));
    EXPECT_EQ(results.mResults[0].mSuccess, 0);
    EXPECT_EQ(results.mResults[0].mId, c.mId);
    // The target is repeated in a failure, so an asker with several requests open knows which one
    // failed.
    EXPECT_EQ(results.mResults[0].mTarget, c.mTarget);
    // The results object ends with this pass, and the player is used again in the next; its
    // network must not keep the pointer.
    c.mAsker->mNetwork.mNatCallback = {};
  }
  EXPECT_TRUE(mLog.Contains("the asker has not logged in"));
  EXPECT_TRUE(mLog.Contains("no such server"));
}

TEST_F(AnnounceServiceTest, PunchthroughRequestsAreRateLimitedPerAsker)
{
  GameClient player;
  LogIn(player, "Hasty", true);
  NatPunchthroughClient punch(*player.mNetwork.GetPeer(), player.mConnection->mGuid);
  NatResults results(player.mNetwork);
  // Three requests more than one asker may make.
  const int requests = PunchthroughFacilitator::kRequestsPerAsker + 3;
  // No server has any of these GUIDs, so a request within the limit fails for its target and one
  // beyond it fails for the limit. The different numbers let each result be matched to its
  // request.
  for (int i = 0; i < requests; ++i)
    ASSERT_TRUE(punch.OpenNat(0x1000 + i));
  ASSERT_TRUE(Until([&] { return results.mResults.size() == size_t(requests); }));
  for (int i = 0; i < requests; ++i)
  {
    SCOPED_TRACE(i);
    EXPECT_EQ(results.mResults[i].mTarget, PeerGuid(0x1000 + i));
    // The first kRequestsPerAsker requests are looked up and find no server; the last three are
    // refused without a look.
    EXPECT_EQ(results.mResults[i].mId, i < int(PunchthroughFacilitator::kRequestsPerAsker) ? eNatTargetNotConnected
                                                                                           : eNatPunchthroughFailed);
  }
  std::string log = mLog.Text();
  size_t first = log.find("too many requests");
  ASSERT_NE(first, std::string::npos);
  // Three requests were refused but one line is written, so a hasty client cannot fill the log.
  EXPECT_EQ(log.find("too many requests", first + 1), std::string::npos) << "logged once a window";
}

// A listed server whose program does not punch: the asker gives up after its time-out.
TEST_F(AnnounceServiceTest, PunchthroughToAServerThatNeverAnswersTimesOut)
{
  // An ordinary client that sends a server's registration. It has no punching side, so the
  // service's request to it goes unanswered.
  GameClient silentServer;
  AnnounceProtocol::Register reg;
  reg.mName = "Mute";
  // Nothing answers on port 1, but that does not keep the server off the list.
  reg.mPort = 1;
  reg.mPublicKey = mServerKeys.GetPublicKey();
  PacketData registration;
  AnnounceProtocol::WriteRegister(registration, reg);
  Greet(silentServer, {registration.mData.begin(), registration.mData.end()});
  ASSERT_TRUE(Until([&] { return mService.GetServerList().size() == 1; }));

  GameClient player;
  LogIn(player, "Patient", true);
  NatPunchthroughClient punch(*player.mNetwork.GetPeer(), player.mConnection->mGuid);
  // Replaces the usual time-out, so that the test is short and the log line below has a known
  // number.
  punch.SetTimeoutMs(300);
  NatResults results(player.mNetwork);
  ASSERT_TRUE(punch.OpenNat(silentServer.mNetwork.GetPeer()->GetMyGuid()));
  ASSERT_TRUE(Until([&] { return !results.mResults.empty(); }));
  // The service knew the target and passed the request on, so the result differs from that of an
  // unknown GUID.
  EXPECT_EQ(results.mResults[0].mId, eNatTargetUnresponsive);
  EXPECT_TRUE(mLog.Contains("within 300 ms"));
}

// Hashes made by an independent PBKDF2 implementation.
TEST(AnnounceProtocolTest, PasswordHashIsSaltedWithTheLowerCasedName)
{
  const std::string walker = "6328449DB84696B824FE4D001D03841CD285CE695093974EFA756E6F4A07526F";
  // The expected texts are fixed, because clients and stored accounts depend on them: a change in
  // salt, rounds or letter case would lock out every account.
  EXPECT_EQ(AnnounceProtocol::PasswordHash("Walker", "secret"), walker);
  EXPECT_EQ(AnnounceProtocol::PasswordHash("WALKER", "secret"), walker) << "names differing in case share the salt";
  EXPECT_EQ(AnnounceProtocol::PasswordHash("FifteenLetters1", "pa55 word"),
            "ABA2B0B35DD834EE12D55F4EBC7D7B00FFE026BAB0F053103CEA18EB1872BCBE");
  // Only the name is folded to lower case; the password keeps its case.
  EXPECT_NE(AnnounceProtocol::PasswordHash("Walker", "Secret"), walker);
}

TEST(AnnounceProtocolTest, PasswordChangeCarriesTheHashAsUtf16)
{
  const std::string hash = AnnounceProtocol::PasswordHash("a", "b");
  PacketData change;
  AnnounceProtocol::WriteChangePassword(change, hash);
  // The 4-byte type, then 64 digits and a closing zero of two bytes each: 4 + 2 * 65 = 134 bytes.
  ASSERT_EQ(change.Size(), 4u + 2 * 65);
  EXPECT_EQ(change.mData[4], uint8_t(hash[0]));
  EXPECT_EQ(change.mData[5], 0);
  EXPECT_EQ(change.mData[change.Size() - 1], 0);

  // Writes each character low byte first, so 'A' becomes 41 00 in hexadecimal. The closing zero is
  // optional, to build a text without an end.
  auto utf16 = [](const std::string& text, bool terminated) {
    std::vector<uint8_t> bytes;
    for (char c : text)
      bytes.insert(bytes.end(), {uint8_t(c), 0});
    if (terminated)
      bytes.insert(bytes.end(), {0, 0});
    return bytes;
  };
  std::vector<uint8_t> wide = utf16(hash, true);
  // Byte 11 is the high byte of the sixth character. Its low byte is still a valid digit, so a
  // reader that looked at low bytes alone would accept it.
  wide[11] = 0x04; // one character outside ASCII
  const std::pair<const char*, std::vector<uint8_t>> refused[] = {
      {"no terminator", utf16(hash, false)},
      {"65 characters", utf16(hash + "A", true)},
      {"63 characters", utf16(hash.substr(1), true)},
      {"not hexadecimal", utf16(std::string(64, 'G'), true)},
      {"outside ASCII", wide},
  };
  for (const auto& [what, bytes] : refused)
  {
    SCOPED_TRACE(what);
    // The reader expects the message after its type, so these bytes begin with the text.
    PacketData in(bytes.data(), uint32_t(bytes.size()));
    std::string read = "unchanged";
    EXPECT_EQ(AnnounceProtocol::ReadChangePassword(in, read), -1);
    // A refused message leaves the caller's text as it was.
    EXPECT_EQ(read, "unchanged");
  }
  std::vector<uint8_t> good = utf16(hash, true);
  PacketData in(good.data(), uint32_t(good.size()));
  std::string read;
  ASSERT_EQ(AnnounceProtocol::ReadChangePassword(in, read), 0);
  EXPECT_EQ(read, hash);
}

// A client speaking its whole side of the protocol with the service: login, list, text,
// password change and e-mail address.
TEST_F(AnnounceServiceTest, ClientSideOfTheProtocolAgainstTheService)
{
  // Set before the player logs in, because the text reaches a client along with the list.
  mService.mMessage = "Welcome to the loop";
  Announce& server = StartClient();
  ASSERT_TRUE(Until([&] { return server.GetState() == Announce::eConnected; }));
  const std::string first = AnnounceProtocol::PasswordHash("Roamer", "first");
  GameClient player;
  Greet(player, Login("Roamer", true, first));
  // Once the list is done, the answer, the entry and the text have arrived, so the at(0) calls
  // below find them.
  ASSERT_TRUE(Until([&] { return !player.OfType(AnnounceProtocol::eServerListDone).empty(); }));

  // Skips the type, since the Read functions begin at the field after it.
  auto read = [](const std::vector<uint8_t>& bytes) {
    PacketData in(bytes.data(), uint32_t(bytes.size()));
    in.GetInt();
    return in;
  };
  PacketData answerMessage = read(player.OfType(AnnounceProtocol::eLoginAnswer).at(0));
  AnnounceProtocol::LoginAnswer answer;
  AnnounceProtocol::AccountValues values;
  ASSERT_EQ(AnnounceProtocol::ReadLoginAnswer(answerMessage, answer, values), 0);
  EXPECT_EQ(answer, AnnounceProtocol::eLoginAccepted);
  EXPECT_GT(values.mAccountId, 0);
  // A new account has no values stored with it yet.
  EXPECT_TRUE(values.mValues.mEntries.empty());

  PacketData entryMessage = read(player.OfType(AnnounceProtocol::eServerListEntry).at(0));
  AnnounceProtocol::ServerListEntry entry;
  ASSERT_EQ(AnnounceProtocol::ReadServerListEntry(entryMessage, entry), 0);
  EXPECT_EQ(entry.mName, "Loop Server");
  EXPECT_EQ(entry.mDescription, "A test");
  EXPECT_EQ(entry.mPort, mSettings.mPort);
  EXPECT_EQ(entry.mVersion, 68) << "the protocol version a client joins with, which its list shows as 0.68";
  EXPECT_EQ(entry.mPublicKey, mServerKeys.GetPublicKey());

  PacketData textMessage = read(player.OfType(AnnounceProtocol::eAnnounceText).at(0));
  std::string text;
  ASSERT_EQ(AnnounceProtocol::ReadText(textMessage, text), 0);
  EXPECT_EQ(text, "Welcome to the loop");

  // The list again on request.
  PacketData request;
  AnnounceProtocol::WriteType(request, AnnounceProtocol::eServerListRequest);
  request.Send(player.mConnection);
  // The replies are kept from the start, so the second entry is the one that was asked for.
  ASSERT_TRUE(Until([&] { return player.OfType(AnnounceProtocol::eServerListEntry).size() == 2; }));

  const std::string second = AnnounceProtocol::PasswordHash("Roamer", "second");
  PacketData change;
  AnnounceProtocol::WriteChangePassword(change, second);
  change.Send(player.mConnection);
  // The bad address goes between two good requests, which shows that a refusal leaves the
  // connection open.
  PacketData badEmail;
  AnnounceProtocol::WriteRegisterEmail(badEmail, "no at sign");
  badEmail.Send(player.mConnection);
  PacketData email;
  AnnounceProtocol::WriteRegisterEmail(email, "roamer@example.org");
  email.Send(player.mConnection);
  // The messages are handled in the order they were sent, so the refusal of the second shows that
  // the password change before it is done.
  ASSERT_TRUE(Until([&] { return mLog.Contains("Refused an e-mail address for Roamer"); }));
  Account account;
  EXPECT_EQ(mAccounts.Check("Roamer", second, account), AccountStore::eOk);
  // The new hash replaces the old one instead of standing beside it.
  EXPECT_EQ(mAccounts.Check("Roamer", first, account), AccountStore::eWrongPassword);
  EXPECT_FALSE(mLog.Contains("Refused a password change"));
}
