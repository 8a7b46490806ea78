#include "Platform/Peer/Peer.h"

#include "Platform/Peer/PeerAdmission.h"
#include "Platform/Peer/PeerCipher.h"
#include "Platform/Peer/PeerHandshake.h"
#include "Platform/Peer/PeerPlugin.h"
#include "Platform/Peer/PeerSendQueue.h"
#include "Shared/Foundation/ErrorLog.h"

#include <enet/enet.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <unordered_map>

namespace
{
// ENet channels: the ordering channels 0-2, each carrying both kinds of message, so that a
// sequenced message never arrives before an ordered one sent earlier on its channel (ENet holds
// it back, or drops it when a later ordered one came first); 3-5 unused; then the handshake
// channel. Sealed connections count each kind on its own stream: ordered ones on streams 0-2,
// sequenced ones on 3-5, the handshake on 6.
constexpr uint8_t kUnreliableStreamBase = kOrderingChannels;
constexpr uint8_t kControlChannel = 2 * kOrderingChannels;
constexpr size_t kChannelCount = kControlChannel + 1;

// Byte 0 of a plug-in message, then its plug-in kind; below the game ids, so never delivered.
constexpr uint8_t kPluginMessageId = 100;

// Carried by the transport's connect request: a peer that does not speak this is refused.
constexpr uint32_t kProtocolMagic = 0x56535452;
constexpr uint32_t kProtocolVersion = 2;

// Why a connection was closed, as the remote side sees it.
constexpr uint32_t kCloseNotified = 1;
constexpr uint32_t kCloseRefused = 2;

enum ControlMessage : uint8_t
{
  eHello = 1,   // client: version, GUID, secure flag, [ephemeral key]
  eWelcome = 2, // server: secure flag, then GUID, or ephemeral key and the sealed GUID
  eRefuse = 3,  // server: the PeerMessageId the client reports
};
constexpr size_t kHelloSize = 1 + 4 + 8 + 1;
constexpr size_t kSecureWelcomeSize = 2 + 32 + 8 + PeerCipher::kOverhead;
constexpr size_t kPlainWelcomeSize = 2 + 8;

// Raw datagrams start with bytes no transport datagram can: byte 4 is not a valid command.
constexpr uint8_t kRawMagic[8] = {0xFF, 0xFF, 'V', 'o', 0x0F, 's', 't', 'r'};
constexpr size_t kRawHeaderSize = sizeof(kRawMagic) + 1;
enum RawKind : uint8_t
{
  eRawPing = 1,    // time stamp, sender GUID
  eRawPong = 2,    // the ping's time stamp, answering GUID
  eRawRefusal = 3, // the refused request's connect number, the PeerMessageId the requester reports
};
constexpr size_t kPingPayloadSize = 4 + 8;
// An arrival stamp further back than this is a step of the wall clock, not a wait.
constexpr int64_t kLongestArrivalWaitMs = 60000;
constexpr size_t kRefusalPayloadSize = 4 + 1;
// Refusals a requester reports as they are; any other becomes a failed attempt.
constexpr uint8_t kRefusalReasons[] = {eOurSystemRequiresSecurity, eAlreadyConnected, eNoFreeIncomingConnections,
                                       eIncompatibleProtocolVersion, eIpRecentlyConnected};

// Messages that arrive before the client has checked the server's answer wait this deep.
constexpr size_t kMaxEarlyMessages = 256;
constexpr size_t kMaxEarlyBytes = 4 << 20;
constexpr int kMaxDropLogs = 10;

// The socket's receive buffer for each connection: datagrams (acknowledgements above all) that
// arrive while the owner's frame runs wait there, and a full buffer drops them, so a host of many
// connections would answer a long frame with retransmissions and lost connections. The transport's
// own size stays the least; the most is that of 4,096 connections, whatever "Max Users" says.
constexpr int64_t kReceiveBufferPerConnection = 16 << 10;
constexpr int64_t kMaxReceiveBuffer = 64 << 20;

void PutUint32(std::vector<uint8_t>& out, uint32_t value)
{
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void PutUint64(std::vector<uint8_t>& out, uint64_t value)
{
  for (int i = 0; i < 8; ++i)
    out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
uint64_t GetUint64(const uint8_t* data)
{
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i)
    value |= static_cast<uint64_t>(data[i]) << (8 * i);
  return value;
}
uint32_t GetUint32(const uint8_t* data)
{
  return static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 | static_cast<uint32_t>(data[2]) << 16 |
         static_cast<uint32_t>(data[3]) << 24;
}
void PutBigEndian(uint8_t* out, uint64_t value, int bytes)
{
  for (int i = 0; i < bytes; ++i)
    out[i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
}
uint64_t GetBigEndian(const uint8_t* data, int bytes)
{
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i)
    value = (value << 8) | data[i];
  return value;
}

SystemAddress FromEnet(const ENetAddress& address)
{
  return SystemAddress{address.host, address.port};
}

std::string AddressText(const SystemAddress& address)
{
  return address.ToString() + "|" + std::to_string(address.mPort);
}

void InitializeEnetOnce()
{
  static std::once_flag once;
  std::call_once(once, [] {
    if (enet_initialize() == 0)
      std::atexit(enet_deinitialize);
  });
}

PeerGuid MakeGuid()
{
  PeerHandshake::Key secret;
  PeerHandshake::Key unused;
  PeerGuid guid = kUnassignedPeerGuid;
  while (guid == kUnassignedPeerGuid && PeerHandshake::MakeEphemeral(secret, unused))
    guid = GetUint64(secret.data());
  return guid;
}

// A receive buffer for that many connections; a line in the log when the system grants less than half
// of it (a stock system grants at most about 200 kB, which is no fault of the program's).
void SizeReceiveBuffer(int socket, unsigned connections)
{
  const int wanted = int(std::clamp<int64_t>(int64_t(connections) * kReceiveBufferPerConnection,
                                             ENET_HOST_RECEIVE_BUFFER_SIZE, kMaxReceiveBuffer));
  if (wanted == ENET_HOST_RECEIVE_BUFFER_SIZE || enet_socket_set_option(socket, ENET_SOCKOPT_RCVBUF, wanted) != 0)
    return;
  // The system reports twice the size it granted, for its own bookkeeping.
  int granted = 0;
  socklen_t length = sizeof(granted);
  if (::getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &granted, &length) == 0 && granted < wanted)
    LOG_INFO("The network socket got a receive buffer of " + std::to_string(granted / 2 >> 10) + " KiB of the " +
             std::to_string(wanted >> 10) + " KiB asked for (net.core.rmem_max limits it)");
}

// Once a socket has been asked for the stamp of its last datagram, the kernel stamps every
// datagram as it arrives.
void StampArrivals(int socket)
{
  timeval stamp{};
  ::ioctl(socket, SIOCGSTAMP, &stamp);
}

// When the datagram just read from the socket arrived, on GetTimeMs's clock: one that waited in
// the socket until the program came to read it counts from its arrival. Now when the socket has
// no stamp, or the wall clock stepped since.
uint32_t ArrivalTimeMs(int socket, uint32_t now)
{
  timeval stamp{};
  timespec wall{};
  if (::ioctl(socket, SIOCGSTAMP, &stamp) != 0 || ::clock_gettime(CLOCK_REALTIME, &wall) != 0)
    return now;
  int64_t waitedUs = (int64_t(wall.tv_sec) - stamp.tv_sec) * 1000000 + wall.tv_nsec / 1000 - stamp.tv_usec;
  int64_t waitedMs = waitedUs / 1000;
  if (waitedMs < 0 || waitedMs > kLongestArrivalWaitMs)
    return now;
  return now - uint32_t(waitedMs);
}
} // namespace

