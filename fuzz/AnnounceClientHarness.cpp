/*
 * Feeds messages of the announce service to one of two readers and reports whether the reader took
 * them. The constructor starts a service and a server network on loopback, connects an announce
 * client between them and keeps that connection. Feed lets the first byte choose the reader and
 * passes it the rest, either through the connection's receive callback or to the plain decoders.
 * The client and the stub user manager live across inputs, so acceptance is judged by comparing
 * their state before and after each message.
 */
#include "fuzz/AnnounceClientHarness.h"

#include "AnnounceService/Core/AccountStore.h"
#include "AnnounceService/Core/AnnounceServer.h"
#include "Server/Announce/Announce.h"
#include "Server/Announce/AnnounceUsers.h"
#include "Shared/Announce/AnnounceProtocol.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/Network.h"

#include <chrono>
#include <thread>

namespace
{
// The one login the stub waits for. The sample verdict carries the same pair, so it matches.
constexpr int32_t kAccount = 41;
constexpr int32_t kSerial = 5;

// The game client's side: the message's type chooses the decoder, as a client's receive would.
bool DecodeAsGameClient(PacketData& message)
{
  // An input too short to hold the type is refused here, before any decoder runs.
  int32_t type = message.GetInt();
  if (message.IsBad())
    return false;
  switch (type)
  {
  case AnnounceProtocol::eServerListEntry:
  {
    AnnounceProtocol::ServerListEntry entry;
    return AnnounceProtocol::ReadServerListEntry(message, entry) == 0;
  }
  case AnnounceProtocol::eLoginAnswer:
  {
    AnnounceProtocol::LoginAnswer answer;
    AnnounceProtocol::AccountValues values;
    return AnnounceProtocol::ReadLoginAnswer(message, answer, values) == 0;
  }
  case AnnounceProtocol::eAnnounceText:
  {
    std::string text;
    return AnnounceProtocol::ReadText(message, text) == 0;
  }
  default:
    return false;
  }
}
} // namespace

// The user manager's part: one login waits for its verdict, and waits again after it.
class AnnounceClientHarness::PendingLogin : public AnnounceUsers
{
public:
  std::vector<std::string> InGameUserNames() const override { return {"Ann"}; }
  // Only a verdict matching both account and serial counts. The wait is not used up, so the same
  // verdict counts again in a later input.
  bool LoginVerdict(int32_t accountId, int32_t serial, bool, const std::string&) override
  {
    bool waiting = accountId == kAccount && serial == kSerial;
    mVerdicts += waiting ? 1 : 0;
    return waiting;
  }
  bool AwaitsVerdict(int32_t accountId, int32_t serial) const override
  {
    return accountId == kAccount && serial == kSerial;
  }
  void VerdictsLost() override {}
  int mVerdicts = 0;
};

// If either network fails to start or the client does not connect in time, mConnection stays null.
// Feed then reports an error for the client reader, while the decoders still work.
AnnounceClientHarness::AnnounceClientHarness(const std::string& folder)
    : mAccounts(std::make_unique<AccountStore>())
    , mService(std::make_unique<AnnounceServer>(*mAccounts))
    , mNetwork(std::make_unique<Network>("fuzz server"))
    , mUsers(std::make_unique<PendingLogin>())
{
  mAccounts->Open(folder + "accounts.db");
  PeerKeyPair keys;
  keys.Generate();
  if (mService->Start(SocketDescriptor{0, "127.0.0.1"}, keys) < 0 || mNetwork->Init(SocketDescriptor{0, "127.0.0.1"}) < 0)
    return;
  AnnounceSettings settings;
  settings.mServiceAddress = "127.0.0.1";
  settings.mServicePort = mService->GetNetwork().GetPeer()->GetBoundPort();
  // The client gets the public half of the same key pair the service was started with.
  settings.mServiceKey = keys.GetPublicKey();
  settings.mName = "Fuzz Hall";
  settings.mPort = mNetwork->GetPeer()->GetBoundPort();
  mClient = std::make_unique<Announce>(*mNetwork, *mUsers, settings, false);
  mClient->Connect();
  // Both ends run on this thread, so each needs its turn before the connection can complete.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!mClient->IsConnected() && std::chrono::steady_clock::now() < end)
  {
    mService->Calc();
    mNetwork->Calc();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The network owns the connection; the harness keeps only a bare pointer to it.
  if (mClient->IsConnected() && !mNetwork->GetConnections().empty())
    mConnection = mNetwork->GetConnections().front().get();
}

AnnounceClientHarness::~AnnounceClientHarness()
{
  // The client was built on the network and the stub users, so it goes before them.
  mClient.reset();
}

std::vector<FuzzInput> AnnounceClientHarness::Samples()
{
  PacketData verdict;
  AnnounceProtocol::WriteLoginVerdict(verdict, {kAccount, kSerial, true, "Ann"});
  PacketData port;
  AnnounceProtocol::WritePortVerdict(port, true);
  AnnounceProtocol::ServerListEntry entry;
  entry.mPort = 4000;
  entry.mAddress = "127.0.0.1";
  entry.mName = "Fuzz Hall";
  entry.mMaxUsers = 16;
  entry.mDescription = "a server";
  entry.mPublicKey.fill(9);
  PacketData listEntry;
  AnnounceProtocol::WriteServerListEntry(listEntry, entry);
  AnnounceProtocol::AccountValues values;
  values.mAccountId = kAccount;
  values.mValues.AddInt("Kills", 3);
  PacketData accepted;
  AnnounceProtocol::WriteLoginAccepted(accepted, values);
  PacketData refused;
  AnnounceProtocol::WriteLoginRefused(refused, AnnounceProtocol::eInvalidPassword);
  PacketData text;
  AnnounceProtocol::WriteText(text, "Welcome");
  return {SelectorInput(eServerAnnounceClient, verdict.mData), SelectorInput(eServerAnnounceClient, port.mData),
          SelectorInput(eGameClientDecoders, listEntry.mData),  SelectorInput(eGameClientDecoders, accepted.mData),
          SelectorInput(eGameClientDecoders, refused.mData),    SelectorInput(eGameClientDecoders, text.mData)};
}

FuzzResult AnnounceClientHarness::Feed(const uint8_t* data, size_t size)
{
  // There is no selector byte to read, so nothing is fed.
  if (size == 0)
    return {};
  PacketData message(data + 1, uint32_t(size - 1));
  // The remainder makes every byte value a valid choice: 7 leaves 1 and picks the decoders.
  if (Reader(data[0] % eReaderCount) == eGameClientDecoders)
    return {DecodeAsGameClient(message), {}};
  if (mConnection == nullptr)
    return {false, "the announce client did not connect to the service"};
  // A message that neither adds a matching verdict nor changes the client's state is reported as
  // not accepted.
  int verdicts = mUsers->mVerdicts;
  Announce::State state = mClient->GetState();
  // Calls the receive callback directly, so the bytes do not travel through the socket.
  mConnection->mReceive(message);
  return {mUsers->mVerdicts != verdicts || mClient->GetState() != state, {}};
}
