#pragma once
// Fuzz target: what the announce service sends, as its two readers take it. Byte 0 of an input
// chooses the reader:
//   0 the server's announce client, on a live secure connection to a service on loopback (made
//     once), waiting for the verdict on one login;
//   1 the game client's decoders of the server list, the login answer and the service's text.
// An input counts as accepted when a reader took the message as good.

#include "fuzz/FuzzHarness.h"

#include <memory>
#include <string>

class AccountStore;
class Announce;
class AnnounceServer;
class Network;
class NetConnection;

class AnnounceClientHarness
{
public:
  enum Reader
  {
    eServerAnnounceClient,
    eGameClientDecoders,
    eReaderCount,
  };

  // folder: writable, ends in "/", for the service's account file.
  explicit AnnounceClientHarness(const std::string& folder);
  ~AnnounceClientHarness();
  AnnounceClientHarness(const AnnounceClientHarness&) = delete;
  AnnounceClientHarness& operator=(const AnnounceClientHarness&) = delete;

  static std::vector<FuzzInput> Samples();
  FuzzResult Feed(const uint8_t* data, size_t size);

private:
  class PendingLogin;

  std::unique_ptr<AccountStore> mAccounts;
  std::unique_ptr<AnnounceServer> mService;
  std::unique_ptr<Network> mNetwork;
  std::unique_ptr<PendingLogin> mUsers;
  std::unique_ptr<Announce> mClient;
  // The client's connection to the service; null when it could not be made.
  NetConnection* mConnection = nullptr;
};
