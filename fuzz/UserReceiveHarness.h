#pragma once
// Client messages into User::Receive of a live user, for the fuzz target and its bounded test.
// The harness runs a user manager listening on loopback; every message goes to a fresh user on a
// connection the network does not own (what the user sends is dropped by the peer, its kick finds
// no connection to close), moved into the stage the first byte of the input chooses:
//   0 not logged in at a multiplayer server, 1 not logged in at a single-player server,
//   2 to 6 logged in in state 0 to 4 (state 4 with its player).
// Header only, so the clang fuzz build and the gcc test build compile it each with their flags.

#include "Server/Players/Player.h"
#include "Server/Users/UserManager.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Network/NetConnection.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

class UserReceiveHarness
{
public:
  static constexpr int kStages = 7;
  static constexpr int32_t kAccount = 77;

  // folder: a writable folder for the settings (ends in "/").
  explicit UserReceiveHarness(const std::string& folder)
  {
    std::ofstream(folder + "Server.cfg") << "Port=0\nServer Binding Address=127.0.0.1\nMax Users=8\n"
                                            "User Map Bandwidth=1000\nServer Admins=fuzz\n";
    mSettings.LoadSettings(folder + "Server.cfg");
    mUsers = std::make_unique<UserManager>(mSettings, folder + "private/", false);
    gUsers = mUsers.get();
    mUsers->Init();
    mUsers->AddPlayer(std::make_unique<Player>(kAccount, 0));
    mAddress.SetHost("127.0.0.1");
  }
  ~UserReceiveHarness()
  {
    mUsers.reset();
    gUsers = nullptr;
    GameRules::Instance().mSinglePlayer = false;
  }

  // One input: byte 0 the stage, the rest one message.
  void Feed(const uint8_t* data, size_t size)
  {
    if (size == 0 || mUsers->GetNetwork().GetPeer() == nullptr)
      return;
    int stage = data[0] % kStages;
    GameRules::Instance().mSinglePlayer = stage == 1;
    NetConnection connection(++mGuid, mAddress, mUsers->GetNetwork().GetPeer());
    mUsers->Incoming(&connection);
    User* user = mUsers->GetConnectedUsers().back().get();
    if (stage >= 2)
      Enter(*user, stage - 2);
    PacketData message(data + 1, static_cast<uint32_t>(size - 1));
    if (message.Size() > 0)
      user->Receive(message);
    if (IsLive(user))
      user->Kick();
  }

  // No user is left in any list: every input's user is gone after it.
  bool IsEmpty() const
  {
    return mUsers->GetConnectedUsers().empty() && mUsers->GetLoadingUsers().empty() && mUsers->GetInGameUsers().empty();
  }

private:
  void Enter(User& user, int32_t state)
  {
    user.mName = "fuzz";
    user.mAccountId = kAccount;
    user.mLoggedIn = true;
    mUsers->LoginAccepted(&user);
    if (state == User::eInGame)
    {
      mUsers->GameStarted(&user);
      user.AttachPlayer(*mUsers->FindPlayerById(kAccount));
    }
    user.mState = state;
  }
  bool IsLive(const User* user) const
  {
    for (const auto* list : {&mUsers->GetConnectedUsers(), &mUsers->GetLoadingUsers(), &mUsers->GetInGameUsers()})
      if (std::any_of(list->begin(), list->end(), [user](const std::unique_ptr<User>& each) { return each.get() == user; }))
        return true;
    return false;
  }

  SettingsFile mSettings;
  std::unique_ptr<UserManager> mUsers;
  SystemAddress mAddress;
  PeerGuid mGuid = 1000;
};
