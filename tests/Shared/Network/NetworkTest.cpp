/*
 * Runs real Network objects against each other over loopback UDP and checks connecting, messages,
 * disconnects, refusals and the log lines that go with them. An Endpoint wraps one Network and
 * records what its callbacks report. Nothing moves unless a test calls Calc, so PumpUntil repeats
 * a poll of both sides until a condition holds or time runs out. Where the datagrams themselves
 * matter, a relay sits between the two ends and has to be pumped as well. A few tests call a
 * Network's handlers directly or go without a partner.
 */
#include "Shared/Network/Network.h"

#include "Shared/Foundation/PacketData.h"
#include "Support/LogCapture.h"
#include "Support/UdpLoopback.h"

#include <string>

namespace
{
// One Network and everything its callbacks saw.
struct Endpoint
{
  Network mNetwork;
  std::vector<NetConnection*> mConnections;
  std::vector<std::vector<uint8_t>> mMessages;
  std::vector<std::pair<SystemAddress, uint32_t>> mPings;
  int mFailed = 0;
  int mDisconnects = 0;
  // OnReceive hands this value back to the Network; a test sets it below zero to stop the delivery
  // of messages.
  int mReceiveResult = 0;

  // The callbacks hold this object's address, so an Endpoint must stay where it was built. With an
  // empty name, log lines end without the "on network:" part.
  explicit Endpoint(const std::string& name = "", unsigned maxIncoming = 32, const PeerKeyPair* keys = nullptr)
      : mNetwork(name)
  {
    // Port 0 lets the system pick a free port, so tests don't collide; Port() tells which one.
    // EXPECT is used because gtest's ASSERT macros can't return from a constructor.
    EXPECT_EQ(mNetwork.Init(SocketDescriptor{0, "127.0.0.1"}, 32, maxIncoming, keys), 0);
    mNetwork.mPingCallback = Callback<void(const SystemAddress&, uint32_t)>::Bind<&Endpoint::OnPing>(this);
  }
  uint16_t Port() const { return mNetwork.GetPeer()->GetBoundPort(); }
  // Until this is called the Network has no listener and drops incoming connections. Incoming and
  // outgoing connections both end up in Adopt.
  void Listen() { mNetwork.mListener = Callback<void(NetConnection*)>::Bind<&Endpoint::Adopt>(this); }
  int Connect(uint16_t port, const PeerPublicKey* key = nullptr, const std::string& host = "127.0.0.1")
  {
    return mNetwork.ConnectTo(host, port, Callback<void(NetConnection*)>::Bind<&Endpoint::Adopt>(this),
                              Callback<void()>::Bind<&Endpoint::OnFailed>(this), key);
  }
  int Calc()
  {
    int result = mNetwork.Calc();
    // The lowest result allowed is 0, or the negative value the test told OnReceive to return:
    // with mReceiveResult at -2, a result of -2 passes and -3 fails.
    EXPECT_GE(result, mReceiveResult < 0 ? mReceiveResult : 0);
    return result;
  }

  void Adopt(NetConnection* connection)
  {
    // The handlers go in while the Network reports the connection, so they are in place before its
    // first message is handed out.
    connection->mReceive = Callback<int(PacketData&)>::Bind<&Endpoint::OnReceive>(this);
    connection->mDisconnect = Callback<void(int)>::Bind<&Endpoint::OnDisconnect>(this);
    mConnections.push_back(connection);
  }
  int OnReceive(PacketData& message)
  {
    // A handler must get the message with its read position at the start. The bytes are copied so
    // that tests can compare them after the callback has returned.
    EXPECT_EQ(message.mPosition, 0u);
    mMessages.emplace_back(message.mData.begin(), message.mData.end());
    return mReceiveResult;
  }
  void OnDisconnect(int reason)
  {
    // The reason is 0 both when the other side says goodbye and when it times out; only the log
    // tells the two apart.
    EXPECT_EQ(reason, 0);
    ++mDisconnects;
  }
  void OnFailed() { ++mFailed; }
  void OnPing(const SystemAddress& address, uint32_t roundTrip) { mPings.emplace_back(address, roundTrip); }
};

// The id takes byte 0, the one byte that is changed on the wire, and the text follows directly
// after it.
PacketData Message(uint8_t id, const std::string& text)
{
  PacketData message;
  message.AddByte(id);
  message.AddString(text);
  return message;
}

std::string Address(uint16_t port)
{
  return "127.0.0.1|" + std::to_string(port);
}

// A bound socket that never answers.
struct SilentPort
{
  int mSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
  uint16_t mPort = 0;
  SilentPort()
  {
    // The zeroed port makes bind choose a free one, which getsockname then reads back. Holding the
    // socket open keeps other programs off the port for the life of the object.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length);
    mPort = ntohs(address.sin_port);
  }
  ~SilentPort() { ::close(mSocket); }
};
} // namespace

