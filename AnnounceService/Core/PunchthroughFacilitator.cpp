/*
 * Answers requests for a route to a server by sending both ends the other's address under one
 * shared nonce. OnMessage takes a request through the limits and checks, then tells a target
 * connected here directly or hands the request to mPassOn, and tells the asker last. On the
 * instance that holds the target, IntroduceTarget does the target's half. Two maps of counting
 * windows, by asker and by target, carry the limits from one request to the next, and Update
 * clears out the finished ones.
 */
#include "AnnounceService/Core/PunchthroughFacilitator.h"

#include "Platform/Peer/Peer.h"
#include "Shared/Foundation/ErrorLog.h"

#include <botan/system_rng.h>

using namespace NatPunchthroughMessages;

namespace
{
uint64_t NewNonce()
{
  // Both ends get this same number. It comes from the system's random generator, so it cannot be
  // predicted from earlier ones.
  uint64_t nonce = 0;
  Botan::system_rng().randomize(reinterpret_cast<uint8_t*>(&nonce), sizeof(nonce));
  return nonce;
}
} // namespace

PunchthroughFacilitator::PunchthroughFacilitator(Peer& peer, GuidCheck mayAsk, GuidCheck isTarget, PassOn passOn)
    : PeerPlugin(kPluginKind)
    , mPeer(peer)
    , mMayAsk(std::move(mayAsk))
    , mIsTarget(std::move(isTarget))
    , mPassOn(std::move(passOn))
{
  // Attached last, when the hooks that OnMessage calls are in place. The destructor detaches
  // through the same reference, so the peer must outlive this object.
  mPeer.AttachPlugin(*this);
}

PunchthroughFacilitator::~PunchthroughFacilitator()
{
  mPeer.DetachPlugin(*this);
}

void PunchthroughFacilitator::Update()
{
  uint32_t now = Peer::GetTimeMs();
  // Without this the maps would keep an entry for each guid ever seen. Dropping a finished window
  // loses nothing, as Count would restart it anyway. The unsigned difference survives the clock's
  // wrap: a start of 4294966296 and a now of 5000 give 6000 ms.
  for (auto* windows : {&mAskers, &mTargets})
    std::erase_if(*windows, [now](const auto& entry) { return now - entry.second.mStartMs >= kWindowMs; });
}

// Every request counts against its asker first, so that even refusals are bounded; only the
// first refusal past a limit is logged.
void PunchthroughFacilitator::OnMessage(PeerGuid from, const uint8_t* payload, size_t size)
{
  SystemAddress askerAddress;
  if (!mPeer.GetConnectionAddress(from, askerAddress))
    return;
  // Counted before the payload is parsed, so malformed requests use up the asker's allowance too.
  unsigned asked = Count(mAskers, from);
  std::optional<PeerGuid> target = ReadOpenRequest(payload, size);
  // With a limit of 5, the sixth request is refused and logged; from the seventh on the asker
  // still gets its refusal, but the log stays quiet. A request too malformed to name a target is
  // answered with target 0.
  if (asked > kRequestsPerAsker)
  {
    Refuse(from, target.value_or(0), eNatPunchthroughFailed, asked == kRequestsPerAsker + 1 ? "too many requests" : "");
    return;
  }
  if (!target)
  {
    LOG_WARNING("Ignored a malformed NAT punchthrough request from " + askerAddress.ToString());
    return;
  }
  if (!mMayAsk(from))
  {
    Refuse(from, *target, eNatPunchthroughFailed, "the asker has not logged in");
    return;
  }
  if (*target == from)
  {
    Refuse(from, *target, eNatTargetNotConnected, "no such server");
    return;
  }
  SystemAddress targetAddress;
  // targetAddress is filled in here for a server on this instance; otherwise mPassOn has to supply
  // it below.
  bool here = mIsTarget(*target) && mPeer.GetConnectionAddress(*target, targetAddress);
  if (!here && !mPassOn)
  {
    Refuse(from, *target, eNatTargetNotConnected, "no such server");
    return;
  }
  // Counted after the asker's own checks, so requests refused above do not use up the server's
  // allowance. Servers held elsewhere are counted as well.
  unsigned towards = Count(mTargets, *target);
  if (towards > kRequestsPerTarget)
  {
    Refuse(from, *target, eNatPunchthroughFailed,
           towards == kRequestsPerTarget + 1 ? "too many requests for that server" : "");
    return;
  }
  uint64_t nonce = NewNonce();
  if (here)
    TellTarget(*target, from, askerAddress, nonce);
  else if (std::optional<SystemAddress> elsewhere = mPassOn(from, askerAddress, *target, nonce))
    targetAddress = *elsewhere;
  else
  {
    Refuse(from, *target, eNatTargetNotConnected, "no such server");
    return;
  }
  // Reached with targetAddress set by one of the two branches above; a failed hand-over has
  // already returned.
  TellAsker(from, *target, targetAddress, nonce);
  LOG_DETAIL("NAT punchthrough from " + GuidText(from) + " to " + GuidText(*target) + (here ? "" : " (passed on)"));
}

// The window is fixed, not sliding: it starts with the first request and restarts at the first one
// kWindowMs or more later. A window begun at 1000 still counts at 10999; a request at 11000 begins
// a new one with count 1.
unsigned PunchthroughFacilitator::Count(std::unordered_map<PeerGuid, Window>& windows, PeerGuid guid)
{
  uint32_t now = Peer::GetTimeMs();
  auto [entry, added] = windows.try_emplace(guid, Window{now, 0});
  if (now - entry->second.mStartMs >= kWindowMs)
    entry->second = Window{now, 0};
  return ++entry->second.mCount;
}

void PunchthroughFacilitator::Refuse(PeerGuid asker, PeerGuid target, PeerMessageId reason, const std::string& why)
{
  if (!why.empty())
    LOG_WARNING("Refused a NAT punchthrough from " + GuidText(asker) + " to " + GuidText(target) + ": " + why);
  std::vector<uint8_t> message = WriteRefused({target, reason});
  mPeer.SendPluginMessage(asker, kPluginKind, message.data(), message.size());
}

// A passed-on introduction reaches all instances, so false is the usual answer on those without
// the server. No window is touched here, because the instance that took the request has counted
// it.
bool PunchthroughFacilitator::IntroduceTarget(PeerGuid target, PeerGuid asker, const SystemAddress& askerAddress,
                                              uint64_t nonce)
{
  SystemAddress targetAddress;
  if (!mIsTarget(target) || !mPeer.GetConnectionAddress(target, targetAddress))
    return false;
  TellTarget(target, asker, askerAddress, nonce);
  LOG_DETAIL("NAT punchthrough from " + GuidText(asker) + " to " + GuidText(target) + " (passed on by another instance)");
  return true;
}

// The target hears first, so that its punches are on their way when the asker starts.
void PunchthroughFacilitator::TellTarget(PeerGuid target, PeerGuid asker, const SystemAddress& askerAddress,
                                         uint64_t nonce)
{
  // The message names the other end: the target gets the asker's guid and address, and TellAsker
  // sends the mirror image with the same nonce.
  std::vector<uint8_t> message = WriteConnectAt({nonce, asker, askerAddress});
  mPeer.SendPluginMessage(target, kPluginKind, message.data(), message.size());
}

void PunchthroughFacilitator::TellAsker(PeerGuid asker, PeerGuid target, const SystemAddress& targetAddress,
                                        uint64_t nonce)
{
  std::vector<uint8_t> message = WriteConnectAt({nonce, target, targetAddress});
  mPeer.SendPluginMessage(asker, kPluginKind, message.data(), message.size());
}
