/*
 * Drives the peer and turns what it reports into callbacks. ConnectTo parks an attempt in
 * mAttempts until Calc sees the peer's answer for that address; acceptance replaces it with a
 * NetConnection in mConnections, failure drops it. Incoming connections go straight into
 * mConnections when a listener is set. Game messages are matched to their connection by GUID and
 * passed to its receive callback. Init has to come first: without a peer, ConnectTo fails at once
 * and Calc does nothing.
 */
#include "Shared/Network/Network.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"

#include <algorithm>

namespace
{
// Failed outgoing attempts: every one is an error line and ends the attempt.
struct AttemptFailure
{
  uint8_t mId;
  const char* mText;
};
// Calc searches this table before its switch, so an id listed here never reaches a case there. The
// address is appended directly to the text, hence the trailing spaces.
constexpr AttemptFailure kAttemptFailures[] = {
    {eRemoteSystemRequiresPublicKey, "Unknown failure when connecting to: "},
    {eOurSystemRequiresSecurity, "Unknown failure when connecting to: "},
    {ePublicKeyMismatch, "Unknown failure when connecting to: "},
    {eInvalidPassword, "Unknown failure when connecting to: "},
    {eIncompatibleProtocolVersion, "Unknown failure when connecting to: "},
    {eConnectionAttemptFailed, "Failed to connect to: "},
    {eAlreadyConnected, "ID already connected failure when connecting to: "},
    {eNoFreeIncomingConnections, "No free incomming connections failure when connecting to: "},
    {eConnectionBanned, "Connection banned failure when connecting to: "},
    {eIpRecentlyConnected, "IP recently connected failure when connecting to: "},
};

const char* ConnectRefusalText(Peer::ConnectionAttemptResult result)
{
  switch (result)
  {
  case Peer::eInvalidParameter:
    return "Invalid parameter error occurred while attempting to connect to: ";
  case Peer::eCannotResolveDomainName:
    return "Can not resolve domain name error occurred while attempting to connect to: ";
  case Peer::eAlreadyConnectedToEndpoint:
    return "Already connected to endpoint error occurred while attempting to connect to: ";
  case Peer::eConnectionAttemptAlreadyInProgress:
    return "Connection attempt already in progress error occurred while attempting to connect to: ";
  case Peer::eSecurityInitializationFailed:
    return "Security initialization failed error occurred while attempting to connect to: ";
  default:
    return "An unknown error occurred while attempting to connect to: ";
  }
}
} // namespace

Network::Network(std::string name)
    : mName(std::move(name))
{
}

Network::~Network() = default;

int Network::Init(const SocketDescriptor& socket, unsigned maxConnections, unsigned maxIncomingConnections,
                  const PeerKeyPair* keys)
{
  mPeer = std::make_unique<Peer>();
  if (keys != nullptr && keys->IsSet())
    mPeer->InitializeSecurity(*keys);
  Peer::StartupResult result = mPeer->Startup(maxConnections, socket);
  if (result != Peer::eStarted)
  {
    if (result == Peer::eSocketPortAlreadyInUse)
      LOG_ERROR("An error occurred while initializing RakNet: port was already bound");
    else
      LOG_ERROR("An unknown error occurred while initializing RakNet.");
    // mPeer stays set after a failed start, so ConnectTo and Calc go on using it instead of taking
    // their null-peer branches.
    return -1;
  }
  mPeer->SetMaximumIncomingConnections(maxIncomingConnections);
  mPeer->SetTimeoutTime(Peer::kDefaultTimeoutMs);
  mPeer->SetOccasionalPing(true);
  mPeer->SetLimitIPConnectionFrequency(true);
  return 0;
}

int Network::ConnectTo(const std::string& host, uint16_t port, Callback<void(NetConnection*)> connected,
                       Callback<void()> failed, const PeerPublicKey* serverKey)
{
  // Created before Connect because the peer fills in mAddress, the key by which a later acceptance
  // or failure packet finds this attempt.
  auto attempt = std::make_unique<ConnectionAttempt>();
  Peer::ConnectionAttemptResult result =
      mPeer == nullptr ? Peer::eInvalidParameter
                       : mPeer->Connect(host, port, serverKey, &attempt->mAddress, mConnectAttempts, mConnectIntervalMs);
  if (result != Peer::eConnectionAttemptStarted)
  {
    LOG_ERROR(ConnectRefusalText(result) + AddressText(host, port));
    // Runs before ConnectTo returns, so the caller must be ready for it during the call and should
    // not treat the -1 as a second failure.
    if (failed.IsSet() >= 0)
      failed();
    return -1;
  }
  // Only a started attempt gets its callbacks and enters the list; a refused one is freed on
  // return.
  attempt->mConnected = connected;
  attempt->mFailed = failed;
  mAttempts.push_back(std::move(attempt));
  return 0;
}

