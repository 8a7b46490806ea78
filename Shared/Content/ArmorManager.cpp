/*
 * Keeps armor types in an append-only list where position doubles as index, and finds them by
 * lower-cased editor name or by that index.
 */
#include "Shared/Content/ArmorManager.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/TextHelpers.h"

ArmorManager* gArmors = nullptr;

void ArmorManager::AddArmor(ArmorData* armor)
{
  if (!armor)
    return;
  ArmorData& stored = mArmors.emplace_back(*armor);
  stored.mEditorName = ToLower(armor->mEditorName);
  // Taken after the append, so the first type gets 0.
  stored.mIndex = static_cast<int32_t>(mArmors.size() - 1);
  *armor = ArmorData();
  armor->Release();
}

int32_t ArmorManager::GetArmorID(const std::string& name) const
{
  std::string wanted = ToLower(name);
  for (size_t i = 0; i < mArmors.size(); ++i)
    if (ToLower(mArmors[i].mEditorName) == wanted)
      return static_cast<int32_t>(i);
  LOG_ERROR("Could not find armor type: " + name);
  return -1;
}

const ArmorData* ArmorManager::GetArmor(uint32_t index) const
{
  // The pointer lasts only until the next AddArmor, which may move the list's storage.
  return index < mArmors.size() ? &mArmors[index] : nullptr;
}