struct Peer::Impl
{
  enum State
  {
    eConnecting,   // outgoing, transport not connected yet
    eAwaitWelcome, // outgoing, hello sent
    eAwaitHello,   // incoming, transport connected
    eEstablished,
    eClosing, // no more events; freed when the transport lets go
  };

  struct Connection
  {
    ENetPeer* mPeer = nullptr;
    SystemAddress mAddress;
    PeerGuid mGuid = kUnassignedPeerGuid;
    State mState = eConnecting;
    bool mOutgoing = false;
    bool mWantSecure = false;
    PeerPublicKey mServerKey{};
    PeerHandshake::Key mEphemeralSecret{};
    PeerHandshake::Key mEphemeralPublic{};
    std::unique_ptr<PeerCipher> mCipher;
    uint32_t mDeadline = 0; // outgoing: the answer to the hello is due
    int mDropLogs = 0;
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> mEarly;
    size_t mEarlyBytes = 0;
    PeerSendQueue mSendQueue;
  };

  ENetHost* mHost = nullptr;
  PeerGuid mGuid = MakeGuid();
  PeerKeyPair mKeys;
  unsigned mMaxConnections = 0;
  unsigned mMaxIncoming = 0;
  uint32_t mTimeoutMs = kDefaultTimeoutMs;
  bool mOccasionalPing = false;
  std::vector<std::unique_ptr<Connection>> mConnections;
  std::unordered_map<PeerGuid, Connection*> mByGuid;
  std::deque<PeerPacket> mEvents;
  PeerAdmission mAdmission;
  std::map<uint8_t, RawDatagramHandler> mRawHandlers;
  std::vector<PeerPlugin*> mPlugins;
  // Set when Receive has handed out all there was: the next one first refills the transport.
  bool mRefillDue = true;
  // Open send holds, and whether a message waits for the last one's end.
  int mSendHolds = 0;
  bool mHeldAny = false;

  static thread_local Impl* sServicing;
  static int Intercept(ENetHost* host, ENetEvent* event);

  ~Impl();
  bool Receive(PeerPacket& packet);
  void Service();
  // One round of the transport's work: false when nothing more happened.
  bool ServiceHost(ENetEvent& event);
  void RefillSendQueues();
  bool HandleEvent(ENetEvent& event, PeerPacket& packet);
  void OnConnect(ENetPeer* peer, uint32_t data);
  bool OnDisconnect(ENetPeer* peer, uint32_t data, PeerPacket& packet);
  bool OnReceive(ENetPeer* peer, uint8_t stream, const uint8_t* data, size_t size, PeerPacket& packet);
  bool Deliver(Connection& connection, uint8_t stream, const uint8_t* data, size_t size, PeerPacket& packet);
  void OnControl(Connection& connection, const uint8_t* data, size_t size);
  void OnHello(Connection& connection, const uint8_t* data, size_t size);
  void OnWelcome(Connection& connection, const uint8_t* data, size_t size);
  void OnRawDatagram(const SystemAddress& from, uint8_t kind, const uint8_t* payload, size_t size);
  bool AdmitRequest(const SystemAddress& from, const PeerAdmission::ConnectRequest& request);
  void OnRefusal(const SystemAddress& from, const uint8_t* payload, size_t size);
  void EndHalfOpen(const PeerAdmission::HalfOpen& halfOpen);
  void CheckHandshakeDeadlines();
  bool ToPlugin(const Connection& connection, const std::vector<uint8_t>& message);
  void UpdatePlugins();

  void SendControl(Connection& connection, const std::vector<uint8_t>& message);
  void Refuse(Connection& connection, uint8_t id);
  void FailAttempt(Connection& connection, uint8_t id);
  void Abort(Connection& connection, const std::string& text);
  void Establish(Connection& connection, PeerGuid guid, uint8_t id);
  void Forget(Connection& connection);
  void ApplyTimeouts(ENetPeer* peer) const;
  unsigned CountIncoming() const;
  unsigned CountConnections() const;
  static bool IsHalfOpen(const Connection& connection);
  Connection* Find(PeerGuid guid) const;
  void PushEvent(const SystemAddress& address, PeerGuid guid, uint8_t id);
  bool SendRaw(const SystemAddress& to, uint8_t kind, const uint8_t* payload, size_t size);
};

thread_local Peer::Impl* Peer::Impl::sServicing = nullptr;

// --- events -------------------------------------------------------------------------------

bool Peer::Impl::Receive(PeerPacket& packet)
{
  if (mHost == nullptr)
    return false;
  for (;;)
  {
    if (!mEvents.empty())
    {
      packet = std::move(mEvents.front());
      mEvents.pop_front();
      return true;
    }
    // A send hold keeps what waits until it ends, and refills then.
    if (mRefillDue && mSendHolds == 0)
      RefillSendQueues();
    ENetEvent event;
    if (!ServiceHost(event))
    {
      if (!mEvents.empty())
        continue;
      mRefillDue = true;
      return false;
    }
    if (HandleEvent(event, packet))
      return true;
  }
}

