/*
 * Plays whole peers against each other on loopback and checks what each one hands to its program:
 * notices of connecting, closing and loss, messages and their order, refusals, and statistics.
 * Most tests hold both ends in one thread, joined directly or through a relay whose filter can
 * drop, keep or reorder datagrams; one puts the server in a child process. Nothing moves between
 * calls, which many tests use: they send or connect several times before the first poll, so that
 * the state in between is exact. Received packets pile up in each TestPeer's list until it is
 * cleared, so a search also finds notices from earlier steps.
 */
#include "PeerTestSupport.h"

#include "Platform/Peer/PeerSendQueue.h"

#include <cstring>
#include <string>
#include <sys/wait.h>

namespace PeerTests
{

namespace
{
std::vector<uint8_t> Message(const std::string& text)
{
  // One byte more than the text, for the id in front; Text takes it off again.
  std::vector<uint8_t> bytes(1 + text.size());
  bytes[0] = eUserPacketEnum + 1;
  std::copy(text.begin(), text.end(), bytes.begin() + 1);
  return bytes;
}

// The packet must hold at least its id byte, since the text starts right after it.
std::string Text(const PeerPacket& packet)
{
  return std::string(packet.mData.begin() + 1, packet.mData.end());
}

// Two peers without a relay between them, for tests that need no hand on single datagrams. The
// server takes up to 8 connections.
struct Loopback
{
  TestPeer mServer{8};
  TestPeer mClient;

