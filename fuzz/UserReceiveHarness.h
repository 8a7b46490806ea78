#pragma once
// Fuzz target: client messages into User::Receive of a live user. The harness runs a user
// manager listening on loopback; every message goes to a fresh user on a connection the network
// does not own (what the user sends is dropped by the peer, its kick finds no connection to
// close), moved into the stage the first byte of the input chooses:
//   0 not logged in at a multiplayer server, 1 not logged in at a single-player server,
//   2 to 6 logged in in state 0 to 4 (state 4 with its player).
// No user may be left in any list after its input; an input counts as accepted when its user
// was not kicked for it.

#include "fuzz/FuzzHarness.h"
#include "Platform/Peer/PeerTypes.h"
#include "Shared/Foundation/SettingsFile.h"

#include <memory>
#include <string>

class User;
class UserManager;

class UserReceiveHarness
{
public:
  static constexpr int kStages = 7;
  static constexpr int32_t kAccount = 77;

  // folder: writable, ends in "/", for the settings.
  explicit UserReceiveHarness(const std::string& folder);
  ~UserReceiveHarness();
  UserReceiveHarness(const UserReceiveHarness&) = delete;
  UserReceiveHarness& operator=(const UserReceiveHarness&) = delete;

  // Every client message sample in every stage.
  static std::vector<FuzzInput> Samples();
  FuzzResult Feed(const uint8_t* data, size_t size);

private:
  void Enter(User& user, int32_t state);
  bool IsLive(const User* user) const;
  // No user is left in any list.
  bool IsEmpty() const;

  SettingsFile mSettings;
  std::unique_ptr<UserManager> mUsers;
  SystemAddress mAddress;
  PeerGuid mGuid = 1000;
};
