// Connection floods against a listening peer: its admission of connect requests before the
// transport gives them a slot, and the end of the half-open connections a flood leaves.
#include "PeerTestSupport.h"

#include "Platform/Peer/PeerAdmission.h"
#include "Support/ConnectionFlood.h"

#include <enet/enet.h>

#include <cstring>

namespace
{
using namespace std::chrono_literals;

// A peer as the programs start theirs: the per-address frequency limit on.
struct FloodedPeer
{
  TestPeer mServer{8};

  FloodedPeer() { mServer.mPeer.SetLimitIPConnectionFrequency(true); }
  // Serves the peer for a while, as its program's frames do.
  void Serve(std::chrono::milliseconds time)
  {
    PumpUntil([&] { mServer.Poll(); }, [] { return false; }, int(time.count()));
  }
};

SystemAddress Address(const char* host, uint16_t port = 4000)
{
  SystemAddress address;
  address.SetHost(host);
  address.mPort = port;
  return address;
}

// The n-th of many loopback addresses: 127.1.0.0 and on.
SystemAddress Address(uint32_t n)
{
  return SystemAddress{htonl(0x7F010000u + n), 4000};
}
} // namespace

TEST(PeerFloodTest, AClientConnectsWhileAFloodGoesOn)
{
  struct Case
  {
    const char* mWhat;
    int mAddresses;
    int mRequestsPerSecond;
  };
  const Case cases[] = {
      {"one address, 1000 a second", 1, 1000},
      {"16 addresses, 1000 a second", 16, 1000},
      // Below the frequency limit of each address: only the half-open limits hold these.
      {"64 addresses, 500 a second", 64, 500},
      // More addresses than there are half-open places, each asking once in five seconds.
      {"5000 addresses, 1000 a second", 5000, 1000},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mWhat);
    FloodedPeer flooded;
    ConnectionFlood flood(flooded.mServer.Port(), c.mAddresses, c.mRequestsPerSecond);
    ASSERT_TRUE(flood.IsReady(c.mAddresses));
    flood.Start();
    flooded.Serve(500ms);
    TestPeer client;
    ASSERT_EQ(client.mPeer.Connect("127.0.0.1", flooded.mServer.Port(), nullptr), Peer::eConnectionAttemptStarted);
    EXPECT_TRUE(PumpUntil([&] { flooded.mServer.Poll(); client.Poll(); },
                          [&] { return client.Find(eConnectionRequestAccepted) != nullptr; }));
    EXPECT_EQ(flooded.mServer.Count(eNewIncomingConnection), 1) << "the flood never reaches the program";
    EXPECT_GT(flood.Sent(), uint64_t(c.mRequestsPerSecond / 4));
  }
}

// Requests slow enough to pass the frequency limit are admitted; their slots end with the
// connection time-out (at most a few seconds), and the peer falls silent towards the flooders.
TEST(PeerFloodTest, HalfOpenConnectionsEndWithTheTimeout)
{
  LogCapture log;
  FloodedPeer flooded;
  flooded.mServer.mPeer.SetTimeoutTime(1000);
  ConnectionFlood flood(flooded.mServer.Port(), 16, 100);
  ASSERT_TRUE(flood.IsReady(16));
  flood.Start();
  flooded.Serve(1500ms);
  flood.Stop();
  EXPECT_TRUE(flood.GotReplies()) << "admitted requests are answered";
  flooded.Serve(2500ms);
  EXPECT_GE(flood.SinceLastReply(), 1000ms) << "the peer still talks to half-open connections";
  EXPECT_TRUE(flooded.mServer.mPackets.empty());
  EXPECT_TRUE(log.Contains("Turned away ")) << "requests over the limits are reported";
}

TEST(PeerAdmissionTest, ReadsOnlyWholeConnectRequests)
{
  std::vector<uint8_t> request = ConnectionFlood::Request(0xA1B2C3D4);
  PeerAdmission::ConnectRequest read;
  ASSERT_TRUE(PeerAdmission::ReadConnectRequest(request.data(), request.size(), read));
  EXPECT_EQ(read.mConnectId, 0xA1B2C3D4u) << "as it travels";
  EXPECT_EQ(read.mChannelCount, 7u);
  EXPECT_EQ(read.mData, 0x56535452u);

  struct Case
  {
    const char* mWhat;
    std::function<void(std::vector<uint8_t>&)> mChange;
  };
  const Case cases[] = {
      {"cut short", [](std::vector<uint8_t>& bytes) { bytes.pop_back(); }},
      {"header only", [](std::vector<uint8_t>& bytes) { bytes.resize(2); }},
      {"empty", [](std::vector<uint8_t>& bytes) { bytes.clear(); }},
      {"for a peer that has a slot", [](std::vector<uint8_t>& bytes) { bytes[1] = 0x05; }},
      {"compressed", [](std::vector<uint8_t>& bytes) { bytes[0] |= 0x40; }},
      {"another command", [](std::vector<uint8_t>& bytes) { bytes[4] = ENET_PROTOCOL_COMMAND_PING; }},
  };
  for (const Case& c : cases)
  {
    std::vector<uint8_t> bytes = request;
    c.mChange(bytes);
    EXPECT_FALSE(PeerAdmission::ReadConnectRequest(bytes.data(), bytes.size(), read)) << c.mWhat;
  }
}

