#pragma once
// Which connection requests a listening peer lets the transport give a slot, decided on the
// request's first datagram, before any slot exists. Limits per address: with the frequency limit
// on, one request in each interval (a request inside the interval is refused and starts it anew);
// at most kMaxHalfOpenPerAddress half-open connections. Limits in all: at most kMaxHalfOpen
// half-open connections. When they are full, a request from an address that holds fewer than the
// busiest address (holding two or more) takes the place of that address's oldest one, so a flood
// from fewer addresses than there are places cannot keep anyone else out; a request from an
// address that holds none takes the place of the oldest one whose requester has not answered yet
// (else of the oldest), so a flood from more addresses than there are places, each asking once,
// cannot either: an honest requester answers within a round trip and then keeps its place, while
// the flood's places go on to the next request. A half-open connection (admitted, not yet
// established) ends after GetHalfOpenTimeoutMs at the latest. Requests refused or dropped, and
// places taken over, are counted for a report line that comes at most every kReportIntervalMs.
//
// Bookkeeping only: the peer reads the datagram (ReadConnectRequest), asks, tells when the
// requester answered, and ends what this says is over. Used by the thread that owns the peer.

#include "Platform/Peer/PeerTypes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class PeerAdmission
{
public:
  static constexpr unsigned kMaxHalfOpenPerAddress = 4;
  static constexpr unsigned kMaxHalfOpen = 256;
  static constexpr uint32_t kMaxHalfOpenTimeoutMs = 3000;
  static constexpr uint32_t kReportIntervalMs = 10000;

  // The fields of a transport connect request that the peer checks.
  struct ConnectRequest
  {
    uint32_t mConnectId = 0; // the requester's number for this attempt, as it travels
    uint32_t mChannelCount = 0;
    uint32_t mData = 0; // the protocol word the requester sent with it
  };
  // True when the datagram is a transport connect request from a requester without a slot;
  // reads nothing outside [data, data + size).
  static bool ReadConnectRequest(const uint8_t* data, size_t size, ConnectRequest& request);

  enum Decision
  {
    eAdmitted,          // the transport may give it a slot
    eKnown,             // the same request again (a resend): the transport knows it already
    eRecentlyConnected, // refused: the address asked within the frequency interval
    eFull,              // refused: no free incoming connection
    eDropped,           // ignored: over the half-open limits; the requester may ask again
  };

  // One admitted request that has not been established yet.
  struct HalfOpen
  {
    SystemAddress mAddress;
    uint32_t mConnectId = 0;
    uint32_t mAdmittedMs = 0;
    bool mAnswered = false; // the requester acknowledged the transport's answer
  };

  void SetFrequencyLimit(bool on, uint32_t intervalMs);
  // The connection time-out of the peer; half-open ones end at kMaxHalfOpenTimeoutMs or sooner.
  void SetConnectionTimeout(uint32_t milliseconds);
  uint32_t GetHalfOpenTimeoutMs() const { return mHalfOpenTimeoutMs; }

  // Decides on a request. full: every incoming connection is taken. On eAdmitted, evicted may
  // name a half-open connection that gave up its place; the caller ends it.
  Decision Admit(const SystemAddress& from, uint32_t connectId, uint32_t nowMs, bool full,
                 std::optional<HalfOpen>& evicted);
  bool IsHalfOpen(const SystemAddress& from, uint32_t connectId) const;
  // The requester acknowledged the transport's answer: the connection waits for its handshake.
  void MarkAnswered(const SystemAddress& from, uint32_t connectId);
  // The connection was established, or ended before: it is no longer half-open.
  void Finish(const SystemAddress& from, uint32_t connectId);
  // The half-open connections that have waited the time-out, taken out; the caller ends them.
  std::vector<HalfOpen> TakeExpired(uint32_t nowMs);
  size_t CountHalfOpen() const { return mHalfOpen.size(); }
  size_t CountHalfOpen(uint32_t host) const;

  // A line on the requests refused and dropped since the last one, at most every
  // kReportIntervalMs; empty when there is nothing to say yet.
  std::string TakeReport(uint32_t nowMs);

private:
  bool RecentlyAsked(uint32_t host, uint32_t nowMs);
  // The half-open connection whose place the requester takes when they are full (see above);
  // none when it takes no place.
  std::optional<size_t> EvictionFor(uint32_t requesterHost) const;
  void Count(Decision decision, uint32_t host);

  bool mLimitFrequency = false;
  uint32_t mFrequencyMs = 0;
  uint32_t mHalfOpenTimeoutMs = kMaxHalfOpenTimeoutMs;
  std::unordered_map<uint32_t, uint32_t> mLastRequest; // host -> time of its last request
  uint32_t mLastSweepMs = 0;
  std::vector<HalfOpen> mHalfOpen; // oldest first
  // For the report.
  uint32_t mRefused = 0;
  uint32_t mDropped = 0;
  uint32_t mEvicted = 0;
  std::unordered_map<uint32_t, uint32_t> mTurnedAway; // host -> requests refused or dropped
  uint32_t mLastReportMs = 0;
  bool mReported = false;
};