TEST(NetworkTest, ConnectAcceptAndFramedMessages)
{
  LogCapture log;
  Endpoint server;
  server.Listen();
  // The client connects to the relay and the server hears from the relay, so both log lines below
  // name the relay's port.
  UdpRelay relay(server.Port());
  Endpoint client;
  auto poll = [&] {
    relay.Pump();
    server.Calc();
    client.Calc();
  };
  ASSERT_EQ(client.Connect(relay.Port()), 0);
  // An attempt is counted from ConnectTo until it is settled, so the count drops back to 0 once
  // the connection stands.
  EXPECT_EQ(client.mNetwork.GetAttemptCount(), 1u);
  ASSERT_TRUE(PumpUntil(poll, [&] { return client.mConnections.size() == 1 && server.mConnections.size() == 1; }));
  EXPECT_EQ(client.mNetwork.GetAttemptCount(), 0u);
  NetConnection* toServer = client.mConnections[0];
  EXPECT_EQ(toServer->mGuid, server.mNetwork.GetPeer()->GetMyGuid());
  EXPECT_EQ(server.mConnections[0]->mGuid, client.mNetwork.GetPeer()->GetMyGuid());
  EXPECT_EQ(server.mConnections[0]->mPeer, server.mNetwork.GetPeer());
  EXPECT_TRUE(log.Contains("Outgoing connection esablished to: " + Address(relay.Port()) + "\n"));
  EXPECT_TRUE(log.Contains("Incoming connection from: " + Address(relay.Port()) + "\n"));

  PacketData message = Message(5, "hello");
  message.Send(toServer, 3, 1, 0);
  // Send must leave the caller's message as it was, with the plain id 5, or the second Send would
  // raise the id again.
  EXPECT_EQ(message.mData[0], 5);
  message.Send(toServer, 1, 0, 2);
  EXPECT_EQ(message.mData[0], 5);
  ASSERT_TRUE(PumpUntil(poll, [&] { return server.mMessages.size() == 2; }));
  // Both sends carried the same bytes, so the comparison holds in whichever order they arrive.
  for (const std::vector<uint8_t>& received : server.mMessages)
    EXPECT_EQ(received, std::vector<uint8_t>(message.mData.begin(), message.mData.end()));
  bool framed = false;
  for (const std::vector<uint8_t>& datagram : relay.Seen())
    framed = framed || Contains(datagram, std::string("\x8B") + "hello");
  EXPECT_TRUE(framed) << "byte 0 goes out raised by 134";
}

TEST(NetworkTest, SendHookSeesEveryMessageAndNullConnectionIsLogged)
{
  LogCapture log;
  Endpoint server;
  server.Listen();
  Endpoint client;
  ASSERT_EQ(client.Connect(server.Port()), 0);
  ASSERT_TRUE(PumpUntil([&] { server.Calc(); client.Calc(); }, [&] { return client.mConnections.size() == 1; }));
  struct Counter
  {
    int mMessages = 0;
    uint32_t mBytes = 0;
    int mLastReliability = -1;
    void Count(const PacketData& message, int reliability, int)
    {
      // The hook gets the message before the id is raised for the wire, so it can count by the id
      // the sender used.
      EXPECT_EQ(message.mData[0], 7) << "the hook sees the plain id";
      ++mMessages;
      mBytes += message.Size();
      mLastReliability = reliability;
    }
  } counter;
  client.mConnections[0]->mSendHook =
      Callback<void(const PacketData&, int, int)>::Bind<&Counter::Count>(&counter);
  PacketData message = Message(7, "counted");
  message.mPosition = 2; // the whole buffer goes, not only up to the position
  message.Send(client.mConnections[0], 3, 1, 0);
  message.Send(client.mConnections[0], 1, 0, 2);
  EXPECT_EQ(counter.mMessages, 2);
  // Each send counts the full size, although the read position stands at 2.
  EXPECT_EQ(counter.mBytes, 2 * message.Size());
  EXPECT_EQ(counter.mLastReliability, 1);
  ASSERT_TRUE(PumpUntil([&] { server.Calc(); client.Calc(); }, [&] { return server.mMessages.size() == 2; }));
  EXPECT_EQ(server.mMessages[0].size(), message.Size());

  // Sending to a null connection logs an error and returns, so a caller that lost its connection
  // doesn't crash.
  message.Send(nullptr);
  EXPECT_TRUE(log.Contains("Error: Attempted to send packet to null connection\n"));
}

