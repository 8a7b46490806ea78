/*
 * Drives a real Peer over loopback against a BareHost, a raw ENet host whose messages come from
 * the input, or against a plain UDP socket. Feed takes the side from the first byte and passes the
 * rest on. The listening Peer is shared by all inputs, while the bare hosts and the connecting
 * Peer are made anew for each. Nothing here sleeps: the loops poll both ends in turn for a bounded
 * number of rounds.
 */
#include "fuzz/PeerHandshakeHarness.h"

#include "Platform/Peer/Peer.h"

#include <enet/enet.h>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// What the peer expects of the transport: the connect request's data and its channel count, the
// channel of the handshake, and the handshake's first messages.
constexpr uint32_t kProtocolMagic = 0x56535452;
constexpr size_t kChannels = 7;
constexpr uint8_t kControlChannel = 6;
constexpr uint8_t kHello = 1;
constexpr uint8_t kWelcome = 2;
// Bounds the rounds of polling, so a silent or refused side ends the wait instead of hanging the
// run.
constexpr int kRounds = 12;

void PutWord(FuzzInput& out, uint64_t value, int bytes)
{
  // Low byte first: 12345 in four bytes becomes 0x39, 0x30, 0, 0.
  for (int i = 0; i < bytes; ++i)
    out.push_back(uint8_t(value >> (8 * i)));
}

// Appends one record.
void AddRecord(FuzzInput& input, uint8_t channel, const FuzzInput& bytes)
{
  input.push_back(channel);
  // One byte holds the length, so a record carries at most 255 bytes; the secure hello takes 46.
  input.push_back(uint8_t(bytes.size()));
  input.insert(input.end(), bytes.begin(), bytes.end());
}

FuzzInput Hello(bool secure)
{
  FuzzInput hello{kHello};
  PutWord(hello, 1, 4);
  PutWord(hello, 0x1122334455667788ull, 8);
  hello.push_back(secure ? 1 : 0);
  for (int i = 0; secure && i < 32; ++i)
    hello.push_back(uint8_t(9 + i));
  return hello;
}

// One bare transport host; connects out (client) or listens (server).
class BareHost
{
public:
  explicit BareHost(bool listen)
  {
    // Port 0, left by the zeroed address, lets the system pick a free port for a listener, which
    // Port() then reports.
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    mHost = enet_host_create(listen ? &address : nullptr, 1, kChannels, 0, 0);
  }
  // Leaves at once, without waiting for an answer; the disconnect must come first because
  // destroying the host frees its peers.
  ~BareHost()
  {
    if (mRemote != nullptr)
      enet_peer_disconnect_now(mRemote, 0);
    if (mHost != nullptr)
      enet_host_destroy(mHost);
  }
  BareHost(const BareHost&) = delete;
  BareHost& operator=(const BareHost&) = delete;

  bool IsOpen() const { return mHost != nullptr; }
  uint16_t Port() const { return mHost->address.port; }
  void Connect(uint16_t port)
  {
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = port;
    mRemote = enet_host_connect(mHost, &address, kChannels, kProtocolMagic);
  }
  // One service call; remembers the connection and whether a handshake message came.
  void Poll()
  {
    ENetEvent event;
    while (enet_host_service(mHost, &event, 0) > 0)
    {
      if (event.type == ENET_EVENT_TYPE_CONNECT)
        mRemote = event.peer;
      else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
        mRemote = nullptr;
      else if (event.type == ENET_EVENT_TYPE_RECEIVE)
      {
        mHeardHello = mHeardHello || (event.channelID == kControlChannel && event.packet->dataLength > 0 &&
                                      event.packet->data[0] == kHello);
        enet_packet_destroy(event.packet);
      }
    }
  }
  // Sends the records (channels past the transport's are sent on the last one).
  void SendRecords(const uint8_t* records, size_t size)
  {
    for (size_t at = 0; mRemote != nullptr && at + 2 <= size;)
    {
      // The modulo keeps the channel in range: 7 goes to 0 and 9 to 2.
      uint8_t channel = uint8_t(records[at] % kChannels);
      // A length past the end is cut to what is left: in a 5-byte input, a record claiming 200
      // bytes sends 3. An empty record still moves on by 2, so the loop ends.
      size_t length = std::min<size_t>(records[at + 1], size - at - 2);
      ENetPacket* packet = enet_packet_create(records + at + 2, length, ENET_PACKET_FLAG_RELIABLE);
      // ENet takes the packet over only when the send succeeds, so a failed one is freed here.
      if (packet != nullptr && enet_peer_send(mRemote, channel, packet) < 0)
        enet_packet_destroy(packet);
      at += 2 + length;
    }
    enet_host_flush(mHost);
  }
  bool IsConnected() const { return mRemote != nullptr; }
  bool HeardHello() const { return mHeardHello; }

private:
  ENetHost* mHost = nullptr;
  ENetPeer* mRemote = nullptr;
  bool mHeardHello = false;
};
} // namespace

PeerHandshakeHarness::PeerHandshakeHarness()
    : mListener(std::make_unique<Peer>())
{
  mKeys.Generate();
  mListener->InitializeSecurity(mKeys);
  if (mListener->Startup(8, SocketDescriptor{0, "127.0.0.1"}) != Peer::eStarted)
    mListener.reset();
  else
    mListener->SetMaximumIncomingConnections(8);
}

