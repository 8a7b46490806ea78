#include "Client/Player/Inventory.h"

#include "Shared/Foundation/ErrorLog.h"

#include <algorithm>
#include <string>

namespace
{
template <class List>
auto FindIn(List& list, uint32_t invID) -> decltype(&list.front())
{
  auto found = std::find_if(list.begin(), list.end(), [invID](const auto& entry) { return entry.mInvID == invID; });
  return found == list.end() ? nullptr : &*found;
}

template <class List>
bool EraseFrom(List& list, uint32_t invID)
{
  auto found = std::find_if(list.begin(), list.end(), [invID](const auto& entry) { return entry.mInvID == invID; });
  if (found == list.end())
    return false;
  list.erase(found);
  return true;
}
} // namespace

UniversalObject* Inventory::FindObject(uint32_t invID)
{
  if (UniversalObject* found = FindIn(mWorldObjects, invID))
    return found;
  if (UniversalObject* found = FindIn(mWeapons, invID))
    return found;
  if (UniversalObject* found = FindIn(mArmorPieces, invID))
    return found;
  if (UniversalObject* found = FindIn(mAmmoStacks, invID))
    return found;
  return FindIn(mItems, invID);
}

float Inventory::GetItemAmount(ObjectID id) const
{
  for (const InventoryObject& item : mItems)
    if (item.mTypeID == id)
      return item.mCount;
  return 0.0f;
}

int32_t Inventory::FindAmmoIndex(AmmoRef ammo) const
{
  for (size_t i = 0; i < mAmmoStacks.size(); ++i)
    if (mAmmoStacks[i].GetAmmo() == ammo)
      return static_cast<int32_t>(i);
  return -1;
}

AmmoObject* Inventory::FindAmmo(AmmoRef ammo)
{
  int32_t index = FindAmmoIndex(ammo);
  return index < 0 ? nullptr : &mAmmoStacks[size_t(index)];
}

void Inventory::RemoveObject(uint32_t invID)
{
  if (EraseFrom(mWorldObjects, invID) || EraseFrom(mWeapons, invID) || EraseFrom(mArmorPieces, invID) ||
      EraseFrom(mAmmoStacks, invID) || EraseFrom(mItems, invID))
    return;
  LOG_DETAIL("Could not find object to remove: " + std::to_string(invID));
}

void Inventory::ReceiveWeapon(const WeaponObject& weapon)
{
  mWeapons.push_back(weapon);
  CraftingChanged();
}

void Inventory::ReceiveAmmo(const AmmoObject& ammo)
{
  AmmoRef kind = ammo.GetAmmo();
  int32_t index = FindAmmoIndex(kind);
  if (ammo.mCount != 0 && index >= 0)
    mAmmoStacks[size_t(index)].mCount = ammo.mCount;
  else if (ammo.mCount != 0)
    mAmmoStacks.push_back(ammo);
  else
  {
    if (index >= 0)
      mAmmoStacks.erase(mAmmoStacks.begin() + index);
    if (mChosenAmmo == kind)
      mChosenAmmo = AmmoRef();
  }
  CraftingChanged();
}

void Inventory::ReceiveItem(const InventoryObject& item)
{
  auto found = std::find_if(mItems.begin(), mItems.end(),
                            [&item](const InventoryObject& held) { return held.mTypeID == item.mTypeID; });
  if (item.mCount <= kEmptyAmount)
  {
    if (found != mItems.end())
      mItems.erase(found);
  }
  else if (found != mItems.end())
    found->mCount = item.mCount;
  else
    mItems.push_back(item);
  CraftingChanged();
}

void Inventory::ReceiveArmor(const ArmorObject& armor)
{
  mArmorPieces.push_back(armor);
  CraftingChanged();
}

void Inventory::ReceiveArmorCondition(uint32_t invID, bool equipped, float condition)
{
  UniversalObject* found = FindObject(invID);
  if (found == nullptr || found->mTypeID.mType != eArmor)
    return;
  auto* armor = static_cast<ArmorObject*>(found);
  armor->mEquipped = equipped;
  armor->mCondition = condition;
  CraftingChanged();
}

void Inventory::ReceiveWorldObject(const WorldObject& object)
{
  mWorldObjects.push_back(object);
  CraftingChanged();
}

void Inventory::ReceiveRemoval(uint32_t invID)
{
  RemoveObject(invID);
  CraftingChanged();
}

void Inventory::ReceiveWeaponState(uint32_t invID, AmmoRef ammo, uint32_t ammoCount, float condition)
{
  UniversalObject* found = FindObject(invID);
  if (found == nullptr)
  {
    LOG_WARNING("Attempted to remove invalid weapon: " + std::to_string(invID));
    return;
  }
  if (found->mTypeID.mType == eWeapon)
  {
    auto* weapon = static_cast<WeaponObject*>(found);
    weapon->mAmmo = ammo;
    weapon->mAmmoCount = ammoCount;
    weapon->mCondition = condition;
  }
  CraftingChanged();
}

void Inventory::CraftingChanged()
{
  if (mCraftingChanged.IsSet() == 0)
    mCraftingChanged();
}
