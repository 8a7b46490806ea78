/*
 * Keeps one UserManager running for the harness's lifetime and sends each input to a new user:
 * Incoming creates it, Enter moves it to the chosen stage, Receive takes the message, and Kick
 * removes it if it is still there. The manager is also published through gUsers and the game rules
 * are shared, so harnesses must not overlap in one process.
 */
#include "fuzz/UserReceiveHarness.h"

#include "Server/Players/Player.h"
#include "Server/Users/UserManager.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/NetConnection.h"
#include "fuzz/ClientMessageHarness.h"

#include <algorithm>
#include <fstream>

UserReceiveHarness::UserReceiveHarness(const std::string& folder)
{
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // loaded. Port 0 lets the system pick a free port.
  std::ofstream(folder + "Server.cfg") << "Port=0\nServer Binding Address=127.0.0.1\nMax Users=8\n"
                                          "User Map Bandwidth=1000\nServer Admins=fuzz\n";
  mSettings.LoadSettings(folder + "Server.cfg");
  mUsers = std::make_unique<UserManager>(mSettings, folder + "private/", false);
  gUsers = mUsers.get();
  mUsers->Init();
  // Enter looks this player up by account ID for the in-game stage, so it must exist before the
  // first input.
  mUsers->AddPlayer(std::make_unique<Player>(kAccount, 0));
  mAddress.SetHost("127.0.0.1");
}

UserReceiveHarness::~UserReceiveHarness()
{
  // gUsers still points at the manager while it is being destroyed and is cleared only afterwards.
  mUsers.reset();
  gUsers = nullptr;
  GameRules::Instance().mSinglePlayer = false;
}

std::vector<FuzzInput> UserReceiveHarness::Samples()
{
  std::vector<FuzzInput> samples;
  for (const FuzzInput& message : ClientMessageHarness::Samples())
    for (int stage = 0; stage < kStages; ++stage)
      samples.push_back(SelectorInput(uint8_t(stage), message));
  return samples;
}

FuzzResult UserReceiveHarness::Feed(const uint8_t* data, size_t size)
{
  if (size == 0 || mUsers->GetNetwork().GetPeer() == nullptr)
    return {};
  // Byte 9 gives stage 9 % 7 = 2, which is logged in with state 0.
  int stage = data[0] % kStages;
  GameRules::Instance().mSinglePlayer = stage == 1;
  NetConnection connection(++mGuid, mAddress, mUsers->GetNetwork().GetPeer());
  mUsers->Incoming(&connection);
  // The new user is taken from the back of the connected list; the pointer is borrowed, as the
  // manager owns the user.
  User* user = mUsers->GetConnectedUsers().back().get();
  if (stage >= 2)
    Enter(*user, stage - 2);
  PacketData message(data + 1, static_cast<uint32_t>(size - 1));
  if (message.Size() > 0)
    user->Receive(message);
  // Receive may already have destroyed the user, so the pointer is only compared with the lists'
  // entries until it is found there.
  bool kept = IsLive(user);
  if (kept)
    user->Kick();
  if (!IsEmpty())
    return {kept, "a user was left behind in stage " + std::to_string(stage)};
  return {kept, {}};
}

void UserReceiveHarness::Enter(User& user, int32_t state)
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
  // Set last, so that the chosen state replaces whatever the calls above left.
  user.mState = state;
}

bool UserReceiveHarness::IsLive(const User* user) const
{
  for (const auto* list : {&mUsers->GetConnectedUsers(), &mUsers->GetLoadingUsers(), &mUsers->GetInGameUsers()})
    if (std::any_of(list->begin(), list->end(), [user](const std::unique_ptr<User>& each) { return each.get() == user; }))
      return true;
  return false;
}

bool UserReceiveHarness::IsEmpty() const
{
  return mUsers->GetConnectedUsers().empty() && mUsers->GetLoadingUsers().empty() && mUsers->GetInGameUsers().empty();
}
