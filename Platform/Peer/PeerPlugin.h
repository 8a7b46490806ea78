#pragma once
// A plug-in of a Peer (NAT punchthrough): talks to its counterpart on a connected peer with
// messages of its own kind, which travel like any message of the connection (sealed on a secure
// one) but never reach the program, and gets time to do its work while the peer is polled.
// The owner attaches it to one peer and detaches it before either goes. Called only from the
// peer's calls, on the thread that owns the peer.

#include "Platform/Peer/PeerTypes.h"

#include <cstddef>
#include <cstdint>

class PeerPlugin
{
public:
  explicit PeerPlugin(uint8_t kind) : mKind(kind) {}
  virtual ~PeerPlugin() = default;
  PeerPlugin(const PeerPlugin&) = delete;
  PeerPlugin& operator=(const PeerPlugin&) = delete;

  // Which plug-in messages are this plug-in's; one plug-in of a kind per peer.
  uint8_t GetKind() const { return mKind; }
  // Runs inside Peer::Receive each time the socket has nothing more, so at least once a frame.
  virtual void Update() = 0;
  // A message of this kind from a connected peer. The payload is outside input and only valid
  // during the call.
  virtual void OnMessage(PeerGuid from, const uint8_t* payload, size_t size) = 0;

private:
  uint8_t mKind;
};