TEST(PeerAdmissionTest, LimitsPerAddressAndInAll)
{
  PeerAdmission admission;
  admission.SetFrequencyLimit(true, 100);
  std::optional<PeerAdmission::HalfOpen> evicted;
  SystemAddress first = Address("127.0.0.2");

  EXPECT_EQ(admission.Admit(first, 1, 1000, false, evicted), PeerAdmission::eAdmitted);
  EXPECT_EQ(admission.Admit(first, 1, 1010, false, evicted), PeerAdmission::eKnown) << "a resend";
  EXPECT_EQ(admission.Admit(first, 2, 1050, false, evicted), PeerAdmission::eRecentlyConnected);
  EXPECT_EQ(admission.Admit(first, 3, 1120, false, evicted), PeerAdmission::eRecentlyConnected)
      << "the refused request started the interval anew";
  EXPECT_EQ(admission.Admit(Address("127.0.0.3"), 4, 1120, true, evicted), PeerAdmission::eFull);

  // Without the frequency limit the half-open limit of one address holds.
  admission.SetFrequencyLimit(false, 100);
  for (uint32_t id = 10; id < 10 + PeerAdmission::kMaxHalfOpenPerAddress - 1; ++id)
    EXPECT_EQ(admission.Admit(first, id, 1200, false, evicted), PeerAdmission::eAdmitted);
  EXPECT_EQ(admission.Admit(first, 99, 1200, false, evicted), PeerAdmission::eDropped);
  EXPECT_EQ(admission.CountHalfOpen(first.mHost), PeerAdmission::kMaxHalfOpenPerAddress);

  // Fill the room from other addresses, one each; then a newcomer takes the oldest place of the
  // busiest.
  uint32_t id = 100;
  for (uint32_t n = 0; admission.CountHalfOpen() < PeerAdmission::kMaxHalfOpen; ++n)
    admission.Admit(Address(n), id++, 1300, false, evicted);
  ASSERT_EQ(admission.Admit(Address("127.0.9.9"), 500, 1400, false, evicted), PeerAdmission::eAdmitted);
  ASSERT_TRUE(evicted.has_value());
  EXPECT_EQ(evicted->mAddress, first);
  EXPECT_EQ(evicted->mConnectId, 1u);
  EXPECT_EQ(admission.CountHalfOpen(), size_t(PeerAdmission::kMaxHalfOpen));
  // An address that holds as many as the busiest gets no place.
  EXPECT_EQ(admission.Admit(first, 501, 1400, false, evicted), PeerAdmission::eDropped);
  EXPECT_FALSE(evicted.has_value());
  admission.Finish(first, 10);
  admission.Finish(first, 11);
  ASSERT_EQ(admission.Admit(Address("127.0.9.10"), 502, 1400, false, evicted), PeerAdmission::eAdmitted);
  ASSERT_EQ(admission.Admit(Address("127.0.9.11"), 503, 1400, false, evicted), PeerAdmission::eAdmitted);
  EXPECT_FALSE(evicted.has_value());
  // Every address holds one place: a newcomer takes the place of the oldest whose requester has
  // not answered; one that answered keeps its place, however old.
  admission.MarkAnswered(first, 12);
  ASSERT_EQ(admission.Admit(Address("127.0.9.12"), 504, 1400, false, evicted), PeerAdmission::eAdmitted);
  ASSERT_TRUE(evicted.has_value());
  EXPECT_EQ(evicted->mAddress, Address(0u));
  EXPECT_EQ(evicted->mConnectId, 100u);
  EXPECT_TRUE(admission.IsHalfOpen(first, 12));

  // Established ones leave the count; the rest end with the time-out.
  admission.Finish(Address("127.0.9.9"), 500);
  admission.SetConnectionTimeout(2000);
  EXPECT_TRUE(admission.TakeExpired(1200 + 1999).empty());
  EXPECT_EQ(admission.TakeExpired(1400 + 2000).size(), PeerAdmission::kMaxHalfOpen - 1);
  EXPECT_EQ(admission.CountHalfOpen(), 0u);

  std::string report = admission.TakeReport(1400);
  EXPECT_NE(report.find("Turned away 5 connection requests (3 refused, 2 over the half-open limits)"), std::string::npos)
      << report;
  EXPECT_NE(report.find("; 2 half-open connections gave their places to newer requests"), std::string::npos) << report;
  EXPECT_EQ(admission.TakeReport(1500), "") << "nothing new";
}
