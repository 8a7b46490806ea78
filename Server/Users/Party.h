#pragma once
// A named group of players. The user manager keeps every party (UserManager::mParties) and the
// world save keeps them with the users; a member points back to its party (Player::mParty). A
// player is in at most one party. Joining and leaving tell the player's user and the other
// members' users (only users that are logged in hear anything).
//
// Engine thread only.

#include <cstdint>
#include <string>
#include <vector>

class Player;

class Party
{
public:
  // The longest name a client may give a party; longer names are cut.
  static constexpr size_t kMaxNameBytes = 32;
  // The name of a party made by accepting an invitation from a player without one.
  static constexpr const char* kDefaultName = "The Noobs";

  Party(int32_t id, std::string name) : mId(id), mName(std::move(name)) {}

  // Links the player; its user hears "You have joined party: " + name, every member's user
  // hears the newcomer's name + " has joined your party!", the newcomer's id goes to everyone
  // (User::SendPartyJoined); then the player joins the member list.
  void AddMember(Player& player);
  // The player's user hears that it left (User::SendPartyLeft, "You have left party: " + name),
  // the other members' users its name + " has left your party!"; the player leaves the list
  // (order kept) and loses its link.
  void RemoveMember(Player& player);
  bool IsEmpty() const { return mMembers.empty(); }
  // A client's name for a party: colour codes and control characters out, at most
  // kMaxNameBytes bytes.
  static std::string CleanName(const std::string& name);

  const int32_t mId;
  std::string mName;
  std::vector<Player*> mMembers;
};