void Peer::Impl::Service()
{
  if (mHost == nullptr)
    return;
  ENetEvent event;
  PeerPacket packet;
  while (ServiceHost(event))
  {
    // Events a handler posts follow what it hands out, as Receive returns them.
    const size_t posted = mEvents.size();
    if (HandleEvent(event, packet))
      mEvents.insert(mEvents.begin() + std::ptrdiff_t(posted), std::move(packet));
  }
}

bool Peer::Impl::ServiceHost(ENetEvent& event)
{
  sServicing = this;
  int result = enet_host_service(mHost, &event, 0);
  sServicing = nullptr;
  if (result < 0)
  {
    LOG_ERROR("Network socket failure");
    return false;
  }
  if (result > 0)
    return true;
  CheckHandshakeDeadlines();
  UpdatePlugins();
  return false;
}

// Once for each round of Receive calls (a program's frame), or when a send hold ends: what the
// transport let go of since makes room for the messages waiting.
void Peer::Impl::RefillSendQueues()
{
  mRefillDue = false;
  for (const std::unique_ptr<Connection>& connection : mConnections)
    if (connection->mPeer->state == ENET_PEER_STATE_CONNECTED)
      connection->mSendQueue.Refill(connection->mPeer);
}

bool Peer::Impl::HandleEvent(ENetEvent& event, PeerPacket& packet)
{
  switch (event.type)
  {
  case ENET_EVENT_TYPE_CONNECT:
    OnConnect(event.peer, event.data);
    return false;
  case ENET_EVENT_TYPE_DISCONNECT:
    return OnDisconnect(event.peer, event.data, packet);
  case ENET_EVENT_TYPE_RECEIVE:
  {
    bool reliable = (event.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0;
    uint8_t stream = reliable || event.channelID >= kOrderingChannels
                       ? event.channelID
                       : static_cast<uint8_t>(kUnreliableStreamBase + event.channelID);
    bool delivered = OnReceive(event.peer, stream, event.packet->data, event.packet->dataLength, packet);
    enet_packet_destroy(event.packet);
    return delivered;
  }
  default:
    return false;
  }
}

void Peer::Impl::OnConnect(ENetPeer* peer, uint32_t data)
{
  uint32_t now = GetTimeMs();
  if (peer->data != nullptr)
  {
    Connection& connection = *static_cast<Connection*>(peer->data);
    connection.mState = eAwaitWelcome;
    connection.mDeadline = now + mTimeoutMs;
    ApplyTimeouts(peer);
    std::vector<uint8_t> hello{eHello};
    PutUint32(hello, kProtocolVersion);
    PutUint64(hello, mGuid);
    hello.push_back(connection.mWantSecure ? 1 : 0);
    if (connection.mWantSecure)
      hello.insert(hello.end(), connection.mEphemeralPublic.begin(), connection.mEphemeralPublic.end());
    SendControl(connection, hello);
    return;
  }
  SystemAddress address = FromEnet(peer->address);
  if (data != kProtocolMagic || peer->channelCount < kChannelCount)
  {
    LOG_WARNING("Refused a connection in a foreign protocol from: " + AddressText(address));
    mAdmission.Finish(address, peer->connectID);
    enet_peer_disconnect_now(peer, kCloseRefused);
    return;
  }
  // The admission's time-out ends it if no hello comes; until then it keeps its place.
  mAdmission.MarkAnswered(address, peer->connectID);
  auto connection = std::make_unique<Connection>();
  connection->mPeer = peer;
  connection->mAddress = address;
  connection->mState = eAwaitHello;
  peer->data = connection.get();
  mConnections.push_back(std::move(connection));
  ApplyTimeouts(peer);
}

bool Peer::Impl::OnDisconnect(ENetPeer* peer, uint32_t data, PeerPacket& packet)
{
  if (peer->data == nullptr)
    return false;
  Connection& connection = *static_cast<Connection*>(peer->data);
  State state = connection.mState;
  packet.mAddress = connection.mAddress;
  packet.mGuid = connection.mGuid;
  Forget(connection);
  if (state == eConnecting || state == eAwaitWelcome)
  {
    packet.mGuid = kUnassignedPeerGuid;
    packet.mData.assign(1, eConnectionAttemptFailed);
    return true;
  }
  if (state == eEstablished)
  {
    packet.mData.assign(1, static_cast<uint8_t>(data == kCloseNotified ? eDisconnectionNotification : eConnectionLost));
    return true;
  }
  return false;
}

bool Peer::Impl::OnReceive(ENetPeer* peer, uint8_t stream, const uint8_t* data, size_t size, PeerPacket& packet)
{
  if (peer->data == nullptr)
    return false;
  Connection& connection = *static_cast<Connection*>(peer->data);
  if (connection.mState == eClosing)
    return false;
  if (stream == kControlChannel)
  {
    OnControl(connection, data, size);
    return false;
  }
  if (connection.mState == eAwaitWelcome)
  {
    connection.mEarlyBytes += size;
    if (connection.mEarly.size() >= kMaxEarlyMessages || connection.mEarlyBytes > kMaxEarlyBytes)
      Abort(connection, "Too many messages before the handshake from: ");
    else
      connection.mEarly.emplace_back(stream, std::vector<uint8_t>(data, data + size));
    return false;
  }
  if (connection.mState != eEstablished)
  {
    Abort(connection, "Message before the handshake from: ");
    return false;
  }
  return Deliver(connection, stream, data, size, packet);
}

bool Peer::Impl::Deliver(Connection& connection, uint8_t stream, const uint8_t* data, size_t size,
                         PeerPacket& packet)
{
  const char* problem = nullptr;
  if (connection.mCipher != nullptr)
  {
    if (!connection.mCipher->Open(stream, stream < kUnreliableStreamBase, data, size, packet.mData))
      problem = "Dropped a forged or replayed message from: ";
  }
  else
    packet.mData.assign(data, data + size);
  if (problem == nullptr && ToPlugin(connection, packet.mData))
    return false;
  if (problem == nullptr && (packet.mData.empty() || packet.mData[0] < eUserPacketEnum))
    problem = "Dropped a message with a reserved id from: ";
  if (problem != nullptr)
  {
    if (connection.mDropLogs < kMaxDropLogs)
    {
      ++connection.mDropLogs;
      LOG_WARNING(problem + AddressText(connection.mAddress));
    }
    return false;
  }
  packet.mAddress = connection.mAddress;
  packet.mGuid = connection.mGuid;
  return true;
}

// A plug-in message goes to its plug-in; one without a plug-in is dropped as a reserved id.
bool Peer::Impl::ToPlugin(const Connection& connection, const std::vector<uint8_t>& message)
{
  if (message.size() < 2 || message[0] != kPluginMessageId)
    return false;
  auto plugin = std::find_if(mPlugins.begin(), mPlugins.end(),
                             [&](const PeerPlugin* each) { return each->GetKind() == message[1]; });
  if (plugin == mPlugins.end())
    return false;
  (*plugin)->OnMessage(connection.mGuid, message.data() + 2, message.size() - 2);
  return true;
}

// A plug-in may detach itself or another one while it runs.
void Peer::Impl::UpdatePlugins()
{
  std::vector<PeerPlugin*> plugins = mPlugins;
  for (PeerPlugin* plugin : plugins)
    if (std::find(mPlugins.begin(), mPlugins.end(), plugin) != mPlugins.end())
      plugin->Update();
}

// --- handshake ----------------------------------------------------------------------------

void Peer::Impl::OnControl(Connection& connection, const uint8_t* data, size_t size)
{
  uint8_t type = size > 0 ? data[0] : 0;
  if (type == eHello && !connection.mOutgoing && connection.mState == eAwaitHello)
    OnHello(connection, data, size);
  else if (type == eWelcome && connection.mOutgoing && connection.mState == eAwaitWelcome)
    OnWelcome(connection, data, size);
  else if (type == eRefuse && connection.mOutgoing && connection.mState == eAwaitWelcome && size == 2)
  {
    bool known = std::find(std::begin(kRefusalReasons), std::end(kRefusalReasons), data[1]) != std::end(kRefusalReasons);
    FailAttempt(connection, known ? data[1] : static_cast<uint8_t>(eConnectionAttemptFailed));
  }
  else
    Abort(connection, "Unexpected handshake message from: ");
}

void Peer::Impl::OnHello(Connection& connection, const uint8_t* data, size_t size)
{
  bool secure = size > kHelloSize - 1 && data[kHelloSize - 1] != 0;
  if (size != kHelloSize + (secure ? 32 : 0))
  {
    Abort(connection, "Malformed handshake from: ");
    return;
  }
  PeerGuid guid = GetUint64(data + 5);
  if (GetUint32(data + 1) != kProtocolVersion)
    Refuse(connection, eIncompatibleProtocolVersion);
  else if (secure && !mKeys.IsSet())
    Refuse(connection, eOurSystemRequiresSecurity);
  else if (guid == kUnassignedPeerGuid || guid == mGuid)
    Refuse(connection, eAlreadyConnected);
  else if (Connection* old = Find(guid); old != nullptr)
  {
    // The same program from the same machine again: its old connection is a ghost that has
    // not timed out yet. From elsewhere, the GUID is someone else's.
    if (old->mAddress.mHost != connection.mAddress.mHost)
      Refuse(connection, eAlreadyConnected);
    else
    {
      LOG_DETAIL("Replacing the stale connection of a returning peer from: " + AddressText(connection.mAddress));
      PushEvent(old->mAddress, guid, eConnectionLost);
      mByGuid.erase(guid);
      enet_peer_disconnect(old->mPeer, kCloseRefused);
      old->mState = eClosing;
    }
  }
  if (connection.mState == eClosing)
    return;
  // Several admitted requests may reach this point when one place is left.
  if (CountIncoming() >= mMaxIncoming)
  {
    Refuse(connection, eNoFreeIncomingConnections);
    return;
  }

  std::vector<uint8_t> welcome{eWelcome, static_cast<uint8_t>(secure ? 1 : 0)};
  if (secure)
  {
    PeerHandshake::Key clientPublic;
    std::copy(data + kHelloSize, data + kHelloSize + 32, clientPublic.begin());
    PeerHandshake::Key serverStatic;
    std::copy(mKeys.GetPublicKey().begin(), mKeys.GetPublicKey().begin() + 32, serverStatic.begin());
    PeerHandshake::Key ephemeralSecret;
    PeerHandshake::Key ephemeralPublic;
    auto cipher = std::make_unique<PeerCipher>();
    bool good = PeerHandshake::MakeEphemeral(ephemeralSecret, ephemeralPublic) &&
                PeerHandshake::ServerSession(mKeys.GetPrivateKey(), serverStatic, ephemeralSecret, ephemeralPublic,
                                             clientPublic, *cipher);
    std::fill(ephemeralSecret.begin(), ephemeralSecret.end(), 0);
    if (!good)
    {
      Abort(connection, "Bad handshake key from: ");
      return;
    }
    welcome.insert(welcome.end(), ephemeralPublic.begin(), ephemeralPublic.end());
    std::vector<uint8_t> guidBytes;
    PutUint64(guidBytes, mGuid);
    size_t offset = welcome.size();
    welcome.resize(offset + guidBytes.size() + PeerCipher::kOverhead);
    cipher->Seal(kControlChannel, guidBytes.data(), guidBytes.size(), welcome.data() + offset);
    connection.mCipher = std::move(cipher);
  }
  else
    PutUint64(welcome, mGuid);
  SendControl(connection, welcome);
  Establish(connection, guid, eNewIncomingConnection);
}

void Peer::Impl::OnWelcome(Connection& connection, const uint8_t* data, size_t size)
{
  bool secure = size >= 2 && data[1] != 0;
  if (size != (secure ? kSecureWelcomeSize : kPlainWelcomeSize))
  {
    Abort(connection, "Malformed handshake from: ");
    return;
  }
  if (secure != connection.mWantSecure)
  {
    LOG_WARNING("Server did not agree to a secure connection: " + AddressText(connection.mAddress));
    FailAttempt(connection, secure ? eIncompatibleProtocolVersion : eOurSystemRequiresSecurity);
    return;
  }
  PeerGuid guid = kUnassignedPeerGuid;
  if (secure)
  {
    PeerHandshake::Key serverStatic;
    std::copy(connection.mServerKey.begin(), connection.mServerKey.begin() + 32, serverStatic.begin());
    PeerHandshake::Key serverEphemeral;
    std::copy(data + 2, data + 34, serverEphemeral.begin());
    auto cipher = std::make_unique<PeerCipher>();
    std::vector<uint8_t> guidBytes;
    bool proven = PeerHandshake::ClientSession(connection.mEphemeralSecret, connection.mEphemeralPublic, serverStatic,
                                               serverEphemeral, *cipher) &&
                  cipher->Open(kControlChannel, true, data + 34, size - 34, guidBytes) && guidBytes.size() == 8;
    std::fill(connection.mEphemeralSecret.begin(), connection.mEphemeralSecret.end(), 0);
    if (!proven)
    {
      LOG_WARNING("Server could not prove its public key: " + AddressText(connection.mAddress));
      FailAttempt(connection, ePublicKeyMismatch);
      return;
    }
    guid = GetUint64(guidBytes.data());
    connection.mCipher = std::move(cipher);
  }
  else
    guid = GetUint64(data + 2);
  if (guid == kUnassignedPeerGuid || guid == mGuid || Find(guid) != nullptr)
  {
    FailAttempt(connection, eAlreadyConnected);
    return;
  }
  Establish(connection, guid, eConnectionRequestAccepted);
  for (auto& [stream, bytes] : connection.mEarly)
  {
    PeerPacket packet;
    if (Deliver(connection, stream, bytes.data(), bytes.size(), packet))
      mEvents.push_back(std::move(packet));
  }
  connection.mEarly.clear();
}

void Peer::Impl::Establish(Connection& connection, PeerGuid guid, uint8_t id)
{
  if (!connection.mOutgoing)
    mAdmission.Finish(connection.mAddress, connection.mPeer->connectID);
  connection.mGuid = guid;
  connection.mState = eEstablished;
  mByGuid[guid] = &connection;
  PushEvent(connection.mAddress, guid, id);
}

void Peer::Impl::CheckHandshakeDeadlines()
{
  uint32_t now = GetTimeMs();
  for (size_t i = 0; i < mConnections.size(); ++i)
  {
    Connection& connection = *mConnections[i];
    if (connection.mState == eAwaitWelcome && static_cast<int32_t>(now - connection.mDeadline) >= 0)
      Abort(connection, "Handshake timed out with: ");
  }
  for (const PeerAdmission::HalfOpen& halfOpen : mAdmission.TakeExpired(now))
    EndHalfOpen(halfOpen);
  std::string report = mAdmission.TakeReport(now);
  if (!report.empty())
    LOG_WARNING(report);
}

// --- admission ----------------------------------------------------------------------------

// A connect request from an address without a slot for it, before the transport makes one.
bool Peer::Impl::AdmitRequest(const SystemAddress& from, const PeerAdmission::ConnectRequest& request)
{
  for (const auto& connection : mConnections)
    if (!connection->mOutgoing && connection->mAddress == from && connection->mPeer->connectID == request.mConnectId)
      return true;
  std::optional<PeerAdmission::HalfOpen> evicted;
  PeerAdmission::Decision decision =
      mAdmission.Admit(from, request.mConnectId, GetTimeMs(), CountIncoming() >= mMaxIncoming, evicted);
  if (evicted)
    EndHalfOpen(*evicted);
  if (decision == PeerAdmission::eRecentlyConnected || decision == PeerAdmission::eFull)
  {
    uint8_t refusal[kRefusalPayloadSize];
    std::memcpy(refusal, &request.mConnectId, 4);
    refusal[4] = decision == PeerAdmission::eFull ? eNoFreeIncomingConnections : eIpRecentlyConnected;
    SendRaw(from, eRawRefusal, refusal, sizeof(refusal));
  }
  return decision == PeerAdmission::eAdmitted || decision == PeerAdmission::eKnown;
}

// A half-open connection over its time or evicted: its slot is freed at once.
void Peer::Impl::EndHalfOpen(const PeerAdmission::HalfOpen& halfOpen)
{
  for (size_t i = 0; i < mHost->peerCount; ++i)
  {
    ENetPeer* peer = &mHost->peers[i];
    if (peer->state == ENET_PEER_STATE_DISCONNECTED || FromEnet(peer->address) != halfOpen.mAddress ||
        peer->connectID != halfOpen.mConnectId)
      continue;
    Connection* connection = static_cast<Connection*>(peer->data);
    if (connection != nullptr && !IsHalfOpen(*connection))
      return;
    if (connection != nullptr && connection->mState == eAwaitHello)
      LOG_WARNING("Handshake timed out with: " + AddressText(connection->mAddress));
    enet_peer_disconnect_now(peer, kCloseRefused);
    if (connection != nullptr)
      Forget(*connection);
    return;
  }
}

// The answer to our request, refused before a slot was made for it.
void Peer::Impl::OnRefusal(const SystemAddress& from, const uint8_t* payload, size_t size)
{
  if (size != kRefusalPayloadSize)
    return;
  uint32_t connectId = 0;
  std::memcpy(&connectId, payload, 4);
  for (const auto& each : mConnections)
  {
    Connection& connection = *each;
    if (!connection.mOutgoing || connection.mState != eConnecting || connection.mAddress != from ||
        connection.mPeer->connectID != connectId)
      continue;
    bool known = std::find(std::begin(kRefusalReasons), std::end(kRefusalReasons), payload[4]) != std::end(kRefusalReasons);
    PushEvent(from, kUnassignedPeerGuid, known ? payload[4] : static_cast<uint8_t>(eConnectionAttemptFailed));
    enet_peer_reset(connection.mPeer);
    Forget(connection);
    return;
  }
}

// --- raw datagrams ------------------------------------------------------------------------

// Sees every datagram before the transport: raw datagrams are ours, and connect requests pass
// only when admitted. 1 takes the datagram away from the transport.
int Peer::Impl::Intercept(ENetHost* host, ENetEvent*)
{
  Impl* self = sServicing;
  if (self == nullptr || self->mHost != host)
    return 0;
  SystemAddress from = FromEnet(host->receivedAddress);
  if (host->receivedDataLength >= kRawHeaderSize && std::memcmp(host->receivedData, kRawMagic, sizeof(kRawMagic)) == 0)
  {
    self->OnRawDatagram(from, host->receivedData[sizeof(kRawMagic)], host->receivedData + kRawHeaderSize,
                        host->receivedDataLength - kRawHeaderSize);
    return 1;
  }
  PeerAdmission::ConnectRequest request;
  if (PeerAdmission::ReadConnectRequest(host->receivedData, host->receivedDataLength, request))
    return self->AdmitRequest(from, request) ? 0 : 1;
  return 0;
}

void Peer::Impl::OnRawDatagram(const SystemAddress& from, uint8_t kind, const uint8_t* payload, size_t size)
{
  if (kind == eRawPing && size == kPingPayloadSize)
  {
    uint8_t pong[kPingPayloadSize];
    std::memcpy(pong, payload, 4);
    PutBigEndian(pong + 4, mGuid, 8);
    SendRaw(from, eRawPong, pong, sizeof(pong));
  }
  else if (kind == eRawPong && size == kPingPayloadSize)
  {
    PeerPacket packet;
    packet.mAddress = from;
    packet.mGuid = GetBigEndian(payload + 4, 8);
    packet.mData.assign(1, eUnconnectedPong);
    packet.mData.insert(packet.mData.end(), payload, payload + size);
    packet.mData.resize(packet.mData.size() + 4);
    PutBigEndian(packet.mData.data() + 1 + size, ArrivalTimeMs(mHost->socket, GetTimeMs()), 4);
    mEvents.push_back(std::move(packet));
  }
  else if (kind == eRawRefusal)
    OnRefusal(from, payload, size);
  else if (auto handler = mRawHandlers.find(kind); handler != mRawHandlers.end() && handler->second)
    handler->second(from, payload, size);
}

bool Peer::Impl::SendRaw(const SystemAddress& to, uint8_t kind, const uint8_t* payload, size_t size)
{
  if (mHost == nullptr)
    return false;
  std::vector<uint8_t> datagram(kRawMagic, kRawMagic + sizeof(kRawMagic));
  datagram.push_back(kind);
  datagram.insert(datagram.end(), payload, payload + size);
  ENetAddress address{to.mHost, to.mPort};
  ENetBuffer buffer{datagram.data(), datagram.size()};
  return enet_socket_send(mHost->socket, &address, &buffer, 1) >= 0;
}

// --- connection bookkeeping ---------------------------------------------------------------

void Peer::Impl::SendControl(Connection& connection, const std::vector<uint8_t>& message)
{
  ENetPacket* packet = enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE);
  if (packet != nullptr && enet_peer_send(connection.mPeer, kControlChannel, packet) < 0)
    enet_packet_destroy(packet);
}

