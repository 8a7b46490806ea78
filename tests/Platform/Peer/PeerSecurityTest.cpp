/*
 * Runs keyed peers, the cipher beneath them and hand-made clients against each other on loopback,
 * and checks what crosses the wire, what reaches the program and what lands in the log. Several
 * tests join a server and a client through a relay that records the datagrams and can alter them,
 * so the bytes in transit can be judged as well as the packets handed out at each end. Both ends
 * live in the test's own thread and move only when polled. PumpUntil repeats such a poll until a
 * condition holds or time runs out; with a condition that stays false it just lets the given
 * milliseconds pass.
 */
#include "PeerTestSupport.h"

#include "Platform/Peer/PeerCipher.h"

#include <enet/enet.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

namespace
{
std::vector<uint8_t> Message(const std::string& text)
{
  // One byte goes in front for the message id, so "first" becomes 6 bytes; readers of the text
  // skip that byte again.
  std::vector<uint8_t> bytes(1 + text.size());
  // An id of the program's own range, which lets the tests count their messages apart from the
  // peer's notices in the same packet list.
  bytes[0] = eUserPacketEnum + 1;
  std::copy(text.begin(), text.end(), bytes.begin() + 1);
  return bytes;
}

// The check is an EXPECT because an ASSERT leaves the function with a bare return, which one that
// returns a value cannot do.
PeerKeyPair MakeKeys()
{
  PeerKeyPair keys;
  EXPECT_EQ(keys.Generate(), 0);
  return keys;
}

// A secure server behind a relay that records the wire.
struct RelayedLoop
{
  // The order of these members matters: the relay is built with the server's port, so the server
  // has to be declared, and thereby started, before it.
  TestPeer mServer{8};
  UdpRelay mRelay{mServer.Port()};
  TestPeer mClient;

  // With a null key pair the server never gets InitializeSecurity and stays a plain one.
  explicit RelayedLoop(const PeerKeyPair* keys)
  {
    if (keys != nullptr)
      mServer.mPeer.InitializeSecurity(*keys);
  }
  void Poll()
  {
    // The relay goes first, so that what the ends sent in the round before can be read by them in
    // this one.
    mRelay.Pump();
    mServer.Poll();
    mClient.Poll();
  }
  // Dials the relay's port, not the server's. The wait ends with the client's first packet of
  // whatever kind, so a refusal returns false at once instead of using up the whole waiting time.
  // A null key asks for a plain connection.
  bool Connect(const PeerPublicKey* key)
  {
    EXPECT_EQ(mClient.mPeer.Connect("127.0.0.1", mRelay.Port(), key), Peer::eConnectionAttemptStarted);
    return PumpUntil([&] { Poll(); }, [&] { return !mClient.mPackets.empty(); }) &&
           mClient.Find(eConnectionRequestAccepted) != nullptr;
  }
  // Looks at each recorded datagram by itself, so a text split over two of them would not be
  // found. The searched texts are short enough to travel in one piece.
  bool WireContains(const std::string& text) const
  {
    for (const std::vector<uint8_t>& datagram : mRelay.Seen())
      if (Contains(datagram, text))
        return true;
    return false;
  }
};
} // namespace