// Defined here because the header only declares Peer, and unique_ptr needs the whole type to
// delete it.
PeerHandshakeHarness::~PeerHandshakeHarness() = default;

std::vector<FuzzInput> PeerHandshakeHarness::Samples()
{
  FuzzInput plain{eToListeningPeer};
  AddRecord(plain, kControlChannel, Hello(false));
  AddRecord(plain, 0, {134, 1, 2, 3});
  FuzzInput secure{eToListeningPeer};
  AddRecord(secure, kControlChannel, Hello(true));
  AddRecord(secure, 3, {134, 9});
  FuzzInput welcome{eToConnectingPeer, 0};
  FuzzInput welcomeBytes{kWelcome, 0};
  PutWord(welcomeBytes, 0x0102030405060708ull, 8);
  AddRecord(welcome, kControlChannel, welcomeBytes);
  AddRecord(welcome, 1, {140, 7, 7});
  FuzzInput refusal{eToConnectingPeer, 1};
  AddRecord(refusal, kControlChannel, {3, 4});
  FuzzInput ping{eRawDatagram, 0xFF, 0xFF, 'V', 'o', 0x0F, 's', 't', 'r', 1};
  PutWord(ping, 12345, 4);
  PutWord(ping, 99, 8);
  return {plain, secure, welcome, refusal, ping};
}

FuzzResult PeerHandshakeHarness::Feed(const uint8_t* data, size_t size)
{
  if (size == 0 || !mListener)
    return {};
  // The remainder maps every byte to a side: 3 goes to the listening peer, 5 to the raw datagram.
  switch (Side(data[0] % eSideCount))
  {
  case eToListeningPeer:
    return ToListeningPeer(data + 1, size - 1);
  case eToConnectingPeer:
    return size < 2 ? FuzzResult{} : ToConnectingPeer(data[1] % 2 != 0, data + 2, size - 2);
  default:
    return RawDatagram(data + 1, size - 1);
  }
}

bool PeerHandshakeHarness::PollListener(int rounds, uint8_t id)
{
  bool heard = false;
  PeerPacket packet;
  for (int round = 0; round < rounds; ++round)
    while (mListener->Receive(packet))
      heard = heard || (!packet.mData.empty() && packet.mData[0] == id);
  return heard;
}

FuzzResult PeerHandshakeHarness::ToListeningPeer(const uint8_t* records, size_t size)
{
  FuzzResult result;
  {
    // The block destroys the client, which disconnects it, before the connections are counted
    // below.
    BareHost client(false);
    if (!client.IsOpen())
      return {false, "no transport host"};
    client.Connect(mListener->GetBoundPort());
    for (int round = 0; round < kRounds && !client.IsConnected(); ++round)
    {
      client.Poll();
      PollListener(1, 0);
    }
    client.SendRecords(records, size);
    for (int round = 0; round < kRounds; ++round)
    {
      // PollListener stands first so that the || cannot skip it once the input is accepted.
      result.mAccepted = PollListener(1, eNewIncomingConnection) || result.mAccepted;
      client.Poll();
    }
  }
  // Lets the listener take in the client's leaving before its connections are counted.
  PollListener(kRounds, 0);
  if (mListener->GetConnectionCount() != 0)
    result.mFault = "the listening peer kept a connection whose client left";
  return result;
}

FuzzResult PeerHandshakeHarness::ToConnectingPeer(bool secure, const uint8_t* records, size_t size)
{
  BareHost server(true);
  Peer client;
  // The order matters: Port() needs an open host, and Connect comes after Startup.
  if (!server.IsOpen() || client.Startup(1, SocketDescriptor{0, "127.0.0.1"}) != Peer::eStarted ||
      client.Connect("127.0.0.1", server.Port(), secure ? &mKeys.GetPublicKey() : nullptr) !=
        Peer::eConnectionAttemptStarted)
    return {false, "the connecting peer could not start"};
  bool accepted = false;
  auto pollClient = [&client, &accepted] {
    PeerPacket packet;
    while (client.Receive(packet))
      accepted = accepted || (!packet.mData.empty() && packet.mData[0] == eConnectionRequestAccepted);
  };
  // The records answer the hello, and the server has a remote to send to only after the connect
  // event, so both ends are polled until the hello arrives or the rounds run out.
  for (int round = 0; round < kRounds && !server.HeardHello(); ++round)
  {
    pollClient();
    server.Poll();
  }
  server.SendRecords(records, size);
  for (int round = 0; round < kRounds; ++round)
  {
    pollClient();
    server.Poll();
  }
  return {accepted, {}};
}

FuzzResult PeerHandshakeHarness::RawDatagram(const uint8_t* datagram, size_t size)
{
  // Non-blocking, so recv returns at once when the peer stayed silent.
  int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (socket < 0)
    return {false, "no socket"};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  // The same address serves twice: with port 0 to bind, then with the listener's port as the
  // destination.
  address.sin_port = htons(mListener->GetBoundPort());
  ::sendto(socket, datagram, size, 0, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  PollListener(kRounds, 0);
  uint8_t answer[1500];
  bool answered = ::recv(socket, answer, sizeof(answer), 0) > 0;
  ::close(socket);
  return {answered, {}};
}
