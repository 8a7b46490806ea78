#pragma once
// The entries of a player's script callback lists and quest sounds. Each entry keeps one
// reference to its script function (copies share it), so a list that copies an entry into its
// pending vectors keeps the function alive. Entries compare equal when every field does; the
// lists remove by that equality. The quest is the player's own (quests live as long as their
// player), or null.

#include "Shared/Script/ScriptFunctionHandle.h"

#include <cstdint>
#include <string>

class ServerQuest;

// What the client reports on the player's behalf besides input actions.
enum ClientCallbackSource : int32_t
{
  eGUIClose = 0,
  eCraftingTabOpen = 1,
};

// Where items a callback hears about came from; 3 and 4 mark kill and crafting entries.
enum CallbackSource : int32_t
{
  eHarvestSource = 0,
  eButcherSource = 1,
  eDroppedSource = 2,
  eKillSource = 3,
  eCraftingSource = 4,
  eEatenSource = 5,
  eSkinnedSource = 6,
};

inline bool SameFunction(const ScriptFunctionHandle& a, const ScriptFunctionHandle& b)
{
  return a.Get() == b.Get();
}

struct ActionCallback
{
  std::string mAction; // lower-cased
  ScriptFunctionHandle mFunction;
  uint32_t mValue = 0;
  ServerQuest* mQuest = nullptr;
  bool operator==(const ActionCallback& o) const
  {
    return mAction == o.mAction && SameFunction(mFunction, o.mFunction) && mValue == o.mValue && mQuest == o.mQuest;
  }
};

// Client-event, item, crafting and kill callbacks: a source and the rest alike.
struct SourceCallback
{
  int32_t mSource = 0;
  ScriptFunctionHandle mFunction;
  uint32_t mValue = 0;
  ServerQuest* mQuest = nullptr;
  bool operator==(const SourceCallback& o) const
  {
    return mSource == o.mSource && SameFunction(mFunction, o.mFunction) && mValue == o.mValue && mQuest == o.mQuest;
  }
};

struct PeriodicCallback
{
  float mPeriod = 0.0f; // kept for the save; every entry runs on the player's common period
  ServerQuest* mQuest = nullptr;
  ScriptFunctionHandle mFunction;
  bool operator==(const PeriodicCallback& o) const
  {
    return mPeriod == o.mPeriod && mQuest == o.mQuest && SameFunction(mFunction, o.mFunction);
  }
};

// A quest sound sent to the client and not yet confirmed as played.
struct PendingSound
{
  std::string mName;
  int32_t mQuestId = 0;
  int32_t mVerifyId = 0;
  uint32_t mValue = 0;
  ScriptFunctionHandle mFunction; // "UserQuestFunctionCallback", or empty
  bool operator==(const PendingSound& o) const
  {
    return mName == o.mName && mQuestId == o.mQuestId && mVerifyId == o.mVerifyId && mValue == o.mValue &&
           SameFunction(mFunction, o.mFunction);
  }
};

struct HeardSound
{
  std::string mName;
  int32_t mQuestId = 0;
};
