#pragma once
// The announce service's side of NAT punchthrough: a plug-in of the service's peer that, when a
// peer asks for a route to a listed server, tells both of them the other's address and a fresh
// session number so that they can punch towards each other. It serves only peers the service
// accepted (a logged-in client or a registered server), only towards registered servers, and
// only a few times in a while per asker and per server. Every address comes from the service's
// own connections, or from another instance of the service that holds the server's connection:
// a request for a server this instance does not hold goes to the passOn hook, which hands it to
// that instance (IntroduceTarget there) and gives the server's address. Thread: the service's.

#include "Platform/Peer/NatPunchthroughMessages.h"
#include "Platform/Peer/PeerPlugin.h"

#include <functional>
#include <optional>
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
  // Hands a request for a server held elsewhere on (asker, its address, target, session nonce);
  // the server's address, or none when no instance lists it.
  using PassOn = std::function<std::optional<SystemAddress>(PeerGuid, const SystemAddress&, PeerGuid, uint64_t)>;
  // mayAsk: the connection is one the service accepted; isTarget: it is a registered server.
  PunchthroughFacilitator(Peer& peer, GuidCheck mayAsk, GuidCheck isTarget, PassOn passOn = {});
  ~PunchthroughFacilitator() override;

  // Tells a registered server here about an asker that another instance accepted; false when
  // the server is not connected here.
  bool IntroduceTarget(PeerGuid target, PeerGuid asker, const SystemAddress& askerAddress, uint64_t nonce);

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
  void TellAsker(PeerGuid asker, PeerGuid target, const SystemAddress& targetAddress, uint64_t nonce);
  void TellTarget(PeerGuid target, PeerGuid asker, const SystemAddress& askerAddress, uint64_t nonce);

  Peer& mPeer;
  GuidCheck mMayAsk;
  GuidCheck mIsTarget;
  PassOn mPassOn;
  std::unordered_map<PeerGuid, Window> mAskers;
  std::unordered_map<PeerGuid, Window> mTargets;
};
