#pragma once
// The dispatch table of the messages a logged-in client sends: per (id, sub-type) the login
// states that may send it and the User member that handles it. User::Receive finds the entry,
// refuses the message when the user's state is not among the entry's states, has the message
// catalogue (Shared/Protocol) check every field, then calls the handler with the reader just
// past the id and sub-type bytes.
//
// To add a handler: write the User member and put its entry in the table in UserHandlers.cpp.
// An entry without a handler (null) names a message this server does not handle yet. An entry
// with kAnySubType takes every sub-type of its group that has no entry of its own; such a group
// handler reads and checks its fields itself.
//
// The login message (id 0) is not in the table: it is the only message before login and is
// refused after it. Engine thread only.

#include <cstdint>
#include <span>

class PacketData;
class User;

// Sub-type of a group entry.
constexpr int16_t kAnySubType = -2;

// Login states (User::State) as bits.
enum UserStateMask : uint8_t
{
  kConnectedState = 1 << 0,
  kGameStartSentState = 1 << 1,
  kLoadedState = 1 << 2,
  kChoosingAvatarState = 1 << 3,
  kInGameState = 1 << 4,
  kLoggedInStates = 0x1F,
};

struct UserHandler
{
  uint8_t mId;
  int16_t mSubType; // kNoSubType (Shared/Protocol) for groups without one, or kAnySubType
  uint8_t mStates;  // UserStateMask bits
  void (User::*mHandle)(PacketData& message);
  // Moves items or money: limited by the user's economy allowance.
  bool mEconomy = false;
};

std::span<const UserHandler> UserHandlers();

// The entry of (id, sub-type), else the group entry of the id, else null.
const UserHandler* FindUserHandler(uint8_t id, int16_t subType);