void Peer::Impl::Refuse(Connection& connection, uint8_t id)
{
  LOG_DETAIL("Refused connection (" + std::to_string(id) + ") from: " + AddressText(connection.mAddress));
  SendControl(connection, {eRefuse, id});
  enet_peer_disconnect_later(connection.mPeer, kCloseRefused);
  connection.mState = eClosing;
}

void Peer::Impl::FailAttempt(Connection& connection, uint8_t id)
{
  PushEvent(connection.mAddress, kUnassignedPeerGuid, id);
  enet_peer_disconnect(connection.mPeer, kCloseRefused);
  connection.mState = eClosing;
}

void Peer::Impl::Abort(Connection& connection, const std::string& text)
{
  LOG_WARNING(text + AddressText(connection.mAddress));
  if (connection.mState == eEstablished)
  {
    // The program knows this connection: it hears of its end like of any other loss.
    PushEvent(connection.mAddress, connection.mGuid, eConnectionLost);
    mByGuid.erase(connection.mGuid);
    enet_peer_disconnect(connection.mPeer, kCloseRefused);
    connection.mState = eClosing;
  }
  else if (connection.mOutgoing)
    FailAttempt(connection, eConnectionAttemptFailed);
  else
  {
    enet_peer_disconnect(connection.mPeer, kCloseRefused);
    connection.mState = eClosing;
  }
}