TEST(PeerSecurityTest, SecurePayloadNeverCrossesTheWireInClear)
{
  PeerKeyPair keys = MakeKeys();
  RelayedLoop loop(&keys);
  ASSERT_TRUE(loop.Connect(&keys.GetPublicKey()));
  PeerGuid server = loop.mClient.Find(eConnectionRequestAccepted)->mGuid;
  // The GUID in the client's notice has to be the server's own, though the address it dialled was
  // the relay's.
  EXPECT_EQ(server, loop.mServer.mPeer.GetMyGuid());
  // The client's acceptance says nothing about whether the server has handed out its notice yet,
  // so that is awaited separately before its GUID is read.
  ASSERT_TRUE(PumpUntil([&] { loop.Poll(); }, [&] { return loop.mServer.Find(eNewIncomingConnection); }));
  PeerGuid client = loop.mServer.Find(eNewIncomingConnection)->mGuid;

  const std::string secret = "secret-payload-7f3a";
  // The first pass sends sequenced messages and the second ordered ones, since both kinds have to
  // be sealed, in both directions.
  for (int reliable = 0; reliable < 2; ++reliable)
  {
    std::vector<uint8_t> up = Message(secret + " up");
    std::vector<uint8_t> down = Message(secret + " down");
    PacketReliability reliability = reliable ? eReliableOrdered : eUnreliableSequenced;
    ASSERT_TRUE(loop.mClient.mPeer.Send(up.data(), up.size(), eImmediatePriority, reliability, 1, server));
    ASSERT_TRUE(loop.mServer.mPeer.Send(down.data(), down.size(), eImmediatePriority, reliability, 1, client));
  }
  // The capture is judged only after two messages have arrived at each end; before that, a wire
  // without the text could simply mean that nothing was sent.
  ASSERT_TRUE(PumpUntil([&] { loop.Poll(); }, [&] {
    return loop.mServer.Count(eUserPacketEnum + 1) == 2 && loop.mClient.Count(eUserPacketEnum + 1) == 2;
  }));
  // Both passes send the same text upwards, so it does not matter which of the two messages is
  // found here.
  EXPECT_EQ(std::string(loop.mServer.Find(eUserPacketEnum + 1)->mData.begin() + 1,
                        loop.mServer.Find(eUserPacketEnum + 1)->mData.end()),
            secret + " up");
  EXPECT_FALSE(loop.WireContains(secret));

  // The same exchange without a key is readable: the capture itself works.
  RelayedLoop plain(nullptr);
  ASSERT_TRUE(plain.Connect(nullptr));
  std::vector<uint8_t> up = Message(secret);
  plain.mClient.mPeer.Send(up.data(), up.size(), eImmediatePriority, eReliableOrdered, 0,
                           plain.mClient.Find(eConnectionRequestAccepted)->mGuid);
  PumpUntil([&] { plain.Poll(); }, [&] { return plain.mServer.Count(eUserPacketEnum + 1) == 1; });
  EXPECT_TRUE(plain.WireContains(secret));
}

// A sequenced message longer than a datagram is split and put together again, on plain and
// sealed connections alike, after an ordered one on the same channel.
TEST(PeerSecurityTest, LongSequencedMessagesArriveWhole)
{
  PeerKeyPair keys = MakeKeys();
  // The null entry gives a server without security and a client that asks for none; the other
  // gives both the same pair.
  for (const PeerKeyPair* serverKeys : std::array<const PeerKeyPair*, 2>{nullptr, &keys})
  {
    RelayedLoop loop(serverKeys);
    ASSERT_TRUE(loop.Connect(serverKeys != nullptr ? &serverKeys->GetPublicKey() : nullptr));
    PeerGuid server = loop.mClient.Find(eConnectionRequestAccepted)->mGuid;
    std::vector<uint8_t> ordered = Message("first");
    // With its id byte this is 6001 bytes, more than ENet's largest MTU of 4096, so it cannot fit
    // one datagram whatever MTU the two ends agree on.
    std::vector<uint8_t> sequenced = Message(std::string(6000, 'm'));
    ASSERT_TRUE(loop.mClient.mPeer.Send(ordered.data(), ordered.size(), eHighPriority, eReliableOrdered, 0, server));
    ASSERT_TRUE(
      loop.mClient.mPeer.Send(sequenced.data(), sequenced.size(), eHighPriority, eUnreliableSequenced, 0, server));
    ASSERT_TRUE(PumpUntil([&] { loop.Poll(); }, [&] { return loop.mServer.Count(eUserPacketEnum + 1) == 2; }))
      << (serverKeys != nullptr ? "sealed" : "plain");
    // The sequenced message was sent second on the channel, so it has to be the last packet, and
    // it is compared byte for byte, id included.
    EXPECT_EQ(loop.mServer.mPackets.back().mData, sequenced);
  }
}

