#pragma once
// A faction: what its NPCs do about every other faction (hunt, hate, fear) and what they eat.
// Content scripts fill one and hand it to gNPCs; a faction's index is the order in which it
// first became known, either declared or named by another faction's reaction (a placeholder
// that the later declaration fills). Engine thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Shared/Script/ScriptRef.h"

// What an NPC of the faction does about a target of another faction; all zero is nothing.
struct FactionReaction
{
  float mHuntFactor = 0.0f;      // times the NPC's eat range
  float mHungerThreshold = 0.0f; // hunts when its food level is at most this x 100
  float mHateFactor = 0.0f;      // times its hate range
  float mFearFactor = 0.0f;      // times its fear range
};

struct FactionFood
{
  std::string mName;
  int32_t mObjectIndex = -1; // resolved by the server once all mods have loaded
  float mRangeFactor = 0.0f;
  float mFoodThreshold = 0.0f;
};

class Faction : public ScriptRef
{
public:
  // Script method (other faction, fear, hate, hunt, hunger): stores the reaction at the other
  // faction's index in gNPCs, adding a placeholder faction for a name not known yet. The
  // table grows to the faction count with empty entries.
  void AddReaction(const std::string& name, float fear, float hate, float hunt, float hunger);
  // Script method: appends a food entry, its object unresolved.
  void AddFood(const std::string& name, float rangeFactor, float foodThreshold);

  // The reaction to a faction index; null beyond the table, which may be shorter than the
  // faction list (no reaction).
  const FactionReaction* GetReaction(uint32_t faction) const;

  std::string mName; // compared without regard to case
  float mDefaultUserReaction = 1.0f;
  std::vector<FactionReaction> mReactions; // by faction index
  std::vector<FactionFood> mFood;
};