void Peer::Impl::Forget(Connection& connection)
{
  if (IsHalfOpen(connection))
    mAdmission.Finish(connection.mAddress, connection.mPeer->connectID);
  if (connection.mPeer != nullptr)
    connection.mPeer->data = nullptr;
  auto byGuid = mByGuid.find(connection.mGuid);
  if (byGuid != mByGuid.end() && byGuid->second == &connection)
    mByGuid.erase(byGuid);
  auto owned = std::find_if(mConnections.begin(), mConnections.end(),
                            [&](const std::unique_ptr<Connection>& each) { return each.get() == &connection; });
  if (owned != mConnections.end())
  {
    std::swap(*owned, mConnections.back());
    mConnections.pop_back();
  }
}

void Peer::Impl::ApplyTimeouts(ENetPeer* peer) const
{
  enet_peer_timeout(peer, 0, mTimeoutMs, mTimeoutMs);
  uint32_t interval = mOccasionalPing ? std::clamp<uint32_t>(mTimeoutMs / 4, 10, 1000) : mTimeoutMs;
  enet_peer_ping_interval(peer, interval);
}

// Half-open connections do not count: the admission bounds them, and a flood of them must not
// make the peer look full.
unsigned Peer::Impl::CountIncoming() const
{
  unsigned count = 0;
  for (const auto& connection : mConnections)
    if (!connection->mOutgoing && connection->mState == eEstablished)
      ++count;
  return count;
}