int Network::Calc()
{
  if (mPeer == nullptr)
    return 0;
  // Lives until Calc returns by any path, so what the callbacks sent is also released when a
  // negative result ends the drain early.
  SendHold answers(mPeer.get());
  int result = 0;
  while (mPeer->Receive(mPacket))
  {
    const PeerPacket& packet = mPacket;
    // An empty packet counts as id 0, which is below eUserPacketEnum, so Deliver is never reached
    // from here without an id byte.
    uint8_t id = packet.mData.empty() ? 0 : packet.mData[0];
    if (id >= eUserPacketEnum)
    {
      // A stale message of a connection gone earlier in this drain must not hold back the others.
      NetConnection* connection = FindConnection(packet.mGuid);
      if (connection == nullptr)
      {
        // Receive repeats the failed lookup to log the packet and supply the -1. Later successful
        // messages do not reset result, so Calc still returns -1 after draining the rest.
        result = Receive(packet);
        continue;
      }
      int received = Deliver(*connection, packet);
      if (received < 0)
        return received;
      continue;
    }
    auto failure = std::find_if(std::begin(kAttemptFailures), std::end(kAttemptFailures),
                                [id](const AttemptFailure& each) { return each.mId == id; });
    if (failure != std::end(kAttemptFailures))
    {
      LOG_ERROR(failure->mText + AddressText(packet.mAddress));
      RemoveConnectionAttempt(packet.mAddress);
      continue;
    }
    switch (id)
    {
    case eConnectionRequestAccepted:
      ConnectionRequestAccepted(packet);
      break;
    case eNewIncomingConnection:
      LOG_DETAIL("Incoming connection from: " + AddressText(packet.mAddress));
      if (mListener.IsSet() >= 0)
      {
        // Listed before the listener runs, so the listener can already close the connection:
        // CloseConnection only accepts pointers found in mConnections.
        mConnections.push_back(std::make_unique<NetConnection>(packet.mGuid, packet.mAddress, mPeer.get()));
        mListener(mConnections.back().get());
      }
      else
      {
        LOG_ERROR("Incoming connection detected but no listener function is set, dropping connection form: " +
                  AddressText(packet.mAddress));
        // No NetConnection was made for this remote, so the peer is told directly by GUID, without
        // a notification to the other side.
        mPeer->CloseConnection(packet.mGuid, false);
      }
      break;
    case eDisconnectionNotification:
      LOG_INFO("Connection disconnected: " + AddressText(packet.mAddress));
      RemoveClient(packet.mGuid);
      break;
    // Apart from the log line this ends like a notified disconnection: the disconnect callback
    // gets 0 in both cases and cannot tell them apart.
    case eConnectionLost:
      LOG_DETAIL("Connection lost: " + AddressText(packet.mAddress));
      RemoveClient(packet.mGuid);
      break;
    case eUnconnectedPong:
      ReceivePong(packet);
      break;
    // The five outcomes share one callback. Only eNatPunchthroughSucceeded gives 1; the four
    // failures give 0 and can be told apart by the packet's first byte.
    case eNatTargetNotConnected:
    case eNatTargetUnresponsive:
    case eNatConnectionToTargetLost:
    case eNatPunchthroughFailed:
    case eNatPunchthroughSucceeded:
      if (mNatCallback.IsSet() >= 0)
        mNatCallback(id == eNatPunchthroughSucceeded ? 1 : 0, packet, packet.mGuid);
      break;
    default:
      break;
    }
  }
  return result;
}

NetConnection* Network::FindConnection(PeerGuid guid) const
{
  for (const std::unique_ptr<NetConnection>& connection : mConnections)
    if (connection->mGuid == guid)
      return connection.get();
  return nullptr;
}

int Network::Receive(const PeerPacket& packet)
{
  NetConnection* connection = FindConnection(packet.mGuid);
  if (connection == nullptr)
  {
    LOG_ERROR("Incomming packet but could not find matching client: " + AddressText(packet.mAddress));
    return -1;
  }
  return Deliver(*connection, packet);
}

int Network::Deliver(NetConnection& connection, const PeerPacket& packet)
{
  PacketData message(packet.mData.data(), static_cast<uint32_t>(packet.mData.size()));
  // Takes the wire offset off again: a first byte of 137 becomes game id 137 - 134 = 3. Needs a
  // non-empty packet whose first byte is at least eUserPacketEnum, which Calc checks before coming
  // here.
  message.mData[0] = static_cast<uint8_t>(message.mData[0] - eUserPacketEnum);
  // Without a receive callback the message is dropped as a success, so the drain goes on.
  if (connection.mReceive.IsSet() < 0)
    return 0;
  LogThrottle::Scope sender(connection.mLogThrottle);
  return connection.mReceive(message);
}