  void Poll()
  {
    mServer.Poll();
    mClient.Poll();
  }
  // Waits for the notices at both ends, so that afterwards either side can send to the other.
  // Notices of an earlier connection count as well: before a second call, clear the client's
  // packets or the wait ends at once.
  bool Connect(const PeerPublicKey* key = nullptr)
  {
    EXPECT_EQ(mClient.mPeer.Connect("127.0.0.1", mServer.Port(), key), Peer::eConnectionAttemptStarted);
    return PumpUntil([&] { Poll(); },
                     [&] { return mClient.Find(eConnectionRequestAccepted) && mServer.Find(eNewIncomingConnection); });
  }
  // The GUIDs come from the peers themselves and not from a notice, so they can be used to check
  // the notices.
  PeerGuid ServerGuid() const { return mServer.mPeer.GetMyGuid(); }
  PeerGuid ClientGuid() const { return mClient.mPeer.GetMyGuid(); }
};
} // namespace

TEST(PeerTest, ConnectExchangesGuidsAndAddresses)
{
  Loopback loop;
  ASSERT_TRUE(loop.Connect());
  const PeerPacket& accepted = *loop.mClient.Find(eConnectionRequestAccepted);
  EXPECT_EQ(accepted.mGuid, loop.ServerGuid());
  EXPECT_EQ(accepted.mAddress.ToString(), "127.0.0.1");
  EXPECT_EQ(accepted.mAddress.mPort, loop.mServer.Port());
  const PeerPacket& incoming = *loop.mServer.Find(eNewIncomingConnection);
  EXPECT_EQ(incoming.mGuid, loop.ClientGuid());
  // Without a relay in between, the server sees the client's own port.
  EXPECT_EQ(incoming.mAddress.mPort, loop.mClient.Port());
  EXPECT_NE(loop.ServerGuid(), loop.ClientGuid());
  EXPECT_EQ(loop.mServer.mPeer.GetConnectionCount(), 1u);
  // An endpoint that is already connected gets its own result, apart from that for an attempt
  // still under way.
  EXPECT_EQ(loop.mClient.mPeer.Connect("127.0.0.1", loop.mServer.Port(), nullptr), Peer::eAlreadyConnectedToEndpoint);
}

TEST(PeerTest, ReturningProgramReplacesItsGhostConnection)
{
  Loopback loop;
  ASSERT_TRUE(loop.Connect());
  // The client forgets the connection silently: to the server it is a ghost until it times out.
  loop.mClient.mPeer.CloseConnection(loop.ServerGuid(), false);
  // The old acceptance would satisfy Connect before the new attempt had begun. The server's list
  // is kept, so that its notices can be counted over both connections.
  loop.mClient.mPackets.clear();
  ASSERT_TRUE(loop.Connect());
  // The server's list now holds the first connection, the loss of the ghost and the second
  // connection.
  ASSERT_EQ(loop.mServer.Count(eConnectionLost), 1);
  ASSERT_EQ(loop.mServer.Count(eNewIncomingConnection), 2);
  EXPECT_EQ(loop.mServer.Find(eConnectionLost)->mGuid, loop.ClientGuid());
  // Both connections bear the same GUID. If the loss came last, a program that keeps its clients
  // by GUID would throw out the one that has just returned.
  EXPECT_EQ(loop.mServer.mPackets.back().mData[0], eNewIncomingConnection) << "the ghost goes first";
  EXPECT_EQ(loop.mServer.mPeer.GetConnectionCount(), 1u);
  // Shows that the GUID now leads to the new connection and not to the ghost.
  std::vector<uint8_t> bytes = Message("again");
  ASSERT_TRUE(loop.mServer.mPeer.Send(bytes.data(), bytes.size(), eHighPriority, eReliableOrdered, 0,
                                      loop.ClientGuid()));
  EXPECT_TRUE(PumpUntil([&] { loop.Poll(); }, [&] { return loop.mClient.Find(eUserPacketEnum + 1); }));
}

TEST(PeerTest, SecondAttemptWhileConnectingIsRefused)
{
  Loopback loop;
  // Nothing is polled between the two calls, so the first attempt is certainly still open when the
  // second is made.
  ASSERT_EQ(loop.mClient.mPeer.Connect("127.0.0.1", loop.mServer.Port(), nullptr), Peer::eConnectionAttemptStarted);
  EXPECT_EQ(loop.mClient.mPeer.Connect("127.0.0.1", loop.mServer.Port(), nullptr),
            Peer::eConnectionAttemptAlreadyInProgress);
}

TEST(PeerTest, ConnectRefusesBadArguments)
{
  TestPeer client;
  struct Case
  {
    std::string mHost;
    uint16_t mPort;
    Peer::ConnectionAttemptResult mResult;
  };
  // The name ends in .invalid, a domain reserved for names that never resolve, so the case does
  // not depend on the network.
  for (const Case& c : {Case{"", 4000, Peer::eInvalidParameter}, Case{"127.0.0.1", 0, Peer::eInvalidParameter},
                        Case{"no-such-host.invalid", 4000, Peer::eCannotResolveDomainName}})
    EXPECT_EQ(client.mPeer.Connect(c.mHost, c.mPort, nullptr), c.mResult) << c.mHost;
  // A peer that was never started refuses even good arguments.
  Peer stopped;
  EXPECT_EQ(stopped.Connect("127.0.0.1", 4000, nullptr), Peer::eInvalidParameter);
}

TEST(PeerTest, MessagesKeepTheirOrderWithinEachChannel)
{
  Loopback loop;
  ASSERT_TRUE(loop.Connect());
  constexpr int kEach = 200;
  // The channels take turns, so on the wire their messages are mixed; order is promised within a
  // channel, not between channels.
  for (int i = 0; i < kEach; ++i)
    for (int channel = 0; channel < kOrderingChannels; ++channel)
    {
      std::vector<uint8_t> bytes = Message(std::to_string(channel) + ":" + std::to_string(i));
      ASSERT_TRUE(loop.mClient.mPeer.Send(bytes.data(), bytes.size(), eHighPriority, eReliableOrdered, channel,
                                          loop.ServerGuid()));
    }
  // The result is not checked here, as missing messages show in the counts at the end.
  PumpUntil([&] { loop.Poll(); }, [&] { return loop.mServer.Count(eUserPacketEnum + 1) == kEach * kOrderingChannels; });
  // The number expected next on each channel.
  int next[kOrderingChannels] = {};
  for (const PeerPacket& packet : loop.mServer.mPackets)
  {
    if (packet.mData[0] != eUserPacketEnum + 1)
      continue;
    EXPECT_EQ(packet.mGuid, loop.ClientGuid());
    std::string text = Text(packet);
    // The text is channel, colon, number: "2:17" gives channel 2, and from position 2 on the
    // number 17. This works while channels have one digit.
    int channel = text[0] - '0';
    EXPECT_EQ(text.substr(2), std::to_string(next[channel])) << "channel " << channel;
    ++next[channel];
  }
  for (int channel = 0; channel < kOrderingChannels; ++channel)
    EXPECT_EQ(next[channel], kEach);
}

// Far more than the transport takes from one connection at once: thousands of small ordered
// messages on every channel with a few larger than all of its room among them, and the close
// right after. Those not yet in the transport count as queued; every message arrives, each
// channel in order, before the closing notice.
TEST(PeerTest, BurstBeyondTheTransportsRoomArrivesWholeAndInOrderBeforeTheClose)
{
  Loopback loop;
  ASSERT_TRUE(loop.Connect());
  // 2000 rounds on 3 channels make 6000 messages.
  constexpr int kEach = 2000;
  const std::string large(400000, 'x');
  for (int i = 0; i < kEach; ++i)
    for (int channel = 0; channel < kOrderingChannels; ++channel)
    {
      // True on channel 1 for i = 3, 703 and 1403, so three large messages stand among the small
      // ones, with small ones before and after each.
      const bool isLarge = channel == 1 && i % 700 == 3;
      std::vector<uint8_t> bytes = Message(std::to_string(channel) + ":" + std::to_string(i) + (isLarge ? large : ""));
      ASSERT_TRUE(loop.mClient.mPeer.Send(bytes.data(), bytes.size(), eHighPriority, eReliableOrdered, channel,
                                          loop.ServerGuid()));
    }
  // Nothing has been polled since the first send, so no message can have been delivered and the
  // whole burst still has to be counted.
  PeerStatistics statistics;
  ASSERT_TRUE(loop.mClient.mPeer.GetStatistics(loop.ServerGuid(), statistics));
  EXPECT_GE(statistics.mQueuedMessages, uint32_t(kEach * kOrderingChannels));
  // Closes while the burst is still waiting: closing with a notification must not cut off what was
  // sent before it.
  loop.mClient.mPeer.CloseConnection(loop.ServerGuid(), true);
  ASSERT_TRUE(PumpUntil([&] { loop.Poll(); }, [&] { return loop.mServer.Find(eDisconnectionNotification); }));
  int next[kOrderingChannels] = {};
  for (const PeerPacket& packet : loop.mServer.mPackets)
  {
    // A message after the closing notice is not counted, so one that came too late shows as a
    // shortfall in its channel.
    if (packet.mData[0] == eDisconnectionNotification)
      break;
    if (packet.mData[0] != eUserPacketEnum + 1)
      continue;
    std::string text = Text(packet);
    int channel = text[0] - '0';
    // The running count stands for i of the sending loop, so the full text, large part included,
    // can be rebuilt and compared.
    const bool isLarge = channel == 1 && next[channel] % 700 == 3;
    EXPECT_EQ(text, std::to_string(channel) + ":" + std::to_string(next[channel]) + (isLarge ? large : ""))
      << "channel " << channel;
    ++next[channel];
  }
  for (int channel = 0; channel < kOrderingChannels; ++channel)
    EXPECT_EQ(next[channel], kEach) << "channel " << channel;
}

TEST(PeerTest, SendRefusesBadArguments)
{
  Loopback loop;
  ASSERT_TRUE(loop.Connect());
  std::vector<uint8_t> bytes = Message("x");
  // Each call below spoils one argument and leaves the others good, so a refusal can be traced to
  // that argument.
  Peer& peer = loop.mClient.mPeer;
  // Channels run from 0 to 2; 3 and -1 are the nearest values outside on either side.
  EXPECT_FALSE(peer.Send(bytes.data(), bytes.size(), eHighPriority, eReliableOrdered, 3, loop.ServerGuid()));
  EXPECT_FALSE(peer.Send(bytes.data(), bytes.size(), eHighPriority, eReliableOrdered, -1, loop.ServerGuid()));
  EXPECT_FALSE(peer.Send(bytes.data(), bytes.size(), eHighPriority, PacketReliability(2), 0, loop.ServerGuid()));
  // A message without even its id byte is no message.
  EXPECT_FALSE(peer.Send(bytes.data(), 0, eHighPriority, eReliableOrdered, 0, loop.ServerGuid()));
  EXPECT_FALSE(peer.Send(bytes.data(), bytes.size(), eHighPriority, eReliableOrdered, 0, 12345));
}

namespace
{
// A client connected to a server through a relay whose filter sees every datagram.
struct RelayedPeers
{
  // The server has to come before the relay, which takes its port while being built.
  TestPeer mServer{8};
  UdpRelay mRelay{mServer.Port()};
  TestPeer mClient;