// Sealing is the client's choice: a server that has keys still takes a client that names none. The
// demand works the other way round, as ClientRefusesAServerThatCannotProveTheKey shows.
TEST(PeerSecurityTest, ServerWithKeysAcceptsPlainClients)
{
  PeerKeyPair keys = MakeKeys();
  RelayedLoop loop(&keys);
  EXPECT_TRUE(loop.Connect(nullptr));
}

// One message to many peers: plain connections share one queued copy, a sealed one gets its
// own, an unknown peer is reported while the others still receive it, and a second message
// after the first shared copy was released arrives as well.
TEST(PeerSecurityTest, OneMessageReachesPlainAndSealedPeersAlike)
{
  LogCapture log;
  PeerKeyPair keys = MakeKeys();
  TestPeer server{8};
  server.mPeer.InitializeSecurity(keys);
  std::vector<std::unique_ptr<TestPeer>> clients;
  // Plain, sealed, plain.
  const std::array<const PeerPublicKey*, 3> clientKeys{nullptr, &keys.GetPublicKey(), nullptr};
  for (const PeerPublicKey* key : clientKeys)
  {
    clients.push_back(std::make_unique<TestPeer>());
    EXPECT_EQ(clients.back()->mPeer.Connect("127.0.0.1", server.Port(), key), Peer::eConnectionAttemptStarted);
  }
  auto pollAll = [&] {
    server.Poll();
    for (auto& client : clients)
      client->Poll();
  };
  ASSERT_TRUE(PumpUntil(pollAll, [&] { return server.Count(eNewIncomingConnection) == 3; }));
  // The unknown GUID stands first in the list, so a send that gave up at the first failure would
  // reach none of the three clients.
  std::vector<PeerGuid> guids{12345};
  for (auto& client : clients)
    guids.push_back(client->mPeer.GetMyGuid());

  for (const std::string text : {"first", "second"})
  {
    std::vector<uint8_t> bytes = Message(text);
    // The result is false because one receiver was unknown, although the three connected ones
    // still get the message; a caller must not take false for "nobody received it".
    EXPECT_FALSE(server.mPeer.SendToMany(bytes.data(), bytes.size(), eHighPriority, eReliableOrdered, 0, guids));
    // Compares with the client's latest packet, so in the second pass the message left from the
    // first does not count as heard.
    auto heard = [&](const std::unique_ptr<TestPeer>& client) {
      return !client->mPackets.empty() && client->mPackets.back().mData == bytes;
    };
    ASSERT_TRUE(PumpUntil(pollAll, [&] { return std::all_of(clients.begin(), clients.end(), heard); })) << text;
    // One more round gives a copy delivered twice the chance to show up before the messages are
    // counted.
    pollAll();
    for (auto& client : clients)
      EXPECT_EQ(client->Count(eUserPacketEnum + 1), text == "first" ? 1 : 2);
  }
  // One line for each of the two SendToMany calls; the connected receivers add none.
  EXPECT_EQ(log.Count("Send to a peer that is not connected"), 2u);
}

// The client holds the public key of one pair and meets a server with a different pair, or with
// none. Each has its own notice, so a program can tell a wrong server from an unsecured one.
TEST(PeerSecurityTest, ClientRefusesAServerThatCannotProveTheKey)
{
  PeerKeyPair keys = MakeKeys();
  PeerKeyPair other = MakeKeys();
  struct Case
  {
    const char* mName;
    const PeerKeyPair* mServerKeys;
    uint8_t mEvent;
  };
  for (const Case& c : {Case{"other key", &other, ePublicKeyMismatch},
                        Case{"no security", nullptr, eOurSystemRequiresSecurity}})
  {
    LogCapture log;
    RelayedLoop loop(c.mServerKeys);
    EXPECT_FALSE(loop.Connect(&keys.GetPublicKey())) << c.mName;
    // Exactly one packet shows that the attempt ended with a refusal and not with the waiting time
    // running out.
    ASSERT_EQ(loop.mClient.mPackets.size(), 1u) << c.mName;
    EXPECT_EQ(loop.mClient.mPackets[0].mData[0], c.mEvent) << c.mName;
    // The notice names the address the client dialled, which is the relay's and not that of the
    // server behind it.
    EXPECT_EQ(loop.mClient.mPackets[0].mAddress.mPort, loop.mRelay.Port()) << c.mName;
    // Another 50 ms in which a second notice, such as a lost connection, could follow the refusal.
    PumpUntil([&] { loop.Poll(); }, [] { return false; }, 50);
    EXPECT_EQ(loop.mClient.mPackets.size(), 1u) << c.mName;
    EXPECT_EQ(loop.mClient.mPeer.GetConnectionCount(), 0u);
  }
}