TEST(NetworkTest, DisconnectionNotificationRemovesTheConnection)
{
  LogCapture log;
  Endpoint server;
  server.Listen();
  Endpoint client;
  ASSERT_EQ(client.Connect(server.Port()), 0);
  auto poll = [&] {
    server.Calc();
    client.Calc();
  };
  ASSERT_TRUE(PumpUntil(poll, [&] { return server.mConnections.size() == 1 && client.mConnections.size() == 1; }));
  // Passing true tells the other side. The closer's own list is empty as soon as the call returns,
  // while the server learns of it only through later polls.
  client.mNetwork.CloseConnection(client.mConnections[0], true);
  EXPECT_TRUE(client.mNetwork.GetConnections().empty());
  ASSERT_TRUE(PumpUntil(poll, [&] { return server.mDisconnects == 1; }));
  EXPECT_TRUE(server.mNetwork.GetConnections().empty());
  EXPECT_TRUE(log.Contains("Connection disconnected: " + Address(client.Port()) + "\n"));
  EXPECT_EQ(client.mDisconnects, 0) << "closing calls none of the closer's callbacks";
}

TEST(NetworkTest, SilentPeerIsLostAfterTheTimeout)
{
  LogCapture log;
  Endpoint server;
  server.Listen();
  // The short timeout, in milliseconds, keeps the wait for the lost connection brief.
  server.mNetwork.GetPeer()->SetTimeoutTime(300);
  Endpoint client;
  ASSERT_EQ(client.Connect(server.Port()), 0);
  auto poll = [&] {
    server.Calc();
    client.Calc();
  };
  ASSERT_TRUE(PumpUntil(poll, [&] { return server.mConnections.size() == 1 && client.mConnections.size() == 1; }));
  // Passing false sends no notice, so silence is all the server has to go by, and it must log a
  // loss and not a disconnect.
  client.mNetwork.CloseConnection(client.mConnections[0], false);
  ASSERT_TRUE(PumpUntil(poll, [&] { return server.mDisconnects == 1; }));
  EXPECT_TRUE(log.Contains("Connection lost: " + Address(client.Port()) + "\n"));
  EXPECT_FALSE(log.Contains("Connection disconnected: "));
}

TEST(NetworkTest, IncomingConnectionWithoutListenerIsDropped)
{
  LogCapture log;
  // Listen is left out here, and the name shows up at the end of the expected log line.
  Endpoint server("world");
  Endpoint client;
  client.mNetwork.GetPeer()->SetTimeoutTime(300);
  ASSERT_EQ(client.Connect(server.Port()), 0);
  auto poll = [&] {
    server.Calc();
    client.Calc();
  };
  // The server drops it before its answer leaves, so the client's attempt runs out.
  ASSERT_TRUE(PumpUntil(poll, [&] { return client.mFailed == 1; }));
  EXPECT_TRUE(server.mNetwork.GetConnections().empty());
  EXPECT_TRUE(client.mConnections.empty());
  EXPECT_TRUE(log.Contains("Error: Incoming connection detected but no listener function is set, dropping "
                           "connection form: " +
                           Address(client.Port()) + " on network: world\n"));
}

