/*
 * Builds a faction's reaction table, whose positions are gNPCs' faction indices, and its food
 * list.
 */
#include "Shared/Content/Faction.h"

#include "Shared/Content/NPCManager.h"
#include "Shared/Foundation/ErrorLog.h"

void Faction::AddReaction(const std::string& name, float fear, float hate, float hunt, float hunger)
{
  if (!gNPCs)
  {
    LOG_ERROR("No NPC manager for the reaction to faction: " + name);
    return;
  }
  uint32_t index = gNPCs->FindOrAddFaction(name);
  if (mReactions.size() < gNPCs->GetFactionCount())
    mReactions.resize(gNPCs->GetFactionCount());
  // The struct's order differs from the parameters': fear 1, hate 2, hunt 3, hunger 4 are stored
  // as {3, 4, 2, 1}.
  mReactions[index] = {hunt, hunger, hate, fear};
}

void Faction::AddFood(const std::string& name, float rangeFactor, float foodThreshold)
{
  mFood.push_back({name, -1, rangeFactor, foodThreshold});
}

const FactionReaction* Faction::GetReaction(uint32_t faction) const
{
  return faction < mReactions.size() ? &mReactions[faction] : nullptr;
}
