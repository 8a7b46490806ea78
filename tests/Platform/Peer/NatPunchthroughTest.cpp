// The NAT-punchthrough plug-in against a facilitator played by the test: what it asks, how it
// punches, how each failure ends, and that nobody but the facilitator can make it send.
#include "Platform/Peer/NatPunchthroughClient.h"
#include "PeerTestSupport.h"

#include <memory>

using namespace NatPunchthroughMessages;

namespace
{
// Keeps the plug-in messages a peer gets.
struct RecordingPlugin : PeerPlugin
{
  // The payload is copied, so it can be read after OnMessage has returned.
  std::vector<std::pair<PeerGuid, std::vector<uint8_t>>> mMessages;
  RecordingPlugin() : PeerPlugin(kPluginKind) {}
  void Update() override {}
  void OnMessage(PeerGuid from, const uint8_t* payload, size_t size) override
  {
    mMessages.emplace_back(from, std::vector<uint8_t>(payload, payload + size));
  }
};

SystemAddress Loopback(uint16_t port)
{
  SystemAddress address;
  address.SetHost("127.0.0.1");
  address.mPort = port;
  return address;
}

// The test plays the facilitator itself: mRequests records what the asker's plug-in sends to it,
// and Tell sends back whatever answer a test wants. Asker and target are both connected to the
// facilitator before a test begins, and all traffic stays on the loopback address.
class NatPunchthroughTest : public testing::Test
{
protected:
  void SetUp() override
  {
    mFacilitator.mPeer.AttachPlugin(mRequests);
    mSilent.SetFilter([](bool, std::vector<uint8_t>&) { return false; });
    for (TestPeer* peer : {&mAsker, &mTarget})
    {
      ASSERT_EQ(peer->mPeer.Connect("127.0.0.1", mFacilitator.Port(), nullptr), Peer::eConnectionAttemptStarted);
      ASSERT_TRUE(Until([&] { return peer->Find(eConnectionRequestAccepted) != nullptr; }));
    }
    mFacilitatorGuid = mAsker.Find(eConnectionRequestAccepted)->mGuid;
    // The plug-ins are made only after connecting, because the facilitator's guid is learned from
    // the accepted connection. It is the guid whose instructions they follow.
    mAskerPlugin = std::make_unique<NatPunchthroughClient>(mAsker.mPeer, mFacilitatorGuid);
    mTargetPlugin = std::make_unique<NatPunchthroughClient>(mTarget.mPeer, mFacilitatorGuid);
    // Short, so that the failing cases end quickly. The tests' waits of 40 rounds of 10 ms, 400 ms
    // in all, are chosen against this time and outlast it.
    mAskerPlugin->SetTimeoutMs(300);
    mTargetPlugin->SetTimeoutMs(300);
  }
  // mRequests is declared after mFacilitator and so is destroyed first; it has to be detached
  // while both still exist.
  void TearDown() override { mFacilitator.mPeer.DetachPlugin(mRequests); }

  // Moves all parties on by one step. Every wait in these tests goes through here, so that no side
  // is left standing while another waits for it.
  void Poll()
  {
    for (TestPeer* peer : {&mFacilitator, &mAsker, &mTarget})
      peer->Poll();
    mSilent.Pump();
  }
  bool Until(const std::function<bool()>& done) { return PumpUntil([&] { Poll(); }, done); }
  void Tell(const TestPeer& peer, const std::vector<uint8_t>& message)
  {
    mFacilitator.mPeer.SendPluginMessage(peer.mPeer.GetMyGuid(), kPluginKind, message.data(), message.size());
  }
  // The asker's request, as the facilitator got it.
  PeerGuid AskedTarget()
  {
    EXPECT_TRUE(Until([&] { return !mRequests.mMessages.empty(); }));
    // The expectation above does not end the function, so this keeps back() off an empty list.
    if (mRequests.mMessages.empty())
      return 0;
    auto [from, bytes] = mRequests.mMessages.back();
    EXPECT_EQ(from, mAsker.mPeer.GetMyGuid());
    // A request that cannot be read gives 0, which fails the callers' comparison with the target's
    // guid.
    return ReadOpenRequest(bytes.data(), bytes.size()).value_or(0);
  }

  LogCapture mLog;
  TestPeer mFacilitator{4};
  TestPeer mAsker{4};
  TestPeer mTarget{4};
  RecordingPlugin mRequests;
  PeerGuid mFacilitatorGuid = 0;
  std::unique_ptr<NatPunchthroughClient> mAskerPlugin;
  std::unique_ptr<NatPunchthroughClient> mTargetPlugin;
  // Takes datagrams and never answers.
  UdpRelay mSilent{9};
};
} // namespace