TEST(NetworkTest, FailedAttemptsCallTheFailedCallback)
{
  // The cases hold pointers into both key pairs, so these must outlive the loop.
  PeerKeyPair serverKeys;
  ASSERT_EQ(serverKeys.Generate(), 0);
  PeerKeyPair otherKeys;
  ASSERT_EQ(otherKeys.Generate(), 0);
  SilentPort silent;
  struct Case
  {
    const char* mName;
    const PeerKeyPair* mServerKeys;
    const PeerPublicKey* mClientKey;
    bool mSilent;
    const char* mLog;
  };
  // A silent port ends as a plain failure to connect. A key that doesn't match the server's, or a
  // server that has none, ends as an unknown failure.
  const Case cases[] = {
      {"nobody answers", nullptr, nullptr, true, "Error: Failed to connect to: "},
      {"wrong server key", &serverKeys, &otherKeys.GetPublicKey(), false, "Error: Unknown failure when connecting to: "},
      {"server without keys", nullptr, &otherKeys.GetPublicKey(), false, "Error: Unknown failure when connecting to: "},
  };
  for (const Case& c : cases)
  {
    LogCapture log;
    Endpoint server("", 32, c.mServerKeys);
    server.Listen();
    Endpoint client("lobby");
    client.mNetwork.SetConnectionAttemptTiming(3, 100);
    uint16_t port = c.mSilent ? silent.mPort : server.Port();
    ASSERT_EQ(client.Connect(port, c.mClientKey), 0) << c.mName;
    // EXPECT lets the remaining cases run when one of them times out.
    EXPECT_TRUE(PumpUntil([&] { server.Calc(); client.Calc(); }, [&] { return client.mFailed > 0; })) << c.mName;
    // The condition is never true, so this simply polls for another 50 ms, long enough for a
    // repeated failed callback to show up in the count below.
    PumpUntil([&] { server.Calc(); client.Calc(); }, [] { return false; }, 50);
    EXPECT_EQ(client.mFailed, 1) << c.mName;
    EXPECT_TRUE(client.mConnections.empty()) << c.mName;
    EXPECT_EQ(client.mNetwork.GetAttemptCount(), 0u) << c.mName;
    EXPECT_TRUE(log.Contains(c.mLog + Address(port) + " on network: lobby\n")) << c.mName << "\n" << log.Text();
  }
}

TEST(NetworkTest, SecureConnectionCarriesMessages)
{
  PeerKeyPair keys;
  ASSERT_EQ(keys.Generate(), 0);
  Endpoint server("", 32, &keys);
  server.Listen();
  Endpoint client;
  // The server holds the whole pair, while the client needs just the public key to check whom it
  // is talking to.
  ASSERT_EQ(client.Connect(server.Port(), &keys.GetPublicKey()), 0);
  auto poll = [&] {
    server.Calc();
    client.Calc();
  };
  ASSERT_TRUE(PumpUntil(poll, [&] { return client.mConnections.size() == 1 && server.mConnections.size() == 1; }));
  PacketData message = Message(0, "login");
  message.Send(client.mConnections[0]);
  ASSERT_TRUE(PumpUntil(poll, [&] { return server.mMessages.size() == 1; }));
  EXPECT_EQ(server.mMessages[0], std::vector<uint8_t>(message.mData.begin(), message.mData.end()));
}

TEST(NetworkTest, ConnectToRefusalsAreLoggedAndFailAtOnce)
{
  LogCapture log;
  Endpoint server;
  server.Listen();
  Endpoint client("lobby");
  PeerKeyPair keys;
  ASSERT_EQ(keys.Generate(), 0);
  PeerPublicKey damaged = keys.GetPublicKey();
  // One changed bit makes the key unusable, so the call fails before anything is sent to the
  // server.
  damaged[40] ^= 1;
  struct Case
  {
    std::string mHost;
    uint16_t mPort;
    const PeerPublicKey* mKey;
    std::string mLog;
  };
  // An empty host leaves nothing before the bar in the logged address. Names under .invalid are
  // reserved and never resolve, so that case doesn't depend on the network the test runs in.
  const std::vector<Case> cases = {
      {"", 4000, nullptr, "Invalid parameter error occurred while attempting to connect to: |4000 on network: lobby"},
      {"no-such-host.invalid", 4000, nullptr,
       "Can not resolve domain name error occurred while attempting to connect to: no-such-host.invalid|4000"},
      {"127.0.0.1", server.Port(), &damaged,
       "Security initialization failed error occurred while attempting to connect to: 127.0.0.1|" +
           std::to_string(server.Port())},
  };
  int failures = 0;
  for (const Case& c : cases)
  {
    EXPECT_EQ(client.Connect(c.mPort, c.mKey, c.mHost), -1) << c.mHost;
    // No poll runs in this loop, so the failed callback must have been called from within
    // ConnectTo itself.
    EXPECT_EQ(client.mFailed, ++failures) << c.mHost;
    EXPECT_TRUE(log.Contains("Error: " + c.mLog)) << c.mLog;
  }
  ASSERT_EQ(client.Connect(server.Port()), 0);
  // Nothing has been polled since the first call, so that attempt is still open and a second one
  // to the same address is refused.
  EXPECT_EQ(client.Connect(server.Port()), -1);
  EXPECT_TRUE(log.Contains("Connection attempt already in progress error occurred while attempting to connect to: " +
                           Address(server.Port())));
  ASSERT_TRUE(PumpUntil([&] { server.Calc(); client.Calc(); }, [&] { return client.mConnections.size() == 1; }));
  // The same call is now refused for another reason, as the connection already stands.
  EXPECT_EQ(client.Connect(server.Port()), -1);
  EXPECT_TRUE(log.Contains("Already connected to endpoint error occurred while attempting to connect to: " +
                           Address(server.Port())));
  // The two refusals above also called the failed callback; with the three from the table that
  // makes 5.
  EXPECT_EQ(client.mFailed, failures + 2);
}