void Network::ConnectionRequestAccepted(const PeerPacket& packet)
{
  LOG_DETAIL("Outgoing connection esablished to: " + AddressText(packet.mAddress));
  auto attempt = std::find_if(mAttempts.begin(), mAttempts.end(), [&](const std::unique_ptr<ConnectionAttempt>& each) {
    return each->mAddress == packet.mAddress;
  });
  if (attempt == mAttempts.end())
  {
    LOG_ERROR("Unknown outgoing connection accepted packet received: " + AddressText(packet.mAddress));
    return;
  }
  // The attempt leaves the list before its callback runs. The callback may call ConnectTo, which
  // appends to mAttempts and could invalidate the iterator; the local pointer keeps the attempt
  // alive until the end.
  std::unique_ptr<ConnectionAttempt> accepted = std::move(*attempt);
  mAttempts.erase(attempt);
  mConnections.push_back(std::make_unique<NetConnection>(packet.mGuid, packet.mAddress, mPeer.get()));
  if (accepted->mConnected.IsSet() >= 0)
    accepted->mConnected(mConnections.back().get());
}

void Network::RemoveConnectionAttempt(const SystemAddress& address)
{
  auto attempt = std::find_if(mAttempts.begin(), mAttempts.end(),
                              [&](const std::unique_ptr<ConnectionAttempt>& each) { return each->mAddress == address; });
  if (attempt == mAttempts.end())
  {
    // Calc has already logged the failure itself as an error, so this adds only a detail line.
    LOG_DETAIL("Unknown connection attempt failure: " + AddressText(address));
    return;
  }
  // Unlisted before the callback, as on acceptance, so the failed callback can start a new attempt
  // to the same address at once.
  std::unique_ptr<ConnectionAttempt> failed = std::move(*attempt);
  mAttempts.erase(attempt);
  if (failed->mFailed.IsSet() >= 0)
    failed->mFailed();
}

void Network::RemoveClient(PeerGuid guid)
{
  auto connection = std::find_if(mConnections.begin(), mConnections.end(),
                                 [&](const std::unique_ptr<NetConnection>& each) { return each->mGuid == guid; });
  if (connection == mConnections.end())
  {
    LOG_ERROR("RemoveClient called with invalid ID");
    return;
  }
  // Out of the list before the callback, so the callback sees a consistent list.
  std::unique_ptr<NetConnection> removed = std::move(*connection);
  *connection = std::move(mConnections.back());
  // The last entry has filled the gap, so the order changes: [A, B, C] without A becomes [C, B].
  // The removed connection lives until this method returns, which keeps it usable inside its own
  // disconnect callback.
  mConnections.pop_back();
  if (removed->mDisconnect.IsSet() >= 0)
    removed->mDisconnect(0);
}

// A pong holds the id at byte 0, the ping's stamp at 1 to 4, the GUID at 5 to 12 and the arrival
// stamp at 13 to 16, 17 bytes in all. Anything shorter would make stampAt read past the end.
void Network::ReceivePong(const PeerPacket& packet)
{
  // The ping's stamp, the answering GUID, the answer's arrival.
  if (packet.mData.size() < 17)
  {
    LOG_WARNING("Short pong from: " + AddressText(packet.mAddress));
    return;
  }
  // Reads four bytes, highest first: 0, 0, 1, 2 gives 258. Being unsigned, the difference of two
  // stamps survives a clock wrap: 5 - 4294967290 is 11 ms.
  auto stampAt = [&](size_t at) {
    return static_cast<uint32_t>(packet.mData[at]) << 24 | static_cast<uint32_t>(packet.mData[at + 1]) << 16 |
           static_cast<uint32_t>(packet.mData[at + 2]) << 8 | packet.mData[at + 3];
  };
  // A pong that waited in the socket for this frame's read counts until it arrived.
  if (mPingCallback.IsSet() >= 0)
    mPingCallback(packet.mAddress, stampAt(13) - stampAt(1));
}

void Network::CloseConnection(NetConnection* connection, bool sendNotification)
{
  auto owned = std::find_if(mConnections.begin(), mConnections.end(),
                            [&](const std::unique_ptr<NetConnection>& each) { return each.get() == connection; });
  if (owned == mConnections.end())
  {
    LOG_ERROR("CloseConnection called with an unknown connection");
    return;
  }
  // Must come before the list is changed, since the lines below delete the connection and its GUID
  // with it.
  mPeer->CloseConnection(connection->mGuid, sendNotification);
  *owned = std::move(mConnections.back());
  // If the connection was not last, the move above already deleted it and left an empty pointer at
  // the back. If it was last, the move onto itself kept it and this call deletes it.
  mConnections.pop_back();
}

void Network::SetConnectionAttemptTiming(unsigned attempts, uint32_t intervalMs)
{
  // Affects only attempts started from now on, because ConnectTo hands both values to the peer at
  // the start of each.
  mConnectAttempts = attempts;
  mConnectIntervalMs = intervalMs;
}

std::string Network::AddressText(const SystemAddress& address) const
{
  return AddressText(address.ToString(), address.mPort);
}

std::string Network::AddressText(const std::string& host, uint16_t port) const
{
  std::string text = host + "|" + std::to_string(port);
  if (!mName.empty())
    text += " on network: " + mName;
  return text;
}
