/*
 * Opens a direct route to another peer with the help of a facilitator: both sides send punch
 * datagrams at each other until one gets through. OpenNat sends the request and records it with a
 * deadline; the facilitator's reply arrives in OnMessage and either ends the request or turns it
 * into a session. Update has to be called regularly, as it resends punches and expires requests
 * and sessions, while OnDatagram matches incoming punches to a session. The side that asked learns
 * the result through an event on the peer; the other side only logs it.
 */
#include "Platform/Peer/NatPunchthroughClient.h"

#include "Platform/Peer/Peer.h"
#include "Shared/Foundation/ErrorLog.h"

#include <algorithm>

using namespace NatPunchthroughMessages;

namespace
{
// Warnings about what other peers send are logged this many times per plug-in, then only dropped.
constexpr int kMaxWarnings = 10;

// The signed difference keeps the order right when the 32-bit millisecond clock wraps: now 5
// against time 0xFFFFFFFB gives 10, so the time is reached. This holds while the two are less than
// 2^31 ms apart, about 24 days.
bool Reached(uint32_t now, uint32_t time)
{
  return static_cast<int32_t>(now - time) >= 0;
}

std::string AddressText(const SystemAddress& address)
{
  return address.ToString() + "|" + std::to_string(address.mPort);
}
} // namespace

NatPunchthroughClient::NatPunchthroughClient(Peer& peer, PeerGuid facilitator)
    : PeerPlugin(kPluginKind)
    , mPeer(peer)
    , mFacilitator(facilitator)
{
  mPeer.AttachPlugin(*this);
  mPeer.SetRawDatagramHandler(kDatagramKind, [this](const SystemAddress& from, const uint8_t* payload, size_t size) {
    OnDatagram(from, payload, size);
  });
}

NatPunchthroughClient::~NatPunchthroughClient()
{
  // The handler captures this, so it is removed before the object goes.
  mPeer.SetRawDatagramHandler(kDatagramKind, nullptr);
  mPeer.DetachPlugin(*this);
}

// A false return leaves no request behind, so no event follows it; true only means that the
// request was handed over for sending.
bool NatPunchthroughClient::OpenNat(PeerGuid target)
{
  std::vector<uint8_t> request = WriteOpenRequest(target);
  if (!mPeer.SendPluginMessage(mFacilitator, kPluginKind, request.data(), request.size()))
  {
    LOG_WARNING("NAT punchthrough to " + GuidText(target) + " not asked: no connection to the facilitator");
    return false;
  }
  mRequests.push_back({target, Peer::GetTimeMs() + mTimeoutMs});
  return true;
}

void NatPunchthroughClient::OnMessage(PeerGuid from, const uint8_t* payload, size_t size)
{
  if (from != mFacilitator)
  {
    Warn("Ignored a NAT punchthrough instruction from a peer that is not the facilitator");
    return;
  }
  if (auto route = ReadConnectAt(payload, size))
    StartSession(*route);
  else if (auto refused = ReadRefused(payload, size))
    Refused(*refused);
  else
    Warn("Ignored a malformed NAT punchthrough message from the facilitator");
}

void NatPunchthroughClient::Refused(const NatPunchthroughMessages::Refused& refused)
{
  auto request = std::find_if(mRequests.begin(), mRequests.end(),
                              [&](const Request& each) { return each.mTarget == refused.mTarget; });
  // A refusal without a matching request, such as one whose deadline has already passed, posts no
  // event.
  if (request == mRequests.end())
    return;
  mRequests.erase(request);
  LOG_WARNING("NAT punchthrough to " + GuidText(refused.mTarget) + " refused by the facilitator" +
              (refused.mReason == eNatTargetNotConnected ? ": the target is not connected to it" : ""));
  mPeer.PostEvent(SystemAddress{}, refused.mTarget, refused.mReason);
}

