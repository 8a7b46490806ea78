/*
 * Gathers base prices into lists whose positions are the content's own indices, so that a price
 * lookup is a bounds check and an array read. Build must run before the lookups, which give 0
 * while the lists are empty. Both the buying and the selling value come from the same Lookup.
 */
#include "Server/Trade/ItemValueTable.h"

#include "Shared/Content/AmmoRef.h"
#include "Shared/Content/ArmorManager.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/WeaponManager.h"

ItemValueTable* gItemValues = nullptr;

void ItemValueTable::Build(const MaterialManager* materials, const WeaponManager* weapons, const ArmorManager* armors)
{
  // Clearing first lets Build run again without appending a second set of prices, which would
  // leave the old ones at the front.
  mLists = {};
  if (weapons != nullptr)
  {
    for (uint32_t type = 0; type < weapons->GetAmmotypeCount(); ++type)
    {
      std::vector<float>& list = mLists.mAmmo.emplace_back();
      // Every sub-type gets an entry, so the position stays equal to the sub-type index. A base
      // price of 2 with a multiplier of 1.5 is stored as 3.
      for (uint32_t sub = 0; sub < weapons->GetAmmoSubTypeListCount(); ++sub)
        list.push_back(weapons->GetAmmo(type)->mBasePrice * weapons->GetAmmoSubType(sub)->mPriceMultiplier);
    }
    for (uint32_t i = 0; i < weapons->GetWeaponCount(); ++i)
      mLists.mFlat[eWeapon].push_back(weapons->GetWeapon(i)->mBasePrice);
  }
  if (armors != nullptr)
    for (uint32_t i = 0; i < armors->GetArmorCount(); ++i)
      mLists.mFlat[eArmor].push_back(armors->GetArmor(i)->mBasePrice);
  if (materials != nullptr)
  {
    for (uint32_t i = 0; i < materials->GetMaterialCount(); ++i)
      mLists.mFlat[eMaterial].push_back(materials->GetMaterial(i)->mBasePrice);
    for (uint32_t i = 0; i < materials->GetProductCount(); ++i)
      mLists.mFlat[eProduct].push_back(materials->GetProduct(i)->mBasePrice);
    for (uint32_t i = 0; i < materials->GetUsableItemCount(); ++i)
      mLists.mFlat[eUsableItem].push_back(materials->GetUsableItem(i)->mBasePrice);
  }
}

float ItemValueTable::Lookup(ObjectID id) const
{
  if (id.mType == eAmmo)
  {
    AmmoRef ammo = AmmoRef::FromPacked(id.mID);
    // The unsigned casts turn a negative part into a large index, so the single upper bound check
    // below covers both ends.
    auto type = static_cast<uint16_t>(ammo.mType);
    auto sub = static_cast<uint16_t>(ammo.mSubType);
    if (type >= mLists.mAmmo.size() || sub >= mLists.mAmmo[type].size())
      return 0.0f;
    return mLists.mAmmo[type][sub];
  }
  // The kind is used as an index into mFlat, so it has to be checked before the list is picked.
  if (!IsObjectType(id.mType))
    return 0.0f;
  const std::vector<float>& list = mLists.mFlat[size_t(id.mType)];
  return id.mID < list.size() ? list[id.mID] : 0.0f;
}

double ItemValueTable::GetBuyValue(ObjectID id) const
{
  return Lookup(id);
}

double ItemValueTable::GetSellValue(ObjectID id) const
{
  // Ammunition is halved in single precision, the other kinds after the conversion.
  if (id.mType == eAmmo)
    return Lookup(id) * 0.5f;
  return double(Lookup(id)) * 0.5;
}