unsigned Peer::Impl::CountConnections() const
{
  return static_cast<unsigned>(std::count_if(mConnections.begin(), mConnections.end(),
                                             [](const auto& connection) { return !IsHalfOpen(*connection); }));
}

// Incoming and never established: admitted, waiting for its hello, or refused before it.
bool Peer::Impl::IsHalfOpen(const Connection& connection)
{
  return !connection.mOutgoing && connection.mGuid == kUnassignedPeerGuid;
}

Peer::Impl::Connection* Peer::Impl::Find(PeerGuid guid) const
{
  auto found = mByGuid.find(guid);
  return found == mByGuid.end() ? nullptr : found->second;
}

void Peer::Impl::PushEvent(const SystemAddress& address, PeerGuid guid, uint8_t id)
{
  PeerPacket packet;
  packet.mAddress = address;
  packet.mGuid = guid;
  packet.mData.assign(1, id);
  mEvents.push_back(std::move(packet));
}

Peer::Impl::~Impl()
{
  if (mHost == nullptr)
    return;
  for (const auto& connection : mConnections)
  {
    connection->mPeer->data = nullptr;
    enet_peer_disconnect_now(connection->mPeer, kCloseNotified);
  }
  enet_host_destroy(mHost);
}

// --- Peer ---------------------------------------------------------------------------------

Peer::Peer()
    : mImpl(std::make_unique<Impl>())
{
  InitializeEnetOnce();
}

Peer::~Peer() = default;

void Peer::InitializeSecurity(const PeerKeyPair& keys)
{
  mImpl->mKeys = keys;
}

