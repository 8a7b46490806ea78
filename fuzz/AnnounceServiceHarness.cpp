/*
 * Runs an announce service on loopback and plays one message to it per input. The constructor
 * creates the account that sample and greeting logins use, then starts the service. Feed builds a
 * temporary connection, presents it to the service's listener, brings it to the chosen stage with
 * a valid greeting, and only then delivers the input and counts the replies. The service and its
 * accounts last across inputs, so what one input changes there can affect later ones.
 */
#include "fuzz/AnnounceServiceHarness.h"

#include "AnnounceService/Core/AccountStore.h"
#include "AnnounceService/Core/AnnounceServer.h"
#include "Shared/Announce/AnnounceProtocol.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/NetConnection.h"

namespace
{
constexpr const char* kUser = "Fuzzer";
constexpr const char* kPassword = "correct horse";

FuzzInput Bytes(const PacketData& packet)
{
  return FuzzInput(packet.mData.begin(), packet.mData.end());
}

// The password hash the protocol carries, computed once (it takes a PBKDF2 run).
const std::string& UserHash()
{
  static const std::string hash = AnnounceProtocol::PasswordHash(kUser, kPassword);
  return hash;
}

FuzzInput Registration()
{
  // Generated on first use and then kept, so every registration in a run carries the same key.
  static const PeerPublicKey key = [] {
    PeerKeyPair keys;
    keys.Generate();
    return keys.GetPublicKey();
  }();
  AnnounceProtocol::Register message;
  message.mName = "Fuzz Hall";
  message.mDescription = "a server";
  message.mGuid = 0x1234;
  message.mPort = 9;
  message.mMaxUsers = 16;
  message.mPublicKey = key;
  PacketData packet;
  AnnounceProtocol::WriteRegister(packet, message);
  return Bytes(packet);
}

// The hash is the one made for kUser whatever name is given, which saves deriving another.
FuzzInput Login(bool create, const std::string& name)
{
  PacketData packet;
  AnnounceProtocol::WriteClientLogin(packet, {create, name, UserHash()});
  return Bytes(packet);
}

// Counts what the service sends on a connection.
struct SendCounter
{
  int mSent = 0;
  void OnSend(const PacketData&, int, int) { ++mSent; }
};
} // namespace

AnnounceServiceHarness::AnnounceServiceHarness(const std::string& folder)
    : mAccounts(std::make_unique<AccountStore>())
    , mService(std::make_unique<AnnounceServer>(*mAccounts))
{
  mAccounts->Open(folder + "accounts.db");
  Account account;
  // Stores the same hash that Login sends, so a login as kUser matches this account.
  mAccounts->Create(kUser, UserHash(), account);
  PeerKeyPair keys;
  keys.Generate();
  mService->Start(SocketDescriptor{0, "127.0.0.1"}, keys);
}

// Defined here because the header only declares the owned types, and unique_ptr needs them
// complete to delete them.
AnnounceServiceHarness::~AnnounceServiceHarness() = default;

std::vector<FuzzInput> AnnounceServiceHarness::Samples()
{
  PacketData keepAlive;
  AnnounceProtocol::WriteKeepAlive(keepAlive, {{"Ann", "Bob"}});
  PacketData verify;
  AnnounceProtocol::WriteVerifyLogin(verify, {kUser, 1, 5, "$9$token"});
  PacketData listRequest;
  AnnounceProtocol::WriteType(listRequest, AnnounceProtocol::eServerListRequest);
  PacketData password;
  AnnounceProtocol::WriteChangePassword(password, UserHash());
  PacketData email;
  AnnounceProtocol::WriteRegisterEmail(email, "fuzz@example.org");
  return {SelectorInput(eConnected, Registration()),          SelectorInput(eConnected, Login(false, kUser)),
          SelectorInput(eConnected, Login(true, "Newcomer")),  SelectorInput(eRegisteredServer, keepAlive.mData),
          SelectorInput(eRegisteredServer, verify.mData),      SelectorInput(eLoggedInClient, listRequest.mData),
          SelectorInput(eLoggedInClient, password.mData),      SelectorInput(eLoggedInClient, email.mData)};
}

FuzzResult AnnounceServiceHarness::Feed(const uint8_t* data, size_t size)
{
  Peer* peer = mService->GetNetwork().GetPeer();
  if (size == 0 || peer == nullptr)
    return {};
  // Any byte selects a stage: 5 leaves 2, the logged-in client.
  auto stage = Stage(data[0] % eStageCount);
  ++mConnections;
  SystemAddress address;
  // Spreads the counter over the lower three octets: connection 300 comes from 127.0.1.45. Setting
  // the lowest bit keeps the last octet from being 0.
  address.SetHost("127." + std::to_string(mConnections >> 16 & 0xFF) + "." + std::to_string(mConnections >> 8 & 0xFF) +
                  "." + std::to_string((mConnections & 0xFF) | 1));
  NetConnection connection(PeerGuid(0x5000000 + mConnections), address, peer);
  // Introduces the connection as a new arrival, before anything is received on it.
  mService->GetNetwork().mListener(&connection);
  if (stage != eConnected)
  {
    FuzzInput bytes = stage == eRegisteredServer ? Registration() : Login(false, kUser);
    PacketData greeting(bytes.data(), uint32_t(bytes.size()));
    connection.mReceive(greeting);
  }
  // Hooked in after the greeting, so that answers to the greeting do not count as acceptance of
  // the input.
  SendCounter counter;
  connection.mSendHook = Callback<void(const PacketData&, int, int)>::Bind<&SendCounter::OnSend>(&counter);
  PacketData message(data + 1, uint32_t(size - 1));
  connection.mReceive(message);
  // The connection lives on this stack frame, so the service has to be told it is gone before Feed
  // returns.
  connection.mDisconnect(0);
  return {counter.mSent > 0, {}};
}