TEST(NetworkTest, ServerLimitsRefuseWithTheirOwnLines)
{
  struct Case
  {
    const char* mName;
    unsigned mMaxIncoming;
    int mSpacingMs;
    const char* mLog;
  };
  // Both clients share one IP address. Without a pause the second is refused for coming too soon;
  // 150 ms gets it past that check, so the limit of one incoming connection is what stops it.
  const Case cases[] = {
      {"two at once", 32, 0, "Error: IP recently connected failure when connecting to: "},
      {"server full", 1, 150, "Error: No free incomming connections failure when connecting to: "},
  };
  for (const Case& c : cases)
  {
    LogCapture log;
    Endpoint server("", c.mMaxIncoming);
    server.Listen();
    Endpoint first;
    Endpoint second;
    auto poll = [&] {
      server.Calc();
      first.Calc();
      second.Calc();
    };
    ASSERT_EQ(first.Connect(server.Port()), 0);
    // Polls for the whole pause, since its condition never holds; with 0 the second attempt
    // follows at once.
    PumpUntil(poll, [] { return false; }, c.mSpacingMs);
    ASSERT_EQ(second.Connect(server.Port()), 0);
    // Waits until each client has either connected or failed, without caring which of them wins.
    ASSERT_TRUE(PumpUntil(poll, [&] {
      return first.mConnections.size() + first.mFailed == 1 && second.mConnections.size() + second.mFailed == 1;
    })) << c.mName;
    EXPECT_EQ(first.mFailed + second.mFailed, 1) << c.mName;
    EXPECT_EQ(server.mConnections.size(), 1u) << c.mName;
    EXPECT_TRUE(log.Contains(c.mLog + Address(server.Port()) + "\n")) << c.mName;
  }
}

TEST(NetworkTest, PortAlreadyBoundFailsTheStart)
{
  LogCapture log;
  Endpoint first;
  Network second;
  EXPECT_EQ(second.Init(SocketDescriptor{first.Port(), "127.0.0.1"}), -1);
  // The peer exists even after a failed start, so GetPeer can still be used.
  EXPECT_NE(second.GetPeer(), nullptr);
  EXPECT_TRUE(log.Contains("Error: An error occurred while initializing RakNet: port was already bound\n"));
  Network third;
  // 300 doesn't fit into a part of an IPv4 address, so the socket can't be bound, and this gets
  // the general message and not the one about a port in use.
  EXPECT_EQ(third.Init(SocketDescriptor{0, "300.1.1.1"}), -1);
  EXPECT_TRUE(log.Contains("Error: An unknown error occurred while initializing RakNet.\n"));
  // Calc on a Network that didn't start does nothing and reports no error.
  EXPECT_EQ(third.Calc(), 0);
}

