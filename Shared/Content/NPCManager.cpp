/*
 * Stores script-filled records by value in growing vectors and answers lookups by index or by
 * case-insensitive name. Each Add function copies a non-null record, resets the caller's object
 * and gives up its reference. An index stays valid once handed out because nothing is removed
 * before destruction, whereas a returned pointer lasts only until its vector grows.
 */
#include "Shared/Content/NPCManager.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/TextHelpers.h"

NPCManager* gNPCs = nullptr;

namespace
{
template <class Records>
auto At(const Records& records, uint32_t index) -> decltype(&records[0])
{
  return index < records.size() ? &records[index] : nullptr;
}
} // namespace

NPCManager::~NPCManager()
{
  mFactions.clear();
  mNPCTypes.clear();
  mAvatars.clear();
}

void NPCManager::AddNPC(NPCData* type)
{
  if (!type)
    return;
  NPCData& stored = mNPCTypes.emplace_back(*type);
  stored.mEditorName = ToLower(stored.mEditorName);
  *type = NPCData();
  // Last, because this may drop the final reference and destroy the record that was just reset.
  type->Release();
}

void NPCManager::AddAvatar(AvatarData* avatar)
{
  if (!avatar)
    return;
  mAvatars.push_back(*avatar);
  *avatar = AvatarData();
  avatar->Release();
}

void NPCManager::AddFaction(Faction* faction)
{
  if (!faction)
    return;
  // Replacing in place keeps indices already handed out, such as those of placeholders, pointing
  // at this faction.
  int32_t index = FindFaction(faction->mName);
  if (index < 0)
    mFactions.push_back(*faction);
  else
    mFactions[index] = *faction;
  *faction = Faction();
  faction->Release();
}

uint32_t NPCManager::GetNPCTypeID(const std::string& name) const
{
  std::string wanted = ToLower(name);
  for (size_t i = 0; i < mNPCTypes.size(); ++i)
    if (mNPCTypes[i].mEditorName == wanted)
      return static_cast<uint32_t>(i);
  LOG_ERROR("Could not find NPC with name: " + name);
  return 0xFFFFFFFFu;
}

int32_t NPCManager::FindFaction(const std::string& name) const
{
  std::string wanted = ToLower(name);
  // Stored faction names keep the case they were declared with, so both sides are lowered;
  // "Wolves" matches "wolves".
  for (size_t i = 0; i < mFactions.size(); ++i)
    if (ToLower(mFactions[i].mName) == wanted)
      return static_cast<int32_t>(i);
  return -1;
}

uint32_t NPCManager::FindOrAddFaction(const std::string& name)
{
  int32_t index = FindFaction(name);
  if (index >= 0)
    return static_cast<uint32_t>(index);
  mFactions.emplace_back().mName = ToLower(name);
  return static_cast<uint32_t>(mFactions.size() - 1);
}

const NPCData* NPCManager::GetNPCType(uint32_t index) const
{
  return At(mNPCTypes, index);
}

NPCData* NPCManager::GetNPCType(uint32_t index)
{
  return index < mNPCTypes.size() ? &mNPCTypes[index] : nullptr;
}

Faction* NPCManager::GetFaction(uint32_t index)
{
  return index < mFactions.size() ? &mFactions[index] : nullptr;
}

const AvatarData* NPCManager::GetAvatar(uint32_t index) const
{
  return At(mAvatars, index);
}

const Faction* NPCManager::GetFaction(uint32_t index) const
{
  return At(mFactions, index);
}
