/*
 * Collects a recipe's ingredients as content scripts name them, and answers whether the finished
 * recipe yields a given item. The Add methods append names and amounts without looking anything up
 * or merging, so a name added twice gives two entries. Makes compares resolved ids and indices
 * instead, so it must be asked only after the names have been resolved.
 */
#include "Shared/Content/RecipeData.h"

#include <algorithm>

namespace
{
// The sign test comes before the cast because -1, an unknown name, would become 4294967295 and
// match that index.
bool AnyTypeIndex(const std::vector<RecipeItem>& items, uint32_t index)
{
  return std::any_of(items.begin(), items.end(), [index](const RecipeItem& item) {
    return item.mTypeIndex >= 0 && static_cast<uint32_t>(item.mTypeIndex) == index;
  });
}
} // namespace

bool RecipeBullet::Makes(uint32_t packedAmmo) const
{
  // Without this test two unresolved halves of -1 would pack to 0xFFFFFFFF and match an ammo
  // reference of -1/-1.
  if (mAmmoID < 0 || mSubTypeID < 0)
    return false;
  // Type in the low 16 bits, sub-type in the high 16: type 3 with sub-type 2 gives 3 + 131072 =
  // 131075. The mask keeps a larger type id out of the sub-type's half.
  uint32_t packed = (static_cast<uint32_t>(mAmmoID) & 0xFFFFu) | (static_cast<uint32_t>(mSubTypeID) << 16);
  return packed == packedAmmo;
}

void RecipeData::AddInput(const std::string& name, float amount)
{
  mInputs.push_back({name, amount});
}

void RecipeData::AddRequired(const std::string& name, float amount)
{
  mRequired.push_back({name, amount});
}

void RecipeData::AddOutput(const std::string& name, float amount)
{
  mOutputs.push_back({name, amount});
}

void RecipeData::AddInputBullet(const std::string& ammo, const std::string& subType, uint32_t count)
{
  mInputBullets.push_back({ammo, subType, -1, -1, count});
  mIsIntegralRecipe = true;
}

void RecipeData::AddOutputBullet(const std::string& ammo, const std::string& subType, uint32_t count)
{
  mOutputBullets.push_back({ammo, subType, -1, -1, count});
  mIsIntegralRecipe = true;
}

void RecipeData::AddInputWeapon(const std::string& name, uint32_t count)
{
  // The index starts at 0, not at -1 as for cartridges, so before resolution the entry looks like
  // the first type.
  mInputWeapons.push_back({name, 0, count});
  mIsIntegralRecipe = true;
}

void RecipeData::AddOutputWeapon(const std::string& name, uint32_t count)
{
  mOutputWeapons.push_back({name, 0, count});
  mIsIntegralRecipe = true;
}

void RecipeData::AddInputArmor(const std::string& name, uint32_t count)
{
  mInputArmor.push_back({name, 0, count});
  mIsIntegralRecipe = true;
}

void RecipeData::AddOutputArmor(const std::string& name, uint32_t count)
{
  mOutputArmor.push_back({name, 0, count});
  mIsIntegralRecipe = true;
}

void RecipeData::AddInputObject(const std::string& name, uint32_t count)
{
  mInputWorldObjects.push_back({name, 0, count});
  mIsIntegralRecipe = true;
}

void RecipeData::AddOutputObject(const std::string& name, uint32_t count)
{
  mOutputWorldObjects.push_back({name, 0, count});
  mIsIntegralRecipe = true;
}

bool RecipeData::Makes(ObjectID id) const
{
  switch (id.mType)
  {
  case eMaterial:
  case eProduct:
  case eUsableItem:
    // Searches the resolved list, not mOutputs, so an output whose name was unknown can never
    // match.
    return std::any_of(mOutputObjects.begin(), mOutputObjects.end(),
                       [id](const InventoryObject& output) { return output.mTypeID == id; });
  case eAmmo:
    return std::any_of(mOutputBullets.begin(), mOutputBullets.end(),
                       [id](const RecipeBullet& bullet) { return bullet.Makes(id.mID); });
  case eWeapon:
    return AnyTypeIndex(mOutputWeapons, id.mID);
  case eArmor:
    return AnyTypeIndex(mOutputArmor, id.mID);
  case eWorldObject:
    return AnyTypeIndex(mOutputWorldObjects, id.mID);
  default:
    return false;
  }
}
