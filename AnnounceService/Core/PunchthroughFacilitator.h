#pragma once
// The announce service's side of NAT punchthrough: a plug-in of the service's peer that, when a
// peer asks for a route to a listed server, tells both of them the other's address and a fresh
// session number so that they can punch towards each other. It serves only peers the service
// accepted (a logged-in client or a registered server), only towards registered servers, and
// only a few times in a while per asker and per server. Every address comes from the service's
// own connections. Thread: the service's.

#include "Platform/Peer/NatPunchthroughMessages.h"
#include "Platform/Peer/PeerPlugin.h"

#include <functional>
#include <unordered_map>

class Peer;

class PunchthroughFacilitator : public PeerPlugin
{
public:
  static constexpr uint32_t kWindowMs = 10000;
  // Requests one peer may make, and requests towards one server, within a window.
  static constexpr unsigned kRequestsPerAsker = 5;
  static constexpr unsigned kRequestsPerTarget = 30;

  using GuidCheck = std::function<bool(PeerGuid)>;
  // mayAsk: the connection is one the service accepted; isTarget: it is a registered server.
  PunchthroughFacilitator(Peer& peer, GuidCheck mayAsk, GuidCheck isTarget);
  ~PunchthroughFacilitator() override;

  void Update() override;
  void OnMessage(PeerGuid from, const uint8_t* payload, size_t size) override;

private:
  struct Window
  {
    uint32_t mStartMs = 0;
    unsigned mCount = 0;
  };

  // Counts one request in the guid's window; the count so far in the window.
  unsigned Count(std::unordered_map<PeerGuid, Window>& windows, PeerGuid guid);
  // Tells the asker; why (when not empty) goes to the log.
  void Refuse(PeerGuid asker, PeerGuid target, PeerMessageId reason, const std::string& why);
  void Introduce(PeerGuid asker, const SystemAddress& askerAddress, PeerGuid target, const SystemAddress& targetAddress);

  Peer& mPeer;
  GuidCheck mMayAsk;
  GuidCheck mIsTarget;
  std::unordered_map<PeerGuid, Window> mAskers;
  std::unordered_map<PeerGuid, Window> mTargets;
};
