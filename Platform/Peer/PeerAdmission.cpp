/*
 * Screens connect requests before the transport spends a slot on them, and tracks each admitted
 * one until it is established or given up. ReadConnectRequest pulls the connect number out of a
 * raw datagram; that number and the sender's address then identify the attempt in Admit,
 * MarkAnswered and Finish. Admit appends to mHalfOpen, so the list stays sorted by age, and
 * eviction relies on that order. Nothing here has a timer: the caller passes the time in and has
 * to call TakeExpired for old entries to go.
 */
#include "Platform/Peer/PeerAdmission.h"

#include <enet/enet.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace
{
// The report names the busiest address among at most this many.
constexpr size_t kMaxReportedHosts = 256;

// Unsigned subtraction keeps this right when the millisecond clock wraps: from 0xFFFFFFF0 to 0x10
// is 0x20, so 32 ms have passed.
bool Elapsed(uint32_t nowMs, uint32_t sinceMs, uint32_t intervalMs)
{
  return nowMs - sinceMs >= intervalMs;
}

// The first (oldest) entry that fits.
template <class Predicate>
std::optional<size_t> OldestOf(const std::vector<PeerAdmission::HalfOpen>& halfOpen, Predicate predicate)
{
  auto found = std::find_if(halfOpen.begin(), halfOpen.end(), predicate);
  return found == halfOpen.end() ? std::nullopt : std::optional<size_t>(size_t(found - halfOpen.begin()));
}

uint32_t ReadRaw32(const uint8_t* data)
{
  uint32_t value = 0;
  std::memcpy(&value, data, sizeof(value));
  return value;
}
} // namespace

