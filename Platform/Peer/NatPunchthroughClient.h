#pragma once
// The NAT-punchthrough client plug-in of a Peer. Through a facilitator both sides are connected
// to (the announce service), it opens a route to a peer behind a NAT: the facilitator tells each
// side the other's public address as it sees it, and both send punch datagrams to each other
// until one of them gets through and is answered, or the time runs out.
//
// A side that asked (OpenNat) learns the outcome as a packet from Peer::Receive, with the
// target's GUID: eNatPunchthroughSucceeded with the address the target answered from (connect
// there next); eNatTargetNotConnected when the facilitator does not know the target;
// eNatTargetUnresponsive when the target did not answer in time; eNatPunchthroughFailed when
// the facilitator refused or did not answer. A side that is asked for (a listed server) only
// punches and answers; its outcome is logged.
//
// Instructions are followed only from the facilitator given at creation, so another connected
// peer cannot make this one send datagrams anywhere. Thread: the peer's owner.

#include "Platform/Peer/NatPunchthroughMessages.h"
#include "Platform/Peer/PeerPlugin.h"

#include <cstdint>
#include <vector>

class Peer;

class NatPunchthroughClient : public PeerPlugin
{
public:
  static constexpr uint32_t kDefaultTimeoutMs = 10000;
  static constexpr uint32_t kPunchIntervalMs = 50;
  // Routes being punched at once; further instructions wait for a free place (are dropped).
  static constexpr size_t kMaxSessions = 32;

  // Attaches itself to the peer; facilitator: the GUID of the connection to the facilitator.
  NatPunchthroughClient(Peer& peer, PeerGuid facilitator);
  // Detaches; routes still being punched are given up without an event.
  ~NatPunchthroughClient() override;

  // Asks the facilitator to open a route to the target; false (with a log line) when the
  // request could not be sent. The outcome arrives as described above.
  bool OpenNat(PeerGuid target);
  // How long a route is punched, and how long the facilitator's answer is awaited.
  void SetTimeoutMs(uint32_t milliseconds) { mTimeoutMs = milliseconds; }

  void Update() override;
  void OnMessage(PeerGuid from, const uint8_t* payload, size_t size) override;

private:
  struct Session
  {
    NatPunchthroughMessages::ConnectAt mRoute;
    bool mAsked = false;
    bool mDone = false;
    uint32_t mDeadline = 0;
    uint32_t mNextPunch = 0;
  };
  struct Request
  {
    PeerGuid mTarget = 0;
    uint32_t mDeadline = 0;
  };

  void Refused(const NatPunchthroughMessages::Refused& refused);
  void StartSession(const NatPunchthroughMessages::ConnectAt& route);
  void OnDatagram(const SystemAddress& from, const uint8_t* payload, size_t size);
  void SendPunch(const Session& session, const SystemAddress& to, bool answer);
  void Succeeded(Session& session, const SystemAddress& from);
  void Warn(const std::string& text);

  Peer& mPeer;
  PeerGuid mFacilitator;
  uint32_t mTimeoutMs = kDefaultTimeoutMs;
  std::vector<Request> mRequests;
  std::vector<Session> mSessions;
  int mWarnings = 0;
};