Peer::StartupResult Peer::Startup(unsigned maxConnections, const SocketDescriptor& socket)
{
  if (mImpl->mHost != nullptr)
    return eAlreadyStarted;
  if (maxConnections == 0 || maxConnections > ENET_PROTOCOL_MAXIMUM_PEER_ID)
    return eInvalidMaxConnections;
  ENetAddress address{ENET_HOST_ANY, socket.mPort};
  if (!socket.mHostAddress.empty() && enet_address_set_host_ip(&address, socket.mHostAddress.c_str()) != 0)
    return eSocketFailedToBind;

  // The transport does not say why it could not bind, so try the address first.
  if (socket.mPort != 0)
  {
    int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in probeAddress{};
    probeAddress.sin_family = AF_INET;
    probeAddress.sin_addr.s_addr = address.host;
    probeAddress.sin_port = htons(address.port);
    int bound = probe < 0 ? -1 : ::bind(probe, reinterpret_cast<sockaddr*>(&probeAddress), sizeof(probeAddress));
    int error = errno;
    if (probe >= 0)
      ::close(probe);
    if (bound != 0)
      return error == EADDRINUSE ? eSocketPortAlreadyInUse : eSocketFailedToBind;
  }
  // Half-open connections have slots of their own, so a flood of them never takes the room of
  // the connections.
  size_t slots = std::min<size_t>(maxConnections + PeerAdmission::kMaxHalfOpen, ENET_PROTOCOL_MAXIMUM_PEER_ID);
  mImpl->mHost = enet_host_create(&address, slots, kChannelCount, 0, 0);
  if (mImpl->mHost == nullptr)
    return eStartupOtherFailure;
  mImpl->mMaxConnections = maxConnections;
  mImpl->mHost->intercept = &Impl::Intercept;
  SizeReceiveBuffer(mImpl->mHost->socket, maxConnections);
  StampArrivals(mImpl->mHost->socket);
  return eStarted;
}

bool Peer::IsActive() const
{
  return mImpl->mHost != nullptr;
}

void Peer::SetMaximumIncomingConnections(unsigned maximum)
{
  mImpl->mMaxIncoming = maximum;
}

void Peer::SetTimeoutTime(uint32_t milliseconds)
{
  mImpl->mTimeoutMs = std::max<uint32_t>(milliseconds, 1);
  mImpl->mAdmission.SetConnectionTimeout(mImpl->mTimeoutMs);
  for (const auto& connection : mImpl->mConnections)
    if (connection->mState != Impl::eConnecting)
      mImpl->ApplyTimeouts(connection->mPeer);
}

void Peer::SetOccasionalPing(bool on)
{
  mImpl->mOccasionalPing = on;
  SetTimeoutTime(mImpl->mTimeoutMs);
}

void Peer::SetLimitIPConnectionFrequency(bool on)
{
  mImpl->mAdmission.SetFrequencyLimit(on, kConnectionFrequencyMs);
}

Peer::ConnectionAttemptResult Peer::Connect(const std::string& host, uint16_t port, const PeerPublicKey* serverKey,
                                            SystemAddress* target, unsigned attempts, uint32_t intervalMs)
{
  if (mImpl->mHost == nullptr || host.empty() || port == 0 || attempts == 0 || intervalMs == 0)
    return eInvalidParameter;
  if (serverKey != nullptr && !IsValidPeerPublicKey(*serverKey))
    return eSecurityInitializationFailed;
  ENetAddress address{};
  if (enet_address_set_host(&address, host.c_str()) != 0)
    return eCannotResolveDomainName;
  address.port = port;
  SystemAddress remote = FromEnet(address);
  for (const auto& connection : mImpl->mConnections)
  {
    if (connection->mAddress != remote || connection->mState == Impl::eClosing)
      continue;
    return connection->mState == Impl::eEstablished ? eAlreadyConnectedToEndpoint
                                                    : eConnectionAttemptAlreadyInProgress;
  }
  auto connection = std::make_unique<Impl::Connection>();
  connection->mAddress = remote;
  connection->mOutgoing = true;
  connection->mWantSecure = serverKey != nullptr;
  if (serverKey != nullptr)
  {
    connection->mServerKey = *serverKey;
    if (!PeerHandshake::MakeEphemeral(connection->mEphemeralSecret, connection->mEphemeralPublic))
      return eSecurityInitializationFailed;
  }
  if (mImpl->CountConnections() >= mImpl->mMaxConnections)
    return eNoFreeConnectionSlots;
  connection->mPeer = enet_host_connect(mImpl->mHost, &address, kChannelCount, kProtocolMagic);
  if (connection->mPeer == nullptr)
    return eNoFreeConnectionSlots;
  uint32_t patience = attempts * intervalMs;
  enet_peer_timeout(connection->mPeer, 0, patience, patience);
  connection->mPeer->data = connection.get();
  mImpl->mConnections.push_back(std::move(connection));
  if (target != nullptr)
    *target = remote;
  return eConnectionAttemptStarted;
}

bool Peer::Send(const uint8_t* data, size_t size, PacketPriority priority, PacketReliability reliability, int channel,
                PeerGuid guid)
{
  return SendToMany(data, size, priority, reliability, channel, std::span<const PeerGuid>(&guid, 1));
}

bool Peer::SendToMany(const uint8_t* data, size_t size, PacketPriority priority, PacketReliability reliability,
                      int channel, std::span<const PeerGuid> guids)
{
  bool reliable = reliability == eReliableOrdered;
  if (size == 0 || channel < 0 || channel >= kOrderingChannels || (!reliable && reliability != eUnreliableSequenced))
  {
    LOG_ERROR("Send with bad arguments");
    return false;
  }
  uint8_t enetChannel = static_cast<uint8_t>(channel);
  uint8_t stream = static_cast<uint8_t>((reliable ? 0 : kUnreliableStreamBase) + channel);
  // A long sequenced message stays unreliable when it is split: it arrives whole and sequenced,
  // or not at all, and the receiver reads its kind from the flags.
  enet_uint32 flags = reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
  // ENet counts the peers that hold a packet, so plain connections share one copy of the bytes;
  // sealed ones need their own.
  ENetPacket* plain = nullptr;
  bool allSent = true;
  const bool hold = mImpl->mSendHolds > 0;
  for (PeerGuid guid : guids)
  {
    Impl::Connection* connection = mImpl->Find(guid);
    if (connection == nullptr)
    {
      LOG_ERROR("Send to a peer that is not connected");
      allSent = false;
      continue;
    }
    // A peer whose end has arrived but is not yet read (its departure waits among the events)
    // takes nothing more; the program hears of the end next, so this is no fault.
    if (connection->mPeer->state != ENET_PEER_STATE_CONNECTED)
    {
      LOG_DETAIL("Not sent to a connection that is ending: " + AddressText(connection->mAddress));
      allSent = false;
      continue;
    }
    ENetPacket* packet = nullptr;
    if (connection->mCipher != nullptr)
    {
      packet = enet_packet_create(nullptr, size + PeerCipher::kOverhead, flags);
      if (packet != nullptr)
        connection->mCipher->Seal(stream, data, size, packet->data);
    }
    else
    {
      if (plain == nullptr)
        plain = enet_packet_create(data, size, flags);
      packet = plain;
    }
    if (packet == nullptr || !connection->mSendQueue.Send(connection->mPeer, enetChannel, packet, hold))
    {
      if (packet != nullptr && packet != plain && packet->referenceCount == 0)
        enet_packet_destroy(packet);
      LOG_ERROR("Could not queue a message to: " + AddressText(connection->mAddress));
      allSent = false;
    }
    else if (hold)
      mImpl->mHeldAny = true;
  }
  if (plain != nullptr && plain->referenceCount == 0)
    enet_packet_destroy(plain);
  if (priority == eImmediatePriority && !hold)
    enet_host_flush(mImpl->mHost);
  return allSent;
}