TEST_F(NatPunchthroughTest, IntroducedSidesPunchThroughAndTheAskerLearnsTheRoute)
{
  ASSERT_TRUE(mAskerPlugin->OpenNat(mTarget.mPeer.GetMyGuid()));
  ASSERT_EQ(AskedTarget(), mTarget.mPeer.GetMyGuid());
  SystemAddress askerAddress, targetAddress;
  ASSERT_TRUE(mFacilitator.mPeer.GetConnectionAddress(mAsker.mPeer.GetMyGuid(), askerAddress));
  ASSERT_TRUE(mFacilitator.mPeer.GetConnectionAddress(mTarget.mPeer.GetMyGuid(), targetAddress));
  // Both sides get the same session number, 77, together with the other side's guid and its
  // address as the facilitator sees it.
  Tell(mTarget, WriteConnectAt({77, mAsker.mPeer.GetMyGuid(), askerAddress}));
  Tell(mAsker, WriteConnectAt({77, mTarget.mPeer.GetMyGuid(), targetAddress}));

  ASSERT_TRUE(Until([&] { return mAsker.Find(eNatPunchthroughSucceeded) != nullptr; }));
  const PeerPacket& success = *mAsker.Find(eNatPunchthroughSucceeded);
  EXPECT_EQ(success.mGuid, mTarget.mPeer.GetMyGuid());
  EXPECT_EQ(success.mAddress, Loopback(mTarget.Port()));
  // The target's success shows only in the log.
  ASSERT_TRUE(Until([&] { return mLog.Contains("NAT punchthrough with " + GuidText(mAsker.mPeer.GetMyGuid())); }));
  // The side that was asked for reports nothing to its program, and nothing fails later.
  for (int i = 0; i < 40; ++i)
  {
    Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(mTarget.Find(eNatPunchthroughSucceeded), nullptr);
  EXPECT_EQ(mAsker.Count(eNatPunchthroughSucceeded), 1);
  EXPECT_EQ(mAsker.Find(eNatTargetUnresponsive), nullptr);
  // The route is the one the program connects over next.
  ASSERT_EQ(mAsker.mPeer.Connect(success.mAddress.ToString(), success.mAddress.mPort, nullptr),
            Peer::eConnectionAttemptStarted);
  // The first acceptance is the facilitator's, from SetUp; the second is the new connection to the
  // target.
  ASSERT_TRUE(Until([&] { return mAsker.Count(eConnectionRequestAccepted) == 2; }));
}

TEST_F(NatPunchthroughTest, EveryFailureEndsWithItsEvent)
{
  struct Case
  {
    const char* mWhat;
    // Plays the facilitator's answer, once the request has arrived.
    std::function<void(PeerGuid target)> mFacilitatorDoes;
    PeerMessageId mEvent;
    const char* mLogLine;
  };
  // A made-up guid is enough, since the test answers for the facilitator and looks no target up.
  PeerGuid silent = 0x5151;
  const Case cases[] = {
      {"facilitator never answers", [](PeerGuid) {}, eNatPunchthroughFailed, "the facilitator did not answer"},
      {"target unknown to it", [&](PeerGuid target) { Tell(mAsker, WriteRefused({target, eNatTargetNotConnected})); },
       eNatTargetNotConnected, "refused by the facilitator: the target is not connected to it"},
      {"request refused", [&](PeerGuid target) { Tell(mAsker, WriteRefused({target, eNatPunchthroughFailed})); },
       eNatPunchthroughFailed, "refused by the facilitator"},
      {"target never answers",
       [&](PeerGuid target) { Tell(mAsker, WriteConnectAt({5, target, Loopback(mSilent.Port())})); },
       eNatTargetUnresponsive, "no answer from 127.0.0.1|"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mWhat);
    // Packets and requests of the case before would otherwise satisfy the searches below.
    mAsker.mPackets.clear();
    mRequests.mMessages.clear();
    ASSERT_TRUE(mAskerPlugin->OpenNat(silent));
    ASSERT_EQ(AskedTarget(), silent);
    c.mFacilitatorDoes(silent);
    ASSERT_TRUE(Until([&] { return mAsker.Find(c.mEvent) != nullptr; }));
    EXPECT_EQ(mAsker.Find(c.mEvent)->mGuid, silent);
    EXPECT_TRUE(mLog.Contains(c.mLogLine));
    // One outcome per request.
    for (int i = 0; i < 40; ++i)
    {
      Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Counts every NAT event, not just the expected one, by taking the message ids from
    // eNatTargetNotConnected to eNatPunchthroughSucceeded as one range.
    size_t events = 0;
    for (const PeerPacket& packet : mAsker.mPackets)
      events += packet.mData[0] >= eNatTargetNotConnected && packet.mData[0] <= eNatPunchthroughSucceeded;
    EXPECT_EQ(events, 1u);
  }
  // The silent target was punched, at a bounded rate, until the time-out.
  EXPECT_GE(mSilent.Seen().size(), 1u);
  // Only the last case points at mSilent, so this covers a single request. The bound is one
  // datagram per interval within 300 ms, plus two for the edges: an interval of 50 ms would allow
  // 8.
  EXPECT_LE(mSilent.Seen().size(), 300 / NatPunchthroughClient::kPunchIntervalMs + 2);
}

// Another connected peer cannot make the plug-in send datagrams at an address of its choice.
TEST_F(NatPunchthroughTest, InstructionsFromAnyoneButTheFacilitatorAreIgnored)
{
  ASSERT_EQ(mTarget.mPeer.Connect("127.0.0.1", mAsker.Port(), nullptr), Peer::eConnectionAttemptStarted);
  ASSERT_TRUE(Until([&] { return mAsker.Find(eNewIncomingConnection) != nullptr; }));
  // A well-formed message, so the sender is the only reason to ignore it.
  std::vector<uint8_t> reflect = WriteConnectAt({9, mTarget.mPeer.GetMyGuid(), Loopback(mSilent.Port())});
  mTarget.mPeer.SendPluginMessage(mAsker.mPeer.GetMyGuid(), kPluginKind, reflect.data(), reflect.size());
  // From the facilitator, but not a message of the protocol.
  Tell(mAsker, {eConnectAt, 1, 2, 3});
  ASSERT_TRUE(Until([&] { return mLog.Contains("Ignored a malformed NAT punchthrough message from the facilitator"); }));
  EXPECT_TRUE(mLog.Contains("Ignored a NAT punchthrough instruction from a peer that is not the facilitator"));
  // Leaves 100 ms in which a wrongly accepted instruction would send its first datagram.
  for (int i = 0; i < 20; ++i)
  {
    Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(mSilent.Seen().empty());
  // Plug-in messages never reach the program as packets.
  for (const PeerPacket& packet : mAsker.mPackets)
    EXPECT_NE(packet.mData[0], 100);
}