// The facilitator names the other side and a session; both sides start punching at once.
void NatPunchthroughClient::StartSession(const ConnectAt& route)
{
  // A newer route to the same peer replaces the old session, which goes before the limit check so
  // that a replacement still fits when the list is full.
  std::erase_if(mSessions, [&](const Session& each) { return each.mRoute.mOther == route.mOther; });
  if (mSessions.size() >= kMaxSessions)
  {
    Warn("Too many NAT punchthroughs at once; ignored the one with " + GuidText(route.mOther));
    return;
  }
  Session session;
  session.mRoute = route;
  auto request = std::find_if(mRequests.begin(), mRequests.end(),
                              [&](const Request& each) { return each.mTarget == route.mOther; });
  // Without a pending request the other side started this, and the outcome is only logged.
  session.mAsked = request != mRequests.end();
  if (session.mAsked)
    mRequests.erase(request);
  uint32_t now = Peer::GetTimeMs();
  session.mDeadline = now + mTimeoutMs;
  session.mNextPunch = now + kPunchIntervalMs;
  SendPunch(session, route.mAddress, false);
  mSessions.push_back(session);
}

void NatPunchthroughClient::Update()
{
  uint32_t now = Peer::GetTimeMs();
  for (auto request = mRequests.begin(); request != mRequests.end();)
  {
    if (!Reached(now, request->mDeadline))
    {
      ++request;
      continue;
    }
    LOG_WARNING("NAT punchthrough to " + GuidText(request->mTarget) + " failed: the facilitator did not answer");
    mPeer.PostEvent(SystemAddress{}, request->mTarget, eNatPunchthroughFailed);
    request = mRequests.erase(request);
  }
  for (auto session = mSessions.begin(); session != mSessions.end();)
  {
    if (!Reached(now, session->mDeadline))
    {
      if (!session->mDone && Reached(now, session->mNextPunch))
      {
        SendPunch(*session, session->mRoute.mAddress, false);
        session->mNextPunch = now + kPunchIntervalMs;
      }
      ++session;
      continue;
    }
    // A finished session stays until its deadline only to answer late punches, then goes without
    // another event.
    if (!session->mDone)
    {
      std::string text = "NAT punchthrough with " + GuidText(session->mRoute.mOther) + " failed: no answer from " +
                         AddressText(session->mRoute.mAddress) + " within " + std::to_string(mTimeoutMs) + " ms";
      if (session->mAsked)
      {
        LOG_WARNING(text);
        mPeer.PostEvent(session->mRoute.mAddress, session->mRoute.mOther, eNatTargetUnresponsive);
      }
      else
        LOG_DETAIL(text);
    }
    session = mSessions.erase(session);
  }
}

// A punch from the other side is answered (also after success, in case our answer was lost);
// either a punch or an answer proves the route.
void NatPunchthroughClient::OnDatagram(const SystemAddress& from, const uint8_t* payload, size_t size)
{
  std::optional<Punch> punch = ReadPunch(payload, size);
  if (!punch)
    return;
  // The sender's address is not compared, since a NAT may send from another port than the route
  // names; nonce and guid together identify the session.
  auto session = std::find_if(mSessions.begin(), mSessions.end(), [&](const Session& each) {
    return each.mRoute.mNonce == punch->mNonce && each.mRoute.mOther == punch->mSender;
  });
  if (session == mSessions.end())
    return;
  // Only punches get an answer; answering answers would keep the two sides replying to each other
  // for as long as both sessions live.
  if (!punch->mAnswer)
    SendPunch(*session, from, true);
  if (!session->mDone)
    Succeeded(*session, from);
}

void NatPunchthroughClient::SendPunch(const Session& session, const SystemAddress& to, bool answer)
{
  std::vector<uint8_t> datagram = WritePunch({session.mRoute.mNonce, mPeer.GetMyGuid(), answer});
  mPeer.SendRawDatagram(to, kDatagramKind, datagram.data(), datagram.size());
}

// Reports the address the datagram really came from, which can differ from the one in the route.
void NatPunchthroughClient::Succeeded(Session& session, const SystemAddress& from)
{
  session.mDone = true;
  std::string text = "NAT punchthrough with " + GuidText(session.mRoute.mOther) + " open at " + AddressText(from);
  if (session.mAsked)
  {
    LOG_INFO(text);
    mPeer.PostEvent(from, session.mRoute.mOther, eNatPunchthroughSucceeded);
  }
  else
    LOG_DETAIL(text);
}

void NatPunchthroughClient::Warn(const std::string& text)
{
  if (mWarnings >= kMaxWarnings)
    return;
  ++mWarnings;
  LOG_WARNING(text);
}
