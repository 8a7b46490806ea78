// Message throughput and bulk transfer through the message layer, plain and sealed, against
// the bare transport doing the same sends over loopback in the same run.

#include "Shared/Foundation/PacketData.h"
#include "Platform/Peer/PeerCipher.h"
#include "Shared/Network/Network.h"

#include <enet/enet.h>

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{
// Measures messages sent from a client to a server that both live in this process and on one
// thread. The bare and the layered connection offer the same Send, Poll and running mReceived
// count, so one template drives either of them: it sends a batch, then polls until the whole batch
// has arrived. Each constructor returns only once its connection is up, which keeps the handshake
// out of the timing. A separate benchmark seals and opens messages with no network at all.
constexpr int kBatch = 1000;
constexpr size_t kSmall = 64;
constexpr size_t kLarge = 1 << 20;

// Two bare transport hosts connected over loopback.
struct BareLoop
{
  ENetHost* mServer = nullptr;
  ENetHost* mClient = nullptr;
  ENetPeer* mToServer = nullptr;
  size_t mReceived = 0;

  BareLoop()
  {
    enet_initialize();
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    mServer = enet_host_create(&address, 4, 7, 0, 0);
    mClient = enet_host_create(nullptr, 4, 7, 0, 0);
    ENetAddress bound{};
    // The server was bound to port 0, so the system picked a free port, which has to be read back
    // before the client can connect to it.
    enet_socket_get_address(mServer->socket, &bound);
    address.port = bound.port;
    mToServer = enet_host_connect(mClient, &address, 7, 0);
    // Connecting only starts the handshake. Both hosts must be serviced in turn until the client's
    // peer reports that it is connected.
    while (mToServer->state != ENET_PEER_STATE_CONNECTED)
      Poll();
  }
  ~BareLoop()
  {
    enet_host_destroy(mClient);
    enet_host_destroy(mServer);
  }
  void Poll()
  {
    ENetEvent event;
    // A timeout of 0 returns at once when nothing is waiting. Received packets belong to the
    // caller, so they are destroyed here and on the server side.
    while (enet_host_service(mClient, &event, 0) > 0)
      if (event.type == ENET_EVENT_TYPE_RECEIVE)
        enet_packet_destroy(event.packet);
    while (enet_host_service(mServer, &event, 0) > 0)
      if (event.type == ENET_EVENT_TYPE_RECEIVE)
      {
        ++mReceived;
        enet_packet_destroy(event.packet);
      }
  }
  void Send(const std::vector<uint8_t>& bytes)
  {
    // ENet copies the bytes into the packet, so the same vector can be sent again straight away.
    // The packet is queued here and goes out when the host is next serviced.
    enet_peer_send(mToServer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
  }
};

// Two Networks connected over loopback, secure when keys are given.
struct NetworkLoop
{
  Network mServer;
  Network mClient;
  NetConnection* mToServer = nullptr;
  size_t mReceived = 0;

  explicit NetworkLoop(bool secure)
  {
    PeerKeyPair keys;
    if (secure)
      keys.Generate();
    mServer.Init(SocketDescriptor{0, "127.0.0.1"}, 4, 4, &keys);
    mClient.Init(SocketDescriptor{0, "127.0.0.1"}, 4, 0);
    // The callbacks hold this object's address, so a NetworkLoop must not be moved or copied once
    // it is built. The listener is set before the client connects, so that the accepted connection
    // gets its Count callback.
    mServer.mListener = Callback<void(NetConnection*)>::Bind<&NetworkLoop::Accept>(this);
    mClient.ConnectTo("127.0.0.1", mServer.GetPeer()->GetBoundPort(),
                      Callback<void(NetConnection*)>::Bind<&NetworkLoop::Connected>(this), {},
                      secure ? &keys.GetPublicKey() : nullptr);
    // Connected fills in the pointer from inside Poll, which has to run both ends for the
    // handshake to progress.
    while (mToServer == nullptr)
      Poll();
  }
  void Accept(NetConnection* connection)
  {
    connection->mReceive = Callback<int(PacketData&)>::Bind<&NetworkLoop::Count>(this);
  }
  void Connected(NetConnection* connection) { mToServer = connection; }
  int Count(PacketData&)
  {
    ++mReceived;
    return 0;
  }
  void Poll()
  {
    mClient.Calc();
    mServer.Calc();
  }
  void Send(PacketData& message) { message.Send(mToServer, eReliableOrdered, eHighPriority, 0); }
};

PacketData MakeMessage(size_t size)
{
  std::vector<uint8_t> bytes(size, 0x5A);
  // Needs a size of at least 1.
  bytes[0] = 3;
  return PacketData(bytes.data(), uint32_t(bytes.size()));
}

template <class Loop, class Message>
void Run(benchmark::State& state, Loop& loop, Message& message, size_t size, int count)
{
  for (auto _ : state)
  {
    // The count carries on across iterations, so the target is relative: with 1,000 already
    // received, the next batch of 1,000 waits for 2,000. Reliable delivery is what lets this wait
    // end.
    size_t target = loop.mReceived + size_t(count);
    for (int i = 0; i < count; ++i)
      loop.Send(message);
    while (loop.mReceived < target)
      loop.Poll();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
  // Only payload bytes are counted, not what either layer adds. The product is taken in 64 bits,
  // since many iterations of 1 MB would overflow an int.
  state.SetBytesProcessed(int64_t(state.iterations()) * count * int64_t(size));
}

void BM_BareMessages64(benchmark::State& state)
{
  BareLoop loop;
  std::vector<uint8_t> message(kSmall, 0x5A);
  Run(state, loop, message, kSmall, kBatch);
}

void BM_NetworkMessages64(benchmark::State& state)
{
  NetworkLoop loop(state.range(0) != 0);
  PacketData message = MakeMessage(kSmall);
  Run(state, loop, message, kSmall, kBatch);
}

void BM_BareTransfer1MB(benchmark::State& state)
{
  BareLoop loop;
  std::vector<uint8_t> message(kLarge, 0x5A);
  // With a batch of one, the next transfer starts only after the previous one has arrived whole.
  Run(state, loop, message, kLarge, 1);
}

void BM_NetworkTransfer1MB(benchmark::State& state)
{
  NetworkLoop loop(state.range(0) != 0);
  PacketData message = MakeMessage(kLarge);
  Run(state, loop, message, kLarge, 1);
}

// The sealing cost alone: one message sealed by one side and opened by the other.
void BM_SealOpen64(benchmark::State& state)
{
  uint8_t keyA[32] = {1};
  uint8_t keyB[32] = {2};
  PeerCipher sender;
  PeerCipher receiver;
  sender.Initialize(keyA, keyB);
  // The keys are given in the opposite order, so that what one side seals with is what the other
  // opens with.
  receiver.Initialize(keyB, keyA);
  std::vector<uint8_t> message(kSmall, 0x5A);
  // Seal writes through a bare pointer, so the buffer must already have room for the message plus
  // the cipher's overhead.
  std::vector<uint8_t> sealed(kSmall + PeerCipher::kOverhead);
  std::vector<uint8_t> opened;
  for (auto _ : state)
  {
    sender.Seal(0, message.data(), message.size(), sealed.data());
    benchmark::DoNotOptimize(receiver.Open(0, true, sealed.data(), sealed.size(), opened));
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
} // namespace

BENCHMARK(BM_SealOpen64);
BENCHMARK(BM_BareMessages64)->Unit(benchmark::kMillisecond);
// Runs twice, with secure at 0 and then at 1, so the difference between the two rows is the cost
// of sealing within the message layer.
BENCHMARK(BM_NetworkMessages64)->ArgName("secure")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTransfer1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetworkTransfer1MB)->ArgName("secure")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
