/*
 * Keeps the item ids in a save usable when the order of the content changes, by storing names next
 * to the ids and matching them again on load. Write stores the current names with their codes and
 * indexes. Read loads such a table and has BuildTranslationTable look up the saved names in the
 * running content. TranslateID, TranslateRecipe and GetSavedName answer from the tables built
 * there, so Read must have succeeded before they are of use.
 */
#include "Server/Save/ObjectIDSystem.h"

#include "Server/Save/ItemNameSource.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/TextHelpers.h"

#include <unordered_map>

namespace
{
// Far beyond any content set; keeps a damaged count from reserving memory for nothing.
constexpr uint32_t kMaxRecords = 1u << 22;
// A name record takes at least its NUL and two int32 values.
constexpr uint32_t kSmallestRecord = 9;
constexpr uint32_t kLowHalf = 0xFFFFu;

// Lower-cased name -> first index with it.
std::unordered_map<std::string, int32_t> FirstIndexByName(const std::vector<std::string>& names)
{
  std::unordered_map<std::string, int32_t> index;
  // emplace keeps an existing entry, so of two names that differ only in case the lower index
  // wins.
  for (size_t i = 0; i < names.size(); ++i)
    index.emplace(ToLower(names[i]), int32_t(i));
  return index;
}
} // namespace

void ObjectIDSystem::Write(PacketData& packet, const ItemNameSource& content)
{
  std::vector<std::pair<int32_t, std::vector<std::string>>> categories;
  uint32_t count = 0;
  for (int32_t code : kWrittenOrder)
  {
    // The total precedes the records in the packet, so the names are collected before anything is
    // written.
    categories.emplace_back(code, content.GetNames(code));
    count += uint32_t(categories.back().second.size());
  }
  packet.AddUInt(count);
  for (const auto& [code, names] : categories)
    for (size_t i = 0; i < names.size(); ++i)
    {
      packet.AddString(names[i]);
      packet.AddInt(code);
      packet.AddInt(int32_t(i));
    }
  std::vector<std::string> recipes = content.GetRecipeNames();
  packet.AddUInt(uint32_t(recipes.size()));
  for (const std::string& recipe : recipes)
    packet.AddString(recipe);
}

int ObjectIDSystem::Read(PacketData& packet, const ItemNameSource& content)
{
  *this = ObjectIDSystem();
  uint32_t count = packet.GetCount(kSmallestRecord, kMaxRecords);
  for (uint32_t i = 0; i < count && !packet.IsBad(); ++i)
  {
    NamedObjectID record;
    record.mName = packet.GetString();
    record.mID.mType = static_cast<ObjectType>(packet.GetInt());
    record.mID.mID = uint32_t(packet.GetInt());
    mSavedNames.push_back(std::move(record));
  }
  uint32_t recipes = packet.GetCount(1, kMaxRecords);
  for (uint32_t i = 0; i < recipes && !packet.IsBad(); ++i)
    mSavedRecipeNames.push_back(packet.GetString());
  if (packet.IsBad())
  {
    LOG_ERROR("The item name table of the save is damaged");
    *this = ObjectIDSystem();
    return -1;
  }
  BuildTranslationTable(content);
  return 0;
}

void ObjectIDSystem::BuildTranslationTable(const ItemNameSource& content)
{
  std::unordered_map<int32_t, std::unordered_map<std::string, int32_t>> current;
  for (int32_t code : kWrittenOrder)
    current[code] = FirstIndexByName(content.GetNames(code));

  mTranslations.assign(mSavedNames.size(), ObjectID());
  mFirstEntry.clear();
  for (size_t i = 0; i < mSavedNames.size(); ++i)
  {
    const NamedObjectID& saved = mSavedNames[i];
    // A saved name missing from the content is still entered here, with an empty translation, so
    // GetSavedName can tell what the item was. For a repeated id the first record is kept.
    mFirstEntry.emplace(KeyOf(saved.mID), i);
    int32_t code = int32_t(saved.mID.mType);
    auto category = current.find(code);
    // The default iterator is a filler for an unknown category; the test below checks the category
    // first and so does not compare it.
    auto found = category == current.end() ? decltype(category->second.end())() : category->second.find(ToLower(saved.mName));
    if (category == current.end() || found == category->second.end())
    {
      LOG_ERROR("Could not find item with name: '" + saved.mName + "' type: " + std::to_string(code));
      continue;
    }
    mTranslations[i] = ObjectID(static_cast<ObjectType>(code), uint32_t(found->second));
  }

  std::unordered_map<std::string, int32_t> recipes = FirstIndexByName(content.GetRecipeNames());
  // -1 marks a saved recipe that the running content lacks; unlike a missing item, it is not
  // logged.
  mRecipeTranslations.assign(mSavedRecipeNames.size(), -1);
  for (size_t i = 0; i < mSavedRecipeNames.size(); ++i)
  {
    auto found = recipes.find(ToLower(mSavedRecipeNames[i]));
    if (found != recipes.end())
      mRecipeTranslations[i] = found->second;
  }
}

const ObjectIDSystem::NamedObjectID* ObjectIDSystem::FindSaved(ObjectID stored) const
{
  auto found = mFirstEntry.find(KeyOf(stored));
  return found == mFirstEntry.end() ? nullptr : &mSavedNames[found->second];
}

ObjectID ObjectIDSystem::TranslateID(ObjectID stored) const
{
  // An ammo id packs two indexes, the type in the low 16 bits and the subtype in the high 16,
  // which are translated separately. If type 5 is now 7 and subtype 2 is now 1, 0x00020005 becomes
  // 0x00010007.
  if (stored.mType == eAmmo)
  {
    ObjectID type = TranslateID(ObjectID(static_cast<ObjectType>(eAmmoTypeCode), stored.mID & kLowHalf));
    if (type == ObjectID())
      return ObjectID();
    ObjectID subType = TranslateID(ObjectID(static_cast<ObjectType>(eAmmoSubTypeCode), stored.mID >> 16));
    return ObjectID(eAmmo, ((subType.mID & kLowHalf) << 16) | (type.mID & kLowHalf));
  }
  auto found = mFirstEntry.find(KeyOf(stored));
  return found == mFirstEntry.end() ? ObjectID() : mTranslations[found->second];
}

std::string ObjectIDSystem::GetSavedName(ObjectID stored) const
{
  // Both halves must be found to give a name of the form type:subtype. Otherwise the whole id is
  // tried as a plain entry before the answer falls back to Unknown.
  if (stored.mType == eAmmo)
  {
    const NamedObjectID* type = FindSaved(ObjectID(static_cast<ObjectType>(eAmmoTypeCode), stored.mID & kLowHalf));
    const NamedObjectID* subType = FindSaved(ObjectID(static_cast<ObjectType>(eAmmoSubTypeCode), stored.mID >> 16));
    if (type && subType)
      return type->mName + ":" + subType->mName;
  }
  const NamedObjectID* saved = FindSaved(stored);
  return saved ? saved->mName : "Unknown";
}

int32_t ObjectIDSystem::TranslateRecipe(uint32_t stored) const
{
  // An index past the end of the saved list gives the same -1 as a recipe without a match.
  return stored < mRecipeTranslations.size() ? mRecipeTranslations[stored] : -1;
}