TEST(PeerSecurityTest, DamagedPublicKeyIsRefusedBeforeConnecting)
{
  PeerKeyPair keys = MakeKeys();
  PeerPublicKey damaged = keys.GetPublicKey();
  // A single flipped bit has to be enough for the key to be found invalid by itself, without a
  // server to compare it with.
  damaged[5] ^= 1;
  EXPECT_TRUE(IsValidPeerPublicKey(keys.GetPublicKey()));
  EXPECT_FALSE(IsValidPeerPublicKey(damaged));
  TestPeer client;
  // The refusal is the direct result of the call, so no server needs to listen on port 4000.
  EXPECT_EQ(client.mPeer.Connect("127.0.0.1", 4000, &damaged), Peer::eSecurityInitializationFailed);
}

TEST(PeerSecurityTest, ForgedPacketNeverReachesTheProgram)
{
  PeerKeyPair keys = MakeKeys();
  RelayedLoop loop(&keys);
  ASSERT_TRUE(loop.Connect(&keys.GetPublicKey()));
  PeerGuid server = loop.mClient.Find(eConnectionRequestAccepted)->mGuid;
  // Flip a byte inside the sealed bytes of the long first message.
  bool forged = false;
  // Set after the connection stands, so the handshake passes untouched. The filter may change a
  // datagram in place and lets it go on by returning true. The size bound picks out the 101-byte
  // message, and the flag limits the damage to one datagram.
  loop.mRelay.SetFilter([&](bool toServer, std::vector<uint8_t>& datagram) {
    if (toServer && !forged && datagram.size() > 120)
    {
      // Counted from the end, so the length of the transport's headers in front does not matter.
      datagram[datagram.size() - 50] ^= 0x55;
      forged = true;
    }
    return true;
  });
  LogCapture log;
  std::vector<uint8_t> first = Message(std::string(100, 'f'));
  std::vector<uint8_t> second = Message("second");
  // Sent as sequenced: such a channel may skip a counter, so the second message can still be
  // opened after this one was dropped. On an in-order channel the gap would block it.
  loop.mClient.mPeer.Send(first.data(), first.size(), eImmediatePriority, eUnreliableSequenced, 0, server);
  // Waits for the damage to be done before the second message is sent, so the two cannot share the
  // altered datagram.
  PumpUntil([&] { loop.Poll(); }, [&] { return forged; });
  loop.mClient.mPeer.Send(second.data(), second.size(), eImmediatePriority, eUnreliableSequenced, 0, server);
  ASSERT_TRUE(PumpUntil([&] { loop.Poll(); }, [&] { return loop.mServer.Count(eUserPacketEnum + 1) == 1; }));
  PumpUntil([&] { loop.Poll(); }, [] { return false; }, 50);
  ASSERT_EQ(loop.mServer.Count(eUserPacketEnum + 1), 1);
  const PeerPacket& received = *loop.mServer.Find(eUserPacketEnum + 1);
  EXPECT_EQ(std::string(received.mData.begin() + 1, received.mData.end()), "second");
  EXPECT_TRUE(log.Contains("Dropped a forged or replayed message from: 127.0.0.1|"));
}