bool PeerAdmission::ReadConnectRequest(const uint8_t* data, size_t size, ConnectRequest& request)
{
  if (size < 2)
    return false;
  uint16_t header = static_cast<uint16_t>(data[0] << 8 | data[1]);
  uint16_t peerId = header & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
  // A compressed datagram is refused by the transport itself: nobody here compresses.
  if (peerId != ENET_PROTOCOL_MAXIMUM_PEER_ID || (header & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) != 0)
    return false;
  // Without the sent-time flag the header is just the two bytes already read, so the command
  // starts at offset 2 instead of 4.
  size_t offset = (header & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0 ? sizeof(ENetProtocolHeader)
                                                                       : offsetof(ENetProtocolHeader, sentTime);
  // The size test has to come first: it covers data[offset] and the three field reads below.
  if (size < offset + sizeof(ENetProtocolConnect) ||
      (data[offset] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT)
    return false;
  const uint8_t* connect = data + offset;
  // The transport keeps the connect number as it travels; so do we.
  request.mConnectId = ReadRaw32(connect + offsetof(ENetProtocolConnect, connectID));
  request.mChannelCount = ENET_NET_TO_HOST_32(ReadRaw32(connect + offsetof(ENetProtocolConnect, channelCount)));
  request.mData = ENET_NET_TO_HOST_32(ReadRaw32(connect + offsetof(ENetProtocolConnect, data)));
  return true;
}

void PeerAdmission::SetFrequencyLimit(bool on, uint32_t intervalMs)
{
  mLimitFrequency = on;
  mFrequencyMs = intervalMs;
}

void PeerAdmission::SetConnectionTimeout(uint32_t milliseconds)
{
  // At least 1, because with 0 Elapsed is true at once and TakeExpired would end even a request
  // admitted in the same millisecond.
  mHalfOpenTimeoutMs = std::clamp<uint32_t>(milliseconds, 1, kMaxHalfOpenTimeoutMs);
}

PeerAdmission::Decision PeerAdmission::Admit(const SystemAddress& from, uint32_t connectId, uint32_t nowMs,
                                             bool full, std::optional<HalfOpen>& evicted)
{
  evicted.reset();
  // A resend has to leave before the frequency test, which would otherwise record it as a new
  // request and refuse it.
  if (IsHalfOpen(from, connectId))
    return eKnown;
  Decision decision = eAdmitted;
  // RecentlyAsked also stores the time of this request, so it runs ahead of the other limits: a
  // request then turned away as full still starts the interval.
  if (mLimitFrequency && RecentlyAsked(from.mHost, nowMs))
    decision = eRecentlyConnected;
  else if (full)
    decision = eFull;
  else if (CountHalfOpen(from.mHost) >= kMaxHalfOpenPerAddress)
    decision = eDropped;
  else if (mHalfOpen.size() >= kMaxHalfOpen)
  {
    std::optional<size_t> place = EvictionFor(from.mHost);
    if (!place)
      decision = eDropped;
    else
    {
      evicted = mHalfOpen[*place];
      mHalfOpen.erase(mHalfOpen.begin() + static_cast<ptrdiff_t>(*place));
      ++mEvicted;
    }
  }
  if (decision == eAdmitted)
    mHalfOpen.push_back({from, connectId, nowMs});
  else
    Count(decision, from.mHost);
  return decision;
}

bool PeerAdmission::IsHalfOpen(const SystemAddress& from, uint32_t connectId) const
{
  return std::any_of(mHalfOpen.begin(), mHalfOpen.end(), [&](const HalfOpen& each) {
    return each.mAddress == from && each.mConnectId == connectId;
  });
}

void PeerAdmission::MarkAnswered(const SystemAddress& from, uint32_t connectId)
{
  for (HalfOpen& each : mHalfOpen)
    if (each.mAddress == from && each.mConnectId == connectId)
      each.mAnswered = true;
}

void PeerAdmission::Finish(const SystemAddress& from, uint32_t connectId)
{
  std::erase_if(mHalfOpen,
                [&](const HalfOpen& each) { return each.mAddress == from && each.mConnectId == connectId; });
}

std::vector<PeerAdmission::HalfOpen> PeerAdmission::TakeExpired(uint32_t nowMs)
{
  std::vector<HalfOpen> expired;
  std::erase_if(mHalfOpen, [&](const HalfOpen& each) {
    bool over = Elapsed(nowMs, each.mAdmittedMs, mHalfOpenTimeoutMs);
    if (over)
      expired.push_back(each);
    return over;
  });
  return expired;
}

size_t PeerAdmission::CountHalfOpen(uint32_t host) const
{
  return static_cast<size_t>(std::count_if(mHalfOpen.begin(), mHalfOpen.end(),
                                           [&](const HalfOpen& each) { return each.mAddress.mHost == host; }));
}

std::string PeerAdmission::TakeReport(uint32_t nowMs)
{
  // mReported lets the first report out at once; before that, mLastReportMs holds no real time.
  if (mRefused + mDropped + mEvicted == 0 || (mReported && !Elapsed(nowMs, mLastReportMs, kReportIntervalMs)))
    return {};
  std::string line = "Turned away " + std::to_string(mRefused + mDropped) + " connection requests (" +
                     std::to_string(mRefused) + " refused, " + std::to_string(mDropped) + " over the half-open limits)";
  auto busiest = std::max_element(mTurnedAway.begin(), mTurnedAway.end(),
                                  [](const auto& a, const auto& b) { return a.second < b.second; });
  if (busiest != mTurnedAway.end())
    line += ", most from " + SystemAddress{busiest->first, 0}.ToString() + " (" + std::to_string(busiest->second) + ")";
  if (mEvicted > 0)
    line += "; " + std::to_string(mEvicted) + " half-open connections gave their places to newer requests";
  mRefused = 0;
  mDropped = 0;
  mEvicted = 0;
  mTurnedAway.clear();
  mLastReportMs = nowMs;
  mReported = true;
  return line;
}

// Every request of the address starts the interval anew, refused ones too: an address that keeps
// asking faster than the limit is not admitted until it slows down.
bool PeerAdmission::RecentlyAsked(uint32_t host, uint32_t nowMs)
{
  // At most one sweep an interval, so a burst of requests does not walk the whole map each time.
  // What it removes no longer counts as recent anyway.
  if (Elapsed(nowMs, mLastSweepMs, mFrequencyMs))
  {
    std::erase_if(mLastRequest, [&](const auto& entry) { return Elapsed(nowMs, entry.second, mFrequencyMs); });
    mLastSweepMs = nowMs;
  }
  auto last = mLastRequest.find(host);
  // With mFrequencyMs at 5000 and requests at 1000, 4000 and 8000, the last is still recent: 8000
  // - 4000 is 4000, though 7000 have passed since the first.
  bool recent = last != mLastRequest.end() && !Elapsed(nowMs, last->second, mFrequencyMs);
  mLastRequest[host] = nowMs;
  return recent;
}

std::optional<size_t> PeerAdmission::EvictionFor(uint32_t requesterHost) const
{
  std::unordered_map<uint32_t, size_t> held;
  for (const HalfOpen& each : mHalfOpen)
    ++held[each.mAddress.mHost];
  auto busiest = std::max_element(held.begin(), held.end(),
                                  [](const auto& a, const auto& b) { return a.second < b.second; });
  // count guards operator[], which would insert a missing host and might rehash, leaving busiest
  // invalid for the test below.
  size_t own = held.count(requesterHost) != 0 ? held[requesterHost] : 0;
  // Strictly more than the requester: against a busiest address with 3, a requester with 2 takes a
  // place, one with 3 does not.
  if (busiest != held.end() && busiest->second >= 2 && busiest->second > own)
    return OldestOf(mHalfOpen, [&](const HalfOpen& each) { return each.mAddress.mHost == busiest->first; });
  if (own > 0)
    return std::nullopt;
  // Reached only when the requester holds nothing and no address holds two, so mAnswered and age
  // decide.
  if (std::optional<size_t> waiting = OldestOf(mHalfOpen, [](const HalfOpen& each) { return !each.mAnswered; }))
    return waiting;
  return OldestOf(mHalfOpen, [](const HalfOpen&) { return true; });
}

void PeerAdmission::Count(Decision decision, uint32_t host)
{
  if (decision == eDropped)
    ++mDropped;
  else
    ++mRefused;
  // Past kMaxReportedHosts addresses a new one enters only the totals above, which bounds the map
  // until TakeReport clears it.
  if (mTurnedAway.size() < kMaxReportedHosts || mTurnedAway.count(host) != 0)
    ++mTurnedAway[host];
}