void Peer::BeginSendHold()
{
  ++mImpl->mSendHolds;
}

void Peer::EndSendHold()
{
  if (mImpl->mSendHolds == 0 || --mImpl->mSendHolds > 0 || mImpl->mHost == nullptr)
    return;
  const bool held = mImpl->mHeldAny;
  mImpl->mHeldAny = false;
  if (held || mImpl->mRefillDue)
    mImpl->RefillSendQueues();
  if (held)
    enet_host_flush(mImpl->mHost);
}

bool Peer::Receive(PeerPacket& packet)
{
  return mImpl->Receive(packet);
}

void Peer::Service()
{
  mImpl->Service();
}

void Peer::CloseConnection(PeerGuid guid, bool sendNotification)
{
  Impl::Connection* connection = mImpl->Find(guid);
  if (connection == nullptr)
    return;
  mImpl->mByGuid.erase(guid);
  if (sendNotification)
  {
    connection->mSendQueue.Refill(connection->mPeer, true);
    enet_peer_disconnect_later(connection->mPeer, kCloseNotified);
    connection->mState = Impl::eClosing;
    return;
  }
  enet_peer_reset(connection->mPeer);
  mImpl->Forget(*connection);
}

bool Peer::Ping(const std::string& host, uint16_t port)
{
  ENetAddress address{};
  if (mImpl->mHost == nullptr || port == 0 || enet_address_set_host(&address, host.c_str()) != 0)
    return false;
  uint8_t payload[kPingPayloadSize];
  PutBigEndian(payload, GetTimeMs(), 4);
  PutBigEndian(payload + 4, mImpl->mGuid, 8);
  return mImpl->SendRaw(SystemAddress{address.host, port}, eRawPing, payload, sizeof(payload));
}

bool Peer::GetStatistics(PeerGuid guid, PeerStatistics& statistics) const
{
  Impl::Connection* connection = mImpl->Find(guid);
  if (connection == nullptr)
    return false;
  const ENetPeer& peer = *connection->mPeer;
  statistics.mLowestRoundTripMs = peer.lowestRoundTripTime;
  statistics.mLastRoundTripMs = peer.lastRoundTripTime;
  statistics.mAverageRoundTripMs = peer.roundTripTime;
  statistics.mPacketLoss = static_cast<float>(peer.packetLoss) / static_cast<float>(ENET_PEER_PACKET_LOSS_SCALE);
  statistics.mPacketsLost = peer.packetsLost;
  statistics.mQueuedMessages = static_cast<uint32_t>(enet_list_size(&connection->mPeer->outgoingCommands) +
                                                      connection->mSendQueue.Backlog(connection->mPeer));
  return true;
}

unsigned Peer::GetConnectionCount() const
{
  return static_cast<unsigned>(mImpl->mByGuid.size());
}

PeerGuid Peer::GetMyGuid() const
{
  return mImpl->mGuid;
}

uint16_t Peer::GetBoundPort() const
{
  ENetAddress address{};
  if (mImpl->mHost == nullptr || enet_socket_get_address(mImpl->mHost->socket, &address) != 0)
    return 0;
  return address.port;
}

uint32_t Peer::GetTimeMs()
{
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void Peer::SetRawDatagramHandler(uint8_t kind, RawDatagramHandler handler)
{
  if (kind < kFirstPluginDatagramKind)
  {
    LOG_ERROR("Raw datagram kind " + std::to_string(kind) + " belongs to the peer");
    return;
  }
  mImpl->mRawHandlers[kind] = std::move(handler);
}

bool Peer::SendRawDatagram(const SystemAddress& to, uint8_t kind, const uint8_t* payload, size_t size)
{
  if (kind < kFirstPluginDatagramKind)
    return false;
  return mImpl->SendRaw(to, kind, payload, size);
}

void Peer::AttachPlugin(PeerPlugin& plugin)
{
  for (PeerPlugin* each : mImpl->mPlugins)
    if (each->GetKind() == plugin.GetKind())
    {
      LOG_ERROR("A plug-in of kind " + std::to_string(plugin.GetKind()) + " is already attached");
      return;
    }
  mImpl->mPlugins.push_back(&plugin);
}

void Peer::DetachPlugin(PeerPlugin& plugin)
{
  auto& plugins = mImpl->mPlugins;
  plugins.erase(std::remove(plugins.begin(), plugins.end(), &plugin), plugins.end());
}

bool Peer::SendPluginMessage(PeerGuid guid, uint8_t kind, const uint8_t* payload, size_t size)
{
  std::vector<uint8_t> message{kPluginMessageId, kind};
  message.insert(message.end(), payload, payload + size);
  return Send(message.data(), message.size(), eImmediatePriority, eReliableOrdered, 0, guid);
}

void Peer::PostEvent(const SystemAddress& address, PeerGuid guid, PeerMessageId id)
{
  mImpl->PushEvent(address, guid, id);
}

bool Peer::GetConnectionAddress(PeerGuid guid, SystemAddress& address) const
{
  const Impl::Connection* connection = mImpl->Find(guid);
  if (connection == nullptr)
    return false;
  address = connection->mAddress;
  return true;
}