TEST(PeerSecurityTest, CipherRefusesReplaysForgeriesAndStaleCounters)
{
  uint8_t keyA[32];
  uint8_t keyB[32];
  std::memset(keyA, 1, sizeof(keyA));
  std::memset(keyB, 2, sizeof(keyB));
  PeerCipher sender;
  PeerCipher receiver;
  // The keys are given crosswise, since the key one end seals with has to be the one the other end
  // opens with.
  ASSERT_EQ(sender.Initialize(keyA, keyB), 0);
  ASSERT_EQ(receiver.Initialize(keyB, keyA), 0);
  // Each call uses up the next counter of its channel, so a, b and c carry consecutive counters on
  // channel 0 and have to be opened in that order.
  auto seal = [&](uint8_t channel, const std::string& text) {
    std::vector<uint8_t> sealed(text.size() + PeerCipher::kOverhead);
    sender.Seal(channel, reinterpret_cast<const uint8_t*>(text.data()), text.size(), sealed.data());
    return sealed;
  };
  std::vector<uint8_t> out;
  std::vector<uint8_t> a = seal(0, "a");
  std::vector<uint8_t> b = seal(0, "b");
  std::vector<uint8_t> c = seal(0, "c");
  EXPECT_FALSE(receiver.Open(0, true, b.data(), b.size(), out)) << "in-order channel skipped a counter";
  ASSERT_TRUE(receiver.Open(0, true, a.data(), a.size(), out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "a");
  EXPECT_FALSE(receiver.Open(0, true, a.data(), a.size(), out)) << "replay";
  EXPECT_FALSE(receiver.Open(1, true, b.data(), b.size(), out)) << "moved to another channel";
  // The change is made to a copy, because the intact b is still needed below.
  std::vector<uint8_t> forged = b;
  forged[9] ^= 1;
  EXPECT_FALSE(receiver.Open(0, true, forged.data(), forged.size(), out)) << "forged";
  EXPECT_FALSE(receiver.Open(0, true, b.data(), 5, out)) << "truncated";
  // b was refused four times before: too early, on a wrong channel, forged and cut short. It opens
  // now, so a refused message must not move the receiver's counter.
  EXPECT_TRUE(receiver.Open(0, true, b.data(), b.size(), out));
  EXPECT_TRUE(receiver.Open(0, true, c.data(), c.size(), out));

  std::vector<uint8_t> u1 = seal(4, "u1");
  std::vector<uint8_t> u2 = seal(4, "u2");
  std::vector<uint8_t> u3 = seal(4, "u3");
  // The false argument marks the channel as sequenced. Opening u2 first leaves u1 behind the
  // newest counter seen, so u1 is refused from then on while u3 is still taken.
  EXPECT_TRUE(receiver.Open(4, false, u2.data(), u2.size(), out)) << "sequenced channel may skip";
  EXPECT_FALSE(receiver.Open(4, false, u1.data(), u1.size(), out)) << "stale";
  EXPECT_FALSE(receiver.Open(4, false, u2.data(), u2.size(), out)) << "replay";
  EXPECT_TRUE(receiver.Open(4, false, u3.data(), u3.size(), out));
}

TEST(PeerSecurityTest, KeyFilesRoundTripAndRefuseDamage)
{
  TempFolder folder;
  LogCapture log;
  PeerKeyPair keys = MakeKeys();
  ASSERT_EQ(keys.Save(folder.File("server.key")), 0);
  // The file holds the private key, so just its owner may read and write it. The mask keeps the
  // nine permission bits and leaves out special ones such as set-user-id.
  EXPECT_EQ(std::filesystem::status(folder.File("server.key")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  PeerKeyPair loaded;
  ASSERT_EQ(loaded.Load(folder.File("server.key")), 0);
  EXPECT_EQ(loaded.GetPublicKey(), keys.GetPublicKey());
  EXPECT_EQ(loaded.GetPrivateKey(), keys.GetPrivateKey());

  std::string bytes = folder.Read("server.key");
  struct Case
  {
    const char* mName;
    std::string mBytes;
  };
  std::string flipped = bytes;
  flipped[20] ^= 1;
  // Each case breaks the saved bytes in one way, including one byte too many, so extra data at the
  // end is not passed over in silence.
  for (const Case& c : {Case{"truncated", bytes.substr(0, 50)}, Case{"flipped", flipped},
                        Case{"too long", bytes + "x"}, Case{"empty", ""}})
  {
    folder.Write("bad.key", c.mBytes);
    PeerKeyPair bad;
    EXPECT_EQ(bad.Load(folder.File("bad.key")), -1) << c.mName;
    // A pair that was empty before a failed load stays empty, so a program cannot go on with
    // half-read keys.
    EXPECT_FALSE(bad.IsSet()) << c.mName;
  }
  EXPECT_EQ(loaded.Load(folder.File("missing.key")), -1);
  EXPECT_TRUE(loaded.IsSet()) << "a failed load keeps the old pair";
  EXPECT_TRUE(log.Contains("Key file is damaged: "));
  // The log has been captured since before the keys were made, so this covers saving, loading and
  // the failures alike.
  std::string text = log.Text();
  std::string privateBytes(keys.GetPrivateKey().begin(), keys.GetPrivateKey().end());
  EXPECT_EQ(text.find(privateBytes.substr(0, 8)), std::string::npos);
}

TEST(PeerSecurityTest, LoadOrCreateKeepsOneKeyPair)
{
  TempFolder folder;
  // The folders do not exist yet; the first call creates them together with the key file, and the
  // private folder is open to its owner alone.
  std::string path = folder.File("data/private/server.key");
  PeerKeyPair first;
  ASSERT_EQ(first.LoadOrCreate(path), 0);
  EXPECT_EQ(std::filesystem::status(folder.File("data/private")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  PeerKeyPair second;
  ASSERT_EQ(second.LoadOrCreate(path), 0);
  EXPECT_EQ(second.GetPublicKey(), first.GetPublicKey());
  // A new pair in place of the damaged file would lock out clients that hold the old public key,
  // so the call has to fail and leave the decision to a person.
  folder.Write("data/private/server.key", "damaged");
  PeerKeyPair third;
  EXPECT_EQ(third.LoadOrCreate(path), -1) << "a damaged key is not silently replaced";
}

TEST(PeerSecurityTest, JunkDatagramsAreIgnored)
{
  LogCapture log;
  TestPeer server{8};
  std::vector<std::vector<uint8_t>> junk = {
      {},
      {0x00},
      {0xFF, 0xFF, 'V', 'o', 0x0F, 's', 't', 'r'},            // raw header cut short
      {0xFF, 0xFF, 'V', 'o', 0x0F, 's', 't', 'r', 1, 2, 3}, // ping with a truncated payload
      std::vector<uint8_t>(1400, 0xAB),
      {0x8F, 0xFF, 0x12, 0x34, 0x82, 0xFF, 0x00, 0x01}, // a connect command cut short
  };
  for (const auto& datagram : junk)
    SendDatagram(server.Port(), datagram);
  PumpUntil([&] { server.Poll(); }, [] { return false; }, 50);
  EXPECT_TRUE(server.mPackets.empty());
  // An empty packet list alone would also fit a server that had stopped working, so a proper
  // client has to get in afterwards.
  TestPeer client;
  ASSERT_EQ(client.mPeer.Connect("127.0.0.1", server.Port(), nullptr), Peer::eConnectionAttemptStarted);
  EXPECT_TRUE(PumpUntil([&] { server.Poll(); client.Poll(); }, [&] { return client.Find(eConnectionRequestAccepted); }));
}

namespace
{
// A bare transport client that speaks the protocol only as far as a test wants.
struct BareClient
{
  // No address, so this host accepts no connections; it has room for one outgoing peer, up to 7
  // channels and no bandwidth limits.
  ENetHost* mHost = enet_host_create(nullptr, 1, 7, 0, 0);
  ENetPeer* mPeer = nullptr;
  bool mConnected = false;
  bool mDisconnected = false;

  // Destroying the host also frees its peers, so mPeer needs no release of its own.
  ~BareClient() { enet_host_destroy(mHost); }
  void Connect(uint16_t port, uint32_t data, size_t channels = 7)
  {
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = port;
    mPeer = enet_host_connect(mHost, &address, channels, data);
  }
  // Works without blocking and goes on until ENet has no more events. The two flags stay set once
  // raised, so a test can ask later whether an event ever came.
  void Poll()
  {
    ENetEvent event;
    while (enet_host_service(mHost, &event, 0) > 0)
    {
      mConnected = mConnected || event.type == ENET_EVENT_TYPE_CONNECT;
      mDisconnected = mDisconnected || event.type == ENET_EVENT_TYPE_DISCONNECT;
      // ENet hands a received packet over to the program, which has to free it.
      if (event.type == ENET_EVENT_TYPE_RECEIVE)
        enet_packet_destroy(event.packet);
    }
  }
  void Send(uint8_t channel, const std::vector<uint8_t>& bytes)
  {
    // The bytes are copied into the packet, so the caller's vector may go away at once. Connect
    // has to come first, as it sets mPeer.
    enet_peer_send(mPeer, channel, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
  }
};
} // namespace

TEST(PeerSecurityTest, BrokenHandshakesAreClosedWithALogLine)
{
  // The case gives the data and channel count of the connect request, then a message to send once
  // connected. Empty mBytes means that the request itself is refused, and mChannel then goes
  // unused.
  struct Case
  {
    const char* mName;
    uint32_t mConnectData;
    size_t mChannels;
    uint8_t mChannel;
    std::vector<uint8_t> mBytes;
    const char* mLog;
  };
  // With this connect data and 7 channels a client gets as far as sending messages, which the
  // later cases rely on.
  const uint32_t magic = 0x56535452;
  const std::vector<Case> cases = {
      {"foreign protocol", 1234, 7, 6, {}, "Refused a connection in a foreign protocol from: 127.0.0.1|"},
      {"too few channels", magic, 2, 0, {}, "Refused a connection in a foreign protocol from: 127.0.0.1|"},
      {"truncated hello", magic, 7, 6, {1, 1, 0, 0}, "Malformed handshake from: 127.0.0.1|"},
      {"secure hello without key", magic, 7, 6, {1, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 1},
       "Malformed handshake from: "},
      {"message before hello", magic, 7, 0, {eUserPacketEnum, 1}, "Message before the handshake from: 127.0.0.1|"},
      {"unknown control", magic, 7, 6, {9}, "Unexpected handshake message from: 127.0.0.1|"},
  };
  for (const Case& c : cases)
  {
    LogCapture log;
    TestPeer server{8};
    BareClient bare;
    bare.Connect(server.Port(), c.mConnectData, c.mChannels);
    // Either event ends the wait, as a refused client may see the disconnect without a usable
    // connection before it.
    PumpUntil([&] { server.Poll(); bare.Poll(); }, [&] { return bare.mConnected || bare.mDisconnected; });
    if (!c.mBytes.empty())
      bare.Send(c.mChannel, c.mBytes);
    EXPECT_TRUE(PumpUntil([&] { server.Poll(); bare.Poll(); }, [&] { return bare.mDisconnected; })) << c.mName;
    EXPECT_TRUE(server.mPackets.empty()) << c.mName;
    EXPECT_TRUE(log.Contains(c.mLog)) << c.mName;
  }
}

// The client connects on the transport level and then sends no hello. It is still polled, so ENet
// keeps acknowledging and the link itself stays alive: what ends it is the peer's own limit of 200
// ms on the handshake.
TEST(PeerSecurityTest, SilentHandshakeTimesOut)
{
  LogCapture log;
  TestPeer server{8};
  server.mPeer.SetTimeoutTime(200);
  BareClient bare;
  bare.Connect(server.Port(), 0x56535452);
  EXPECT_TRUE(PumpUntil([&] { server.Poll(); bare.Poll(); }, [&] { return bare.mDisconnected; }));
  EXPECT_TRUE(server.mPackets.empty());
  EXPECT_TRUE(log.Contains("Handshake timed out with: 127.0.0.1|"));
}
