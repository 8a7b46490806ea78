/*
 * Handles joining and leaving a party, keeping the member list and each player's back link in step
 * and telling those concerned. Announcements go out before the list changes in both directions. A
 * player without a user is added or removed silently.
 */
#include "Server/Users/Party.h"

#include "Server/Movement/ChatText.h"
#include "Server/Players/Player.h"
#include "Server/Users/User.h"

#include <algorithm>

namespace
{
// The player's user when it is logged in; party texts go to nobody else.
User* LoggedInUser(const Player& player)
{
  return player.mUser != nullptr && player.mUser->mLoggedIn ? player.mUser : nullptr;
}
} // namespace

// Expects a player who is in no party: neither an old link nor a duplicate entry is checked for.
void Party::AddMember(Player& player)
{
  player.mParty = this;
  if (User* user = player.mUser)
  {
    user->SendMessage("You have joined party: " + mName);
    // The newcomer isn't in the list yet, so it doesn't get the text about itself.
    for (Player* member : mMembers)
      if (User* other = LoggedInUser(*member))
        other->SendMessage(user->mName + " has joined your party!");
    user->SendPartyJoined();
  }
  mMembers.push_back(&player);
}

void Party::RemoveMember(Player& player)
{
  if (User* user = player.mUser)
  {
    user->SendPartyLeft();
    user->SendMessage("You have left party: " + mName);
    // The leaver is still listed here and has to be skipped by hand.
    for (Player* member : mMembers)
      if (User* other = LoggedInUser(*member); other != nullptr && member != &player)
        other->SendMessage(user->mName + " has left your party!");
  }
  // Erases every entry of the player and keeps the order of the rest. A party left empty is not
  // deleted here; IsEmpty tells the caller.
  mMembers.erase(std::remove(mMembers.begin(), mMembers.end(), &player), mMembers.end());
  player.mParty = nullptr;
}

std::string Party::CleanName(const std::string& name)
{
  std::string clean = ChatText::Clean(name);
  // Cut after cleaning, so removed characters don't use up the limit: 40 bytes that clean down to
  // 30 are kept whole.
  if (clean.size() > kMaxNameBytes)
    clean.resize(kMaxNameBytes);
  return clean;
}