  void Poll()
  {
    // Moves the waiting datagrams before the ends read, so that they can arrive in this same
    // round.
    mRelay.Pump();
    mServer.Poll();
    mClient.Poll();
  }
  // The server's GUID once the connection stands; kUnassignedPeerGuid when it did not.
  PeerGuid Connect()
  {
    EXPECT_EQ(mClient.mPeer.Connect("127.0.0.1", mRelay.Port(), nullptr), Peer::eConnectionAttemptStarted);
    if (!PumpUntil([&] { Poll(); }, [&] { return mClient.Find(eConnectionRequestAccepted) != nullptr; }))
      return kUnassignedPeerGuid;
    return mClient.Find(eConnectionRequestAccepted)->mGuid;
  }
  // Sends with immediate priority, so outside a hold each message leaves at once and not in a
  // shared batch. The filters rely on this to catch one message without its neighbours.
  bool Send(const std::string& text, PacketReliability reliability, int channel, PeerGuid to)
  {
    std::vector<uint8_t> bytes = Message(text);
    return mClient.mPeer.Send(bytes.data(), bytes.size(), eImmediatePriority, reliability, channel, to);
  }
};
} // namespace

TEST(PeerTest, StaleUnreliableMessagesAreDropped)
{
  RelayedPeers peers;
  std::vector<uint8_t> held;
  // Returning false keeps the datagram from the server; its bytes are saved so that the test can
  // deliver them later. The filter goes by the text, so the handshake passes.
  peers.mRelay.SetFilter([&](bool toServer, std::vector<uint8_t>& datagram) {
    if (toServer && Contains(datagram, "old"))
    {
      held = datagram;
      return false;
    }
    return true;
  });
  PeerGuid serverGuid = peers.Connect();
  ASSERT_NE(serverGuid, kUnassignedPeerGuid);

  ASSERT_TRUE(peers.Send("old", eUnreliableSequenced, 2, serverGuid));
  ASSERT_TRUE(peers.Send("new", eUnreliableSequenced, 2, serverGuid));
  TestPeer& server = peers.mServer;
  // Waits until "new" has arrived and "old" has been caught, so the late delivery below really is
  // one.
  ASSERT_TRUE(PumpUntil([&] { peers.Poll(); }, [&] { return server.Count(eUserPacketEnum + 1) == 1 && !held.empty(); }));
  // "old" now arrives behind "new", although it was sent before it. Being sequenced, it has to be
  // dropped and not handed out late.
  peers.mRelay.Forward(true, held);
  // Time for the stale message to come through if it were wrongly accepted.
  PumpUntil([&] { peers.Poll(); }, [] { return false; }, 100);
  ASSERT_EQ(server.Count(eUserPacketEnum + 1), 1);
  EXPECT_EQ(Text(*server.Find(eUserPacketEnum + 1)), "new");
}

// A thing is made by an ordered message and then moved by sequenced ones on the same channel:
// while the ordered one is lost on the way and sent again, no sequenced one may arrive first.
// A program that answers and relays what it reads, and gives each connection an immediate message
// (the server's clock), sends within a hold: the transport's rounds of reading in between send
// none of it, and it leaves together, in order, when the hold ends, immediate and sequenced
// messages and those of a nested hold included. Outside a hold an immediate message leaves at once.
TEST(PeerTest, MessagesOfASendHoldLeaveTogetherWhenItEnds)
{
  RelayedPeers peers;
  PeerGuid serverGuid = peers.Connect();
  ASSERT_NE(serverGuid, kUnassignedPeerGuid);
  struct Held
  {
    std::string mText;
    PacketPriority mPriority;
    PacketReliability mReliability;
  };
  // The list gives both the order of sending and the expected order of arrival. It mixes
  // priorities and reliabilities on one channel, so neither an immediate nor a sequenced message
  // may jump ahead of the rest.
  const std::vector<Held> sends = {{"nested answer", eHighPriority, eReliableOrdered},
                                   {"relayed move", eHighPriority, eUnreliableSequenced},
                                   {"first clock", eImmediatePriority, eReliableOrdered},
                                   {"second clock", eImmediatePriority, eUnreliableSequenced}};
  const auto send = [&](const Held& held) {
    std::vector<uint8_t> bytes = Message(held.mText);
    return peers.mClient.mPeer.Send(bytes.data(), bytes.size(), held.mPriority, held.mReliability, 1, serverGuid);
  };
  // Counts the recorded datagrams that contain the text, whether or not the server has read them.
  const auto datagramsWith = [&](const std::string& text) {
    return std::count_if(peers.mRelay.Seen().begin(), peers.mRelay.Seen().end(),
                         [&](const std::vector<uint8_t>& datagram) { return Contains(datagram, text); });
  };
  {
    SendHold hold(&peers.mClient.mPeer);
    {
      // This hold ends with its block while the outer one is still open, so its message has to
      // stay back.
      SendHold inner(&peers.mClient.mPeer);
      ASSERT_TRUE(send(sends[0]));
    }
    for (size_t i = 1; i < sends.size(); ++i)
    {
      ASSERT_TRUE(send(sends[i]));
      // A round of the transport between the sends, as when a program reads while it answers; it
      // must not let the held messages out.
      peers.mClient.mPeer.Service();
    }
    // Receive is tried as well, since it too must not send. It returns false because the server
    // has sent nothing for the program.
    PeerPacket packet;
    EXPECT_FALSE(peers.mClient.mPeer.Receive(packet));
    // A datagram that had left early would be waiting at the relay. Without this step it would not
    // be recorded yet and the zero counts would prove nothing.
    peers.mRelay.Pump();
    for (const Held& held : sends)
      EXPECT_EQ(datagramsWith(held.mText), 0) << held.mText << " left before the hold ended";
  }
  // Only the relay is pumped and the client is not polled, so the messages must have been sent by
  // the end of the hold itself.
  ASSERT_TRUE(PumpUntil([&] { peers.mRelay.Pump(); }, [&] { return datagramsWith(sends.back().mText) > 0; }));
  // A datagram that carries the last message must carry the other three too: they left together in
  // one datagram, not one after another.
  for (const std::vector<uint8_t>& datagram : peers.mRelay.Seen())
  {
    if (!Contains(datagram, sends.back().mText))
      continue;
    for (const Held& held : sends)
      EXPECT_TRUE(Contains(datagram, held.mText)) << held.mText;
  }
  TestPeer& server = peers.mServer;
  ASSERT_TRUE(PumpUntil([&] { peers.Poll(); }, [&] { return server.Count(eUserPacketEnum + 1) == int(sends.size()); }));
  std::vector<std::string> arrived;
  for (const PeerPacket& packet : server.mPackets)
    if (packet.mData[0] == eUserPacketEnum + 1)
      arrived.push_back(Text(packet));
  ASSERT_EQ(arrived.size(), sends.size());
  for (size_t i = 0; i < sends.size(); ++i)
    EXPECT_EQ(arrived[i], sends[i].mText);

  // Again only the relay is pumped, so without a hold the message must have left within the call
  // to Send.
  ASSERT_TRUE(send({"alone", eImmediatePriority, eUnreliableSequenced}));
  ASSERT_TRUE(PumpUntil([&] { peers.mRelay.Pump(); }, [&] { return datagramsWith("alone") == 1; }));
}

// Held messages wait for the end of the hold, not for the transport: they count as queued only
// where it has no room for them.
TEST(PeerTest, HeldMessagesCountAsQueuedOnlyBeyondTheTransportsRoom)
{
  Loopback loop;
  ASSERT_TRUE(loop.Connect());
  // Lets the traffic of the handshake settle, so that it takes up none of the room that is counted
  // exactly below.
  PumpUntil([&] { loop.Poll(); }, [] { return false; }, 50);
  constexpr size_t kBeyond = 5;
  PeerStatistics statistics;
  {
    SendHold hold(&loop.mClient.mPeer);
    std::vector<uint8_t> bytes = Message("held");
    // Five messages more than the transport takes. Those that fit count as handed over although
    // the hold keeps them from leaving, so just the five are queued.
    for (size_t i = 0; i < PeerSendQueue::kTransportLimit + kBeyond; ++i)
      ASSERT_TRUE(
        loop.mClient.mPeer.Send(bytes.data(), bytes.size(), eHighPriority, eReliableOrdered, 1, loop.ServerGuid()));
    ASSERT_TRUE(loop.mClient.mPeer.GetStatistics(loop.ServerGuid(), statistics));
    EXPECT_EQ(statistics.mQueuedMessages, kBeyond);
  }
  const int all = int(PeerSendQueue::kTransportLimit + kBeyond);
  ASSERT_TRUE(PumpUntil([&] { loop.Poll(); }, [&] { return loop.mServer.Count(eUserPacketEnum + 1) == all; }));
  // Gives the acknowledgements time to return to the client before its queue is read again.
  PumpUntil([&] { loop.Poll(); }, [] { return false; }, 50);
  ASSERT_TRUE(loop.mClient.mPeer.GetStatistics(loop.ServerGuid(), statistics));
  EXPECT_EQ(statistics.mQueuedMessages, 0u);
}

TEST(PeerTest, SequencedMessagesNeverOvertakeAnOrderedOneSentBeforeThemOnTheirChannel)
{
  RelayedPeers peers;
  bool dropped = false;
  // Loses the first datagram with the ordered message. The flag lets the repeated one pass;
  // without it the message would never arrive.
  peers.mRelay.SetFilter([&](bool toServer, std::vector<uint8_t>& datagram) {
    if (toServer && !dropped && Contains(datagram, "create"))
    {
      dropped = true;
      return false;
    }
    return true;
  });
  PeerGuid serverGuid = peers.Connect();
  ASSERT_NE(serverGuid, kUnassignedPeerGuid);

  ASSERT_TRUE(peers.Send("create", eReliableOrdered, 0, serverGuid));
  // These leave in datagrams of their own and can reach the server while "create" is still
  // missing, which tempts it to hand them out early.
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(peers.Send("move " + std::to_string(i), eUnreliableSequenced, 0, serverGuid));
  TestPeer& server = peers.mServer;
  // Stops at the first message handed out, and insists that the loss took place, as without it the
  // order would prove nothing.
  ASSERT_TRUE(PumpUntil([&] { peers.Poll(); }, [&] { return server.Find(eUserPacketEnum + 1) != nullptr && dropped; }));
  EXPECT_EQ(Text(*server.Find(eUserPacketEnum + 1)), "create");
}

TEST(PeerTest, MessagesOvertakingTheHandshakeWaitForIt)
{
  TestPeer server{8};
  UdpRelay relay(server.Port());
  TestPeer client;
  // While this is set, the relay keeps back what the server sends to the client, until the
  // datagram with the early message comes by.
  bool holding = false;
  std::vector<std::vector<uint8_t>> held;
  relay.SetFilter([&](bool toServer, std::vector<uint8_t>& datagram) {
    if (toServer || !holding)
      return true;
    // Datagrams without the early message are stored and not passed on; the handshake answer is
    // among them.
    if (!Contains(datagram, "early"))
    {
      held.push_back(datagram);
      return false;
    }
    // The message first, then the server's handshake answer.
    relay.Forward(false, datagram);
    for (const std::vector<uint8_t>& each : held)
      relay.Forward(false, each);
    // From here on the datagrams pass freely again. As held is not emptied, the poll below cannot
    // start a second hold.
    holding = false;
    return false;
  });
  auto poll = [&] {
    relay.Pump();
    server.Poll();
    // The hold has to begin right after the server's poll that accepts the client: its answer has
    // then left but goes through the relay only in the next round, when the filter already keeps
    // it.
    holding = holding || (held.empty() && server.Find(eNewIncomingConnection) && !client.Find(eConnectionRequestAccepted));
    client.Poll();
  };
  ASSERT_EQ(client.mPeer.Connect("127.0.0.1", relay.Port(), nullptr), Peer::eConnectionAttemptStarted);
  ASSERT_TRUE(PumpUntil(poll, [&] { return server.Find(eNewIncomingConnection) != nullptr; }));
  // The wait above ends as soon as the server reports the client, when its answer may still be on
  // the way to the relay. One more pump brings it to the filter.
  relay.Pump();
  ASSERT_FALSE(held.empty()) << "the handshake answer is held back";
  std::vector<uint8_t> early = Message("early");
  // The server already counts the client as connected and may send, although the client has not
  // seen the answer yet.
  ASSERT_TRUE(server.mPeer.Send(early.data(), early.size(), eImmediatePriority, eReliableOrdered, 0,
                                client.mPeer.GetMyGuid()));
  ASSERT_TRUE(PumpUntil(poll, [&] { return client.Find(eUserPacketEnum + 1) != nullptr; }));
  // The client keeps the early message until the handshake is done: its program sees the
  // acceptance first, then the message, and nothing else.
  ASSERT_EQ(client.mPackets.size(), 2u);
  EXPECT_EQ(client.mPackets[0].mData[0], eConnectionRequestAccepted);
  EXPECT_EQ(Text(client.mPackets[1]), "early");
}

TEST(PeerTest, CloseWithNotificationReachesTheOtherSide)
{
  Loopback loop;
  ASSERT_TRUE(loop.Connect());
  std::vector<uint8_t> last = Message("last words");
  loop.mClient.mPeer.Send(last.data(), last.size(), eHighPriority, eReliableOrdered, 0, loop.ServerGuid());
  // Closed with no poll since the send, so the message is still to be delivered and has to reach
  // the server ahead of the notice.
  loop.mClient.mPeer.CloseConnection(loop.ServerGuid(), true);
  ASSERT_TRUE(PumpUntil([&] { loop.Poll(); }, [&] { return loop.mServer.Find(eDisconnectionNotification); }));
  EXPECT_EQ(loop.mServer.Find(eDisconnectionNotification)->mGuid, loop.ClientGuid());
  ASSERT_NE(loop.mServer.Find(eUserPacketEnum + 1), nullptr);
  EXPECT_EQ(Text(*loop.mServer.Find(eUserPacketEnum + 1)), "last words");
  // The side that closes gets no notice of its own closing, neither as a disconnection nor as a
  // loss.
  PumpUntil([&] { loop.Poll(); }, [] { return false; }, 50);
  EXPECT_EQ(loop.mClient.Find(eDisconnectionNotification), nullptr);
  EXPECT_EQ(loop.mClient.Find(eConnectionLost), nullptr);
  EXPECT_EQ(loop.mServer.mPeer.GetConnectionCount(), 0u);
}

// Closing a connection while messages to it are held sends them before the notification.
TEST(PeerTest, CloseWithNotificationDuringASendHoldSendsTheHeldMessagesFirst)
{
  Loopback loop;
  ASSERT_TRUE(loop.Connect());
  {
    SendHold hold(&loop.mClient.mPeer);
    std::vector<uint8_t> last = Message("held last words");
    ASSERT_TRUE(
      loop.mClient.mPeer.Send(last.data(), last.size(), eHighPriority, eReliableOrdered, 0, loop.ServerGuid()));
    // The hold is still open here, so closing itself has to see to the held message and must not
    // leave it to the end of the block.
    loop.mClient.mPeer.CloseConnection(loop.ServerGuid(), true);
  }
  ASSERT_TRUE(PumpUntil([&] { loop.Poll(); }, [&] { return loop.mServer.Find(eDisconnectionNotification); }));
  const PeerPacket* words = loop.mServer.Find(eUserPacketEnum + 1);
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(Text(*words), "held last words");
  // Both pointers lead into the same packet list, where the lower address belongs to the earlier
  // arrival. Nothing is polled between the two searches, so they stay valid.
  EXPECT_LT(words, loop.mServer.Find(eDisconnectionNotification));
}

TEST(PeerTest, DestroyedPeerNotifiesItsConnections)
{
  TestPeer server{8};
  auto client = std::make_unique<TestPeer>();
  ASSERT_EQ(client->mPeer.Connect("127.0.0.1", server.Port(), nullptr), Peer::eConnectionAttemptStarted);
  ASSERT_TRUE(PumpUntil([&] { server.Poll(); client->Poll(); }, [&] { return server.Find(eNewIncomingConnection); }));
  // From here on only the server is polled, so the notice has to be sent by the client's
  // destruction itself.
  client.reset();
  EXPECT_TRUE(PumpUntil([&] { server.Poll(); }, [&] { return server.Find(eDisconnectionNotification); }));
}

TEST(PeerTest, SilentPeerIsLostAfterTheTimeout)
{
  Loopback loop;
  loop.mServer.mPeer.SetTimeoutTime(300);
  ASSERT_TRUE(loop.Connect());
  // Closing without a notification tells the server nothing; it can learn of the end only through
  // the time-out.
  loop.mClient.mPeer.CloseConnection(loop.ServerGuid(), false);
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(PumpUntil([&] { loop.Poll(); }, [&] { return loop.mServer.Find(eConnectionLost); }));
  // A little less than the 300 ms set above, as the server's time runs from its last word from the
  // client, which may lie shortly before start was taken.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  EXPECT_EQ(loop.mServer.Find(eConnectionLost)->mGuid, loop.ClientGuid());
  // A loss and a proper goodbye are different notices, and a silent end must bring only the loss.
  EXPECT_EQ(loop.mServer.Find(eDisconnectionNotification), nullptr);
}

// A program busy for longer than the time-out keeps its link by servicing the socket alone: what
// arrives meanwhile waits, in order, for its next Receive. One that makes no call is lost.
TEST(PeerTest, ServicingWithoutReceivingKeepsTheLink)
{
  constexpr int kTimeoutMs = 300;
  constexpr int kMessages = 5;
  struct Case
  {
    const char* mClient;
    bool mServices;
  };
  for (const Case& c : {Case{"servicing", true}, Case{"silent", false}})
  {
    SCOPED_TRACE(c.mClient);
    Loopback loop;
    loop.mServer.mPeer.SetTimeoutTime(kTimeoutMs);
    ASSERT_TRUE(loop.Connect());
    // Removes the notice of the connection, so that an empty list below means that nothing has
    // been handed out since.
    loop.mClient.mPackets.clear();
    for (int i = 0; i < kMessages; ++i)
    {
      std::vector<uint8_t> bytes = Message("busy " + std::to_string(i));
      ASSERT_TRUE(loop.mServer.mPeer.Send(bytes.data(), bytes.size(), eHighPriority, eReliableOrdered, 0,
                                          loop.ClientGuid()));
    }
    // The servicing client for four time-outs; the silent one until the server lets it go.
    PumpUntil(
      [&] {
        // The server is polled in both cases. The servicing client reads and answers on the socket
        // but takes no packet from the peer, and the silent one does nothing.
        loop.mServer.Poll();
        if (c.mServices)
          loop.mClient.mPeer.Service();
      },
      [&] { return loop.mServer.Find(eConnectionLost) != nullptr; },
      c.mServices ? 4 * kTimeoutMs : int(kStateWait.count()));
    EXPECT_TRUE(loop.mClient.mPackets.empty()) << "nothing is handed out before Receive";
    if (!c.mServices)
    {
      // The silent client is the counter-check: the same time-out does strike when no call is
      // made, so the surviving link is owed to Service.
      EXPECT_NE(loop.mServer.Find(eConnectionLost), nullptr);
      continue;
    }
    EXPECT_EQ(loop.mServer.Find(eConnectionLost), nullptr);
    EXPECT_EQ(loop.mServer.mPeer.GetConnectionCount(), 1u);
    // A single poll has to hand out what gathered over the 1200 ms of servicing, oldest first.
    loop.mClient.Poll();
    std::vector<std::string> received;
    for (const PeerPacket& packet : loop.mClient.mPackets)
      if (packet.mData[0] == eUserPacketEnum + 1)
        received.push_back(Text(packet));
    ASSERT_EQ(received.size(), size_t(kMessages));
    for (int i = 0; i < kMessages; ++i)
      EXPECT_EQ(received[size_t(i)], "busy " + std::to_string(i));
  }
}

TEST(PeerTest, AttemptWithoutAnswerFails)
{
  TestPeer client;
  // Holding the port open matters: on a closed one the system could report it as unreachable,
  // while here the requests vanish without an answer.
  int silent = ::socket(AF_INET, SOCK_DGRAM, 0); // bound but never read: nothing answers
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // The bind left the port at 0 for the system to choose, so the chosen one has to be read back.
  socklen_t length = sizeof(address);
  ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
  // Connect fills this with the address it tries, so the later notice can be matched to the
  // attempt.
  SystemAddress target;
  ASSERT_EQ(client.mPeer.Connect("127.0.0.1", ntohs(address.sin_port), nullptr, &target, 3, 100),
            Peer::eConnectionAttemptStarted);
  EXPECT_TRUE(PumpUntil([&] { client.Poll(); }, [&] { return client.Find(eConnectionAttemptFailed); }));
  EXPECT_EQ(client.Find(eConnectionAttemptFailed)->mAddress, target);
  EXPECT_EQ(target.mPort, ntohs(address.sin_port));
  ::close(silent);
}

TEST(PeerTest, SecondConnectionFromOneAddressWithinTheLimitIsRefused)
{
  TestPeer server{8};
  server.mPeer.SetLimitIPConnectionFrequency(true);
  TestPeer first;
  TestPeer second;
  TestPeer later;
  auto poll = [&] {
    server.Poll();
    first.Poll();
    second.Poll();
    later.Poll();
  };
  ASSERT_EQ(first.mPeer.Connect("127.0.0.1", server.Port(), nullptr), Peer::eConnectionAttemptStarted);
  // Both requests go out before the server is polled, so they arrive well within the interval that
  // one address has to keep.
  ASSERT_EQ(second.mPeer.Connect("127.0.0.1", server.Port(), nullptr), Peer::eConnectionAttemptStarted);
  ASSERT_TRUE(PumpUntil(poll, [&] {
    return (first.mPackets.size() == 1 && second.mPackets.size() == 1);
  }));
  // Either client may come first, so only the sums are fixed: one accepted, one refused with the
  // reason.
  EXPECT_EQ(first.Count(eConnectionRequestAccepted) + second.Count(eConnectionRequestAccepted), 1);
  EXPECT_EQ(first.Count(eIpRecentlyConnected) + second.Count(eIpRecentlyConnected), 1);
  EXPECT_EQ(server.Count(eNewIncomingConnection), 1);

  // Waits out the interval with 20 ms to spare. A refused request starts the interval anew, so the
  // wait has to count from the refusal, not from the first connection.
  std::this_thread::sleep_for(std::chrono::milliseconds(Peer::kConnectionFrequencyMs + 20));
  ASSERT_EQ(later.mPeer.Connect("127.0.0.1", server.Port(), nullptr), Peer::eConnectionAttemptStarted);
  EXPECT_TRUE(PumpUntil(poll, [&] { return later.Find(eConnectionRequestAccepted); }));
}

TEST(PeerTest, IncomingLimitRefusesTheNextConnection)
{
  TestPeer server{1};
  TestPeer first;
  TestPeer second;
  auto poll = [&] {
    server.Poll();
    first.Poll();
    second.Poll();
  };
  ASSERT_EQ(first.mPeer.Connect("127.0.0.1", server.Port(), nullptr), Peer::eConnectionAttemptStarted);
  // The first client must stand before the second asks; otherwise it would be open which of them
  // takes the single place.
  ASSERT_TRUE(PumpUntil(poll, [&] { return first.Find(eConnectionRequestAccepted); }));
  ASSERT_EQ(second.mPeer.Connect("127.0.0.1", server.Port(), nullptr), Peer::eConnectionAttemptStarted);
  // The refused client learns the reason, and the server's program hears nothing of the attempt.
  ASSERT_TRUE(PumpUntil(poll, [&] { return second.Find(eNoFreeIncomingConnections); }));
  EXPECT_EQ(server.Count(eNewIncomingConnection), 1);
  EXPECT_EQ(second.Find(eConnectionRequestAccepted), nullptr);
}

TEST(PeerTest, BoundPortIsReported)
{
  TestPeer first;
  Peer second;
  // The port is held by the running first peer. A failed start leaves the second one stopped, so
  // the same object can be tried again with other faults.
  EXPECT_EQ(second.Startup(4, SocketDescriptor{first.Port(), "127.0.0.1"}), Peer::eSocketPortAlreadyInUse);
  EXPECT_FALSE(second.IsActive());
  EXPECT_EQ(second.Startup(4, SocketDescriptor{0, "not an address"}), Peer::eSocketFailedToBind);
  EXPECT_EQ(second.Startup(0, SocketDescriptor{}), Peer::eInvalidMaxConnections);
  // A running peer refuses a second start, even with settings that are good in themselves.
  EXPECT_EQ(first.mPeer.Startup(4, SocketDescriptor{}), Peer::eAlreadyStarted);
}

TEST(PeerTest, UnconnectedPingIsAnsweredEvenWhenFull)
{
  // A server with no room for connections at all; a ping needs none and is answered all the same.
  TestPeer server{0};
  TestPeer client;
  uint32_t before = Peer::GetTimeMs();
  ASSERT_TRUE(client.mPeer.Ping("127.0.0.1", server.Port()));
  ASSERT_TRUE(PumpUntil([&] { server.Poll(); client.Poll(); }, [&] { return client.Find(eUnconnectedPong); }));
  const PeerPacket& pong = *client.Find(eUnconnectedPong);
  // The id byte, then among 16 more bytes the time the ping was sent, at 1 to 4, and the time its
  // answer arrived, at 13 to 16.
  ASSERT_EQ(pong.mData.size(), 17u);
  // Reads four bytes with the highest first: 0, 0, 1, 2 give 258.
  auto stampAt = [&](size_t at) {
    return uint32_t(pong.mData[at]) << 24 | uint32_t(pong.mData[at + 1]) << 16 | uint32_t(pong.mData[at + 2]) << 8 |
           pong.mData[at + 3];
  };
  uint32_t stamp = stampAt(1);
  uint32_t arrival = stampAt(13);
  // The differences are unsigned, so they stay right when the millisecond clock wraps: from
  // 0xFFFFFFF0 to 0x10 gives 32. Comparing the times directly would fail there.
  EXPECT_LE(stamp - before, Peer::GetTimeMs() - before);
  EXPECT_LE(stamp - before, arrival - before) << "the answer arrived after the ping left";
  EXPECT_LE(arrival - before, Peer::GetTimeMs() - before) << "and before it was read";
  EXPECT_EQ(pong.mGuid, server.mPeer.GetMyGuid());
  EXPECT_EQ(pong.mAddress.mPort, server.Port());
  // The peer answers by itself; the server's program sees no packet for a ping.
  EXPECT_TRUE(server.mPackets.empty());
}

TEST(PeerTest, RawDatagramKindsReachTheirHandler)
{
  TestPeer server{0};
  TestPeer client;
  std::string received;
  SystemAddress from;
  // The handler runs inside the server's poll and writes to locals of this test, so the payload is
  // copied out before the call returns.
  server.mPeer.SetRawDatagramHandler(Peer::kFirstPluginDatagramKind, [&](const SystemAddress& sender,
                                                                         const uint8_t* payload, size_t size) {
    from = sender;
    received.assign(payload, payload + size);
  });
  SystemAddress to;
  ASSERT_TRUE(to.SetHost("127.0.0.1"));
  to.mPort = server.Port();
  const std::string text = "introduce";
  // The sender itself refuses this kind and lets the first plug-in kind pass, so a plug-in cannot
  // send datagrams of a kind that is not open to it.
  EXPECT_FALSE(client.mPeer.SendRawDatagram(to, 1, reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  ASSERT_TRUE(client.mPeer.SendRawDatagram(to, Peer::kFirstPluginDatagramKind,
                                           reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  // No connection is made and the server has no room for one: raw datagrams reach their handler
  // without it.
  EXPECT_TRUE(PumpUntil([&] { server.Poll(); }, [&] { return !received.empty(); }));
  EXPECT_EQ(received, text);
  EXPECT_EQ(from.mPort, client.Port());
}

TEST(PeerTest, StatisticsDescribeTheConnection)
{
  Loopback loop;
  // Taken before connecting, so the time since then is an upper bound for a round trip on this
  // connection.
  const uint32_t connecting = Peer::GetTimeMs();
  ASSERT_TRUE(loop.Connect());
  std::vector<uint8_t> bytes = Message("payload");
  for (int i = 0; i < 10; ++i)
    loop.mClient.mPeer.Send(bytes.data(), bytes.size(), eLowPriority, eReliableOrdered, 1, loop.ServerGuid());
  PeerStatistics statistics;
  ASSERT_TRUE(loop.mClient.mPeer.GetStatistics(loop.ServerGuid(), statistics));
  // Nothing has been polled since the sends, so the ten low-priority messages are still waiting.
  EXPECT_EQ(statistics.mQueuedMessages, 10u);
  PumpUntil([&] { loop.Poll(); }, [&] { return loop.mServer.Count(eUserPacketEnum + 1) == 10; });
  // Arrival at the server is not enough: the acknowledgements have to come back before the
  // client's count falls to zero.
  PumpUntil([&] { loop.Poll(); }, [] { return false; }, 50);
  ASSERT_TRUE(loop.mClient.mPeer.GetStatistics(loop.ServerGuid(), statistics));
  EXPECT_EQ(statistics.mQueuedMessages, 0u);
  EXPECT_LE(statistics.mLowestRoundTripMs, statistics.mAverageRoundTripMs);
  // A round trip cannot take longer than the connection has lived. ENet starts from an assumed 500
  // ms, so a figure that was not measured would stand out here.
  EXPECT_LE(statistics.mAverageRoundTripMs, Peer::GetTimeMs() - connecting) << "no longer than the connection lived";
  EXPECT_FALSE(loop.mClient.mPeer.GetStatistics(12345, statistics));
}

TEST(PeerTest, ConnectsToAPeerInAnotherProcess)
{
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // Forks before a peer exists in this process, so parent and child share no socket.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0)
  {
    // Echoes every message back until the connection ends.
    ::close(ready[0]);
    // Started in the child, which then sends its port through the pipe; the parent's read waits
    // for it and so never dials before the server stands.
    TestPeer server{1};
    uint16_t port = server.Port();
    (void)!::write(ready[1], &port, sizeof(port));
    bool done = false;
    PumpUntil([&] {
      PeerPacket packet;
      while (server.mPeer.Receive(packet))
      {
        // Ids below eUserPacketEnum are the peer's own notices, which must not be sent back.
        if (packet.mData[0] >= eUserPacketEnum)
          server.mPeer.Send(packet.mData.data(), packet.mData.size(), eImmediatePriority, eReliableOrdered, 0,
                            packet.mGuid);
        done = done || packet.mData[0] == eDisconnectionNotification;
      }
    }, [&] { return done; });
    ::_exit(done ? 0 : 1);
  }
  ::close(ready[1]);
  uint16_t port = 0;
  // The parent has closed its own writing end, so if the child dies early the read returns 0 bytes
  // and fails the check instead of waiting for ever.
  ASSERT_EQ(::read(ready[0], &port, sizeof(port)), ssize_t(sizeof(port)));
  ::close(ready[0]);
  TestPeer client;
  ASSERT_EQ(client.mPeer.Connect("127.0.0.1", port, nullptr), Peer::eConnectionAttemptStarted);
  ASSERT_TRUE(PumpUntil([&] { client.Poll(); }, [&] { return client.Find(eConnectionRequestAccepted); }));
  PeerGuid server = client.Find(eConnectionRequestAccepted)->mGuid;
  std::vector<uint8_t> bytes = Message("echo me");
  client.mPeer.Send(bytes.data(), bytes.size(), eImmediatePriority, eReliableOrdered, 0, server);
  ASSERT_TRUE(PumpUntil([&] { client.Poll(); }, [&] { return client.Find(eUserPacketEnum + 1); }));
  EXPECT_EQ(Text(*client.Find(eUserPacketEnum + 1)), "echo me");
  // The child serves until it gets this notice, so without it the child would end by running out
  // of time.
  client.mPeer.CloseConnection(server, true);
  // Keeps the client polled for a while so that the notice gets out before the parent blocks in
  // waitpid.
  PumpUntil([&] { client.Poll(); }, [] { return false; }, 50);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The child's exit code is 0 only if it saw the disconnection, so this also checks that the
  // notice crossed between processes.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace PeerTests