TEST(NetworkTest, PongGivesTheRoundTrip)
{
  // The server allows no incoming connections at all; a ping must be answered without one.
  Endpoint server("", 0);
  Endpoint client;
  // Taken before the ping leaves, so the time measured here covers the whole round trip.
  const auto pinged = std::chrono::steady_clock::now();
  ASSERT_TRUE(client.mNetwork.GetPeer()->Ping("127.0.0.1", server.Port()));
  ASSERT_TRUE(PumpUntil([&] { server.Calc(); client.Calc(); }, [&] { return !client.mPings.empty(); }));
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pinged);
  EXPECT_EQ(client.mPings[0].first.mPort, server.Port());
  // The wait is rounded down to whole milliseconds, so a reported 3 is right when 2.9 was cut to
  // 2; the extra 1 allows for that.
  EXPECT_LE(client.mPings[0].second, uint64_t(waited.count()) + 1) << "no longer than the test waited";
}

TEST(NetworkTest, NegativeReceiveResultEndsTheDrain)
{
  LogCapture log;
  Endpoint server;
  server.Listen();
  Endpoint client;
  ASSERT_EQ(client.Connect(server.Port()), 0);
  ASSERT_TRUE(PumpUntil([&] { server.Calc(); client.Calc(); }, [&] { return server.mConnections.size() == 1; }));
  // The server may have its connection a little before the client does, and the client needs one
  // to send on.
  PumpUntil([&] { client.Calc(); }, [&] { return client.mConnections.size() == 1; });
  Message(1, "a").Send(client.mConnections[0]);
  Message(1, "b").Send(client.mConnections[0], 3, 0, 0);
  // Set before the server polls again, so the first message handed out already gets the negative
  // result.
  server.mReceiveResult = -2;
  int result = 0;
  ASSERT_TRUE(PumpUntil([&] { result = server.mNetwork.Calc(); }, [&] { return result < 0; }));
  EXPECT_EQ(result, -2);
  // The other message isn't delivered in this Calc, because the negative result stopped it after
  // the first.
  EXPECT_EQ(server.mMessages.size(), 1u);
  // With 0 again, the message left over must still arrive: ending a drain early delays messages
  // but doesn't lose them.
  server.mReceiveResult = 0;
  ASSERT_TRUE(PumpUntil([&] { server.Calc(); }, [&] { return server.mMessages.size() == 2; }));
}

