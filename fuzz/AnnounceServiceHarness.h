#pragma once
// Fuzz target: messages to the announce service. The harness runs the service on loopback with
// its own account file; every input arrives on a fresh connection the network does not own (the
// service's answers are dropped by the peer), which byte 0 of the input puts in a stage first:
//   0 just connected: the rest is the greeting;
//   1 registered game server: the rest follows a valid registration;
//   2 logged-in game client: the rest follows a valid login.
// Each connection comes from another loopback address and is gone after its input. An input
// counts as accepted when the service answered it.

#include "fuzz/FuzzHarness.h"

#include <memory>
#include <string>

class AccountStore;
class AnnounceServer;

class AnnounceServiceHarness
{
public:
  enum Stage
  {
    eConnected,
    eRegisteredServer,
    eLoggedInClient,
    eStageCount,
  };

  // folder: writable, ends in "/", for the account file.
  explicit AnnounceServiceHarness(const std::string& folder);
  ~AnnounceServiceHarness();
  AnnounceServiceHarness(const AnnounceServiceHarness&) = delete;
  AnnounceServiceHarness& operator=(const AnnounceServiceHarness&) = delete;

  static std::vector<FuzzInput> Samples();
  FuzzResult Feed(const uint8_t* data, size_t size);

private:
  std::unique_ptr<AccountStore> mAccounts;
  std::unique_ptr<AnnounceServer> mService;
  uint32_t mConnections = 0;
};