TEST(NetworkTest, HandlersLogWhatTheyCannotMatch)
{
  LogCapture log;
  // This Network is never started. The handlers are called directly with an address and id it has
  // never seen, so each lookup must fail, be logged and change nothing.
  Network network("shard");
  PeerPacket packet;
  ASSERT_TRUE(packet.mAddress.SetHost("127.0.0.1"));
  packet.mAddress.mPort = 1234;
  packet.mGuid = 999;
  packet.mData = {eUserPacketEnum + 3, 1, 2};
  EXPECT_EQ(network.Receive(packet), -1);
  network.RemoveConnectionAttempt(packet.mAddress);
  network.ConnectionRequestAccepted(packet);
  network.RemoveClient(999);
  EXPECT_TRUE(network.GetConnections().empty());
  std::string text = log.Text();
  for (const char* line : {"Error: Incomming packet but could not find matching client: 127.0.0.1|1234 on network: shard\n",
                           "Unknown connection attempt failure: 127.0.0.1|1234 on network: shard\n",
                           "Error: Unknown outgoing connection accepted packet received: 127.0.0.1|1234 on network: "
                           "shard\n",
                           "Error: RemoveClient called with invalid ID\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // A failed attempt that can't be matched is logged without the "Error: " prefix, unlike the
  // other three lines.
  EXPECT_EQ(text.find("Error: Unknown connection attempt failure"), std::string::npos) << "a detail line";
}

TEST(NetworkTest, DestructionCallsNoCallbacks)
{
  Endpoint server;
  server.Listen();
  // One counter serves all three callbacks, so any call made during destruction would show as a
  // count above 1. It is declared before the client and so outlives it.
  struct Calls
  {
    int mCount = 0;
    void Connected(NetConnection* connection)
    {
      connection->mDisconnect = Callback<void(int)>::Bind<&Calls::Disconnected>(this);
      ++mCount;
    }
    void Disconnected(int) { ++mCount; }
    void Failed() { ++mCount; }
  } calls;
  auto connected = Callback<void(NetConnection*)>::Bind<&Calls::Connected>(&calls);
  auto failed = Callback<void()>::Bind<&Calls::Failed>(&calls);
  auto client = std::make_unique<Network>();
  ASSERT_EQ(client->Init(SocketDescriptor{0, "127.0.0.1"}), 0);
  ASSERT_EQ(client->ConnectTo("127.0.0.1", server.Port(), connected, failed), 0);
  ASSERT_TRUE(PumpUntil([&] { server.Calc(); client->Calc(); }, [&] { return calls.mCount == 1; }));
  SilentPort silent;
  // The client now has one standing connection and one attempt that will get no answer, so both
  // kinds are open when it is destroyed.
  ASSERT_EQ(client->ConnectTo("127.0.0.1", silent.mPort, connected, failed), 0);
  client.reset();
  EXPECT_EQ(calls.mCount, 1);
  // The server must still learn that its connection has ended.
  EXPECT_TRUE(PumpUntil([&] { server.Calc(); }, [&] { return server.mDisconnects == 1; }));
}

namespace
{
// A client that hangs up the moment its connection stands.
struct HangUp
{
  Network mNetwork;
  HangUp() { EXPECT_EQ(mNetwork.Init(SocketDescriptor{0, "127.0.0.1"}), 0); }
  // Closes the connection from inside the callback that announces it, while the Network is still
  // in the middle of its Calc.
  void Connected(NetConnection* connection) { mNetwork.CloseConnection(connection, true); }
  void Failed() {}
};
} // namespace

TEST(NetworkTest, MessagesOfAConnectionClosedInTheSameDrainDoNotEndIt)
{
  LogCapture log;
  Endpoint server;
  server.Listen();
  UdpRelay relay(server.Port());
  HangUp client;
  // The server's greetings overtake its handshake answer, so they arrive before the end of the
  // handshake and are handed out right after the connection stands, which the client closes at once.
  bool holding = false;
  std::vector<std::vector<uint8_t>> held;
  // Returning true lets the relay pass a datagram on, and false keeps it back. Forward sends one
  // straight away, which is how the greetings get ahead of the datagrams in held.
  relay.SetFilter([&](bool toServer, std::vector<uint8_t>& datagram) {
    if (toServer || !holding)
      return true;
    if (!Contains(datagram, "welcome") && !Contains(datagram, "news"))
    {
      held.push_back(datagram);
      return false;
    }
    relay.Forward(false, datagram);
    // "news" is the last greeting, so once it has gone out the held datagrams follow and the
    // filter goes back to passing everything.
    if (Contains(datagram, "news"))
    {
      for (const std::vector<uint8_t>& each : held)
        relay.Forward(false, each);
      holding = false;
    }
    return false;
  });
  const std::string stale = "Incomming packet but could not find matching client";
  size_t staleLines = 0;
  int result = 0;
  auto poll = [&] {
    relay.Pump();
    server.mNetwork.Calc();
    // Holding starts once the server has its connection, before the next Pump can pass on the
    // answer it has just sent. held is never emptied, so after the release this can't start again.
    holding = holding || (held.empty() && !server.mConnections.empty());
    // This second Pump runs the filter on what the server sent in this round, before the client
    // polls.
    relay.Pump();
    result = client.mNetwork.Calc();
    staleLines = log.Count(stale);
  };
  client.mNetwork.ConnectTo("127.0.0.1", relay.Port(), Callback<void(NetConnection*)>::Bind<&HangUp::Connected>(&client),
                            Callback<void()>::Bind<&HangUp::Failed>(&client));
  // The round that ends this wait has already switched holding on and pumped the relay, so the
  // answer is in held by now.
  ASSERT_TRUE(PumpUntil(poll, [&] { return !server.mConnections.empty(); }));
  ASSERT_FALSE(held.empty()) << "the handshake answer is held back";
  // Immediate priority: each greeting leaves at once, in a datagram of its own.
  Message(1, "welcome").Send(server.mConnections[0], 3, 0, 0);
  Message(1, "news").Send(server.mConnections[0], 3, 0, 0);
  // Polling stops in the round that first logs a stale message, so the count and the result below
  // both belong to that one Calc.
  ASSERT_TRUE(PumpUntil(poll, [&] { return staleLines > 0; })) << log.Text();
  EXPECT_EQ(staleLines, 2u) << "both greetings of the closed connection in the one drain";
  // The messages without a connection give -1, yet both were taken in the same Calc. A negative
  // result from a receive handler, in contrast, stops it at once.
  EXPECT_EQ(result, -1);
}
