/*
 * Keeps the carried things in five separate lists and answers questions about them by linear
 * search. The Receive methods edit the lists, then call CraftingChanged so that the listener can
 * recompute; weights, armour resistance and craftable amounts are worked out afresh on each call,
 * with nothing cached. The selected weapon is held as an id and looked up when needed, so removing
 * it leaves no dangling pointer, only a failed lookup. Pointers handed out by the Find methods are
 * good only until their list next grows or shrinks.
 */
#include "Client/Player/Inventory.h"

#include "Shared/Content/AmmoData.h"
#include "Shared/Content/AmmoSubType.h"
#include "Shared/Content/ArmorData.h"
#include "Shared/Content/ArmorManager.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/RecipeData.h"
#include "Shared/Content/UsableItemData.h"
#include "Shared/Content/WeaponData.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/Foundation/ErrorLog.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

namespace
{
// The return type follows the list: a const list gives a pointer to const, so both SelectedWeapon
// overloads can share this search.
template <class List>
auto FindIn(List& list, uint32_t invID) -> decltype(&list.front())
{
  auto found = std::find_if(list.begin(), list.end(), [invID](const auto& entry) { return entry.mInvID == invID; });
  return found == list.end() ? nullptr : &*found;
}

// Erases at most one entry and keeps the order of the rest; false lets RemoveObject go on to the
// next list.
template <class List>
bool EraseFrom(List& list, uint32_t invID)
{
  auto found = std::find_if(list.begin(), list.end(), [invID](const auto& entry) { return entry.mInvID == invID; });
  if (found == list.end())
    return false;
  list.erase(found);
  return true;
}
const ArmorData* ArmorType(const ArmorObject& armor)
{
  return gArmors != nullptr ? gArmors->GetArmor(armor.mTypeID.mID) : nullptr;
}

const WeaponData* WeaponType(const WeaponObject& weapon)
{
  return gWeapons != nullptr ? gWeapons->GetWeapon(weapon.mTypeID.mID) : nullptr;
}

template <class List>
uint32_t CountOfType(const List& list, int32_t type)
{
  return uint32_t(std::count_if(list.begin(), list.end(),
                                [type](const auto& entry) { return int32_t(entry.mTypeID.mID) == type; }));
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
  // The chain stops at the first list that held the id, so one call removes one object even if
  // another list has the same id.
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

// The count is the stack's new total, not an amount to add: 30 held and 12 received leaves 12.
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
    // Done even when no such stack was held, so the choice cannot go on naming ammunition just
    // reported as gone.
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
  // The type test guards the downcast below, since the id search covers all five lists and may
  // return another kind of object.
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

WeaponObject* Inventory::SelectedWeapon()
{
  return mSelectedWeapon != 0 ? FindIn(mWeapons, mSelectedWeapon) : nullptr;
}

const WeaponObject* Inventory::SelectedWeapon() const
{
  return mSelectedWeapon != 0 ? FindIn(mWeapons, mSelectedWeapon) : nullptr;
}

const WeaponData* Inventory::SelectedWeaponType() const
{
  const WeaponObject* selected = SelectedWeapon();
  return selected != nullptr ? WeaponType(*selected) : nullptr;
}

// Works in two passes: first the highest condition strictly below the limit, then, if there is
// none, the highest of all. With conditions 0.9, 0.6 and 0.3 and the 0.6 one selected, repeated
// calls select 0.3, then 0.9, then 0.6 again.
bool Inventory::CycleWeapon(int32_t weaponType)
{
  auto ofType = [weaponType](const WeaponObject& weapon) { return int32_t(weapon.mTypeID.mID) == weaponType; };
  const WeaponObject* current = mSelectedWeapon != 0 ? FindIn(mWeapons, mSelectedWeapon) : nullptr;
  // A selection of another type, or none, gets a very high limit, so the search starts from the
  // best weapon.
  const float limit = current != nullptr && ofType(*current) ? current->mCondition : 10000000.0f;
  const WeaponObject* chosen = nullptr;
  for (const WeaponObject& weapon : mWeapons)
    if (ofType(weapon) && weapon.mCondition < limit && (chosen == nullptr || weapon.mCondition > chosen->mCondition))
      chosen = &weapon;
  if (chosen == nullptr && current != nullptr)
    for (const WeaponObject& weapon : mWeapons)
      if (ofType(weapon) && (chosen == nullptr || weapon.mCondition > chosen->mCondition))
        chosen = &weapon;
  if (chosen == nullptr)
    return false;
  mSelectedWeapon = chosen->mInvID;
  return true;
}

// The inputs bound the amount by what is held of each; a required item short of its amount (with
// a hair of tolerance) makes it 0; ammunition, weapons and armour count in whole recipes. A
// recipe without any of these can be made once.
float Inventory::ComputeCraftableAmount(const RecipeData& recipe) const
{
  // FLT_MAX marks that nothing has set a bound yet; it is turned into 1 further down.
  float amount = FLT_MAX;
  // Items divide as floats, so part recipes count: 10 held at 4 each gives 2.5, which only the
  // floor for an integral recipe brings down to 2.
  for (const InventoryObject& input : recipe.mInputObjects)
    amount = std::min(amount, GetItemAmount(input.mTypeID) / input.mCount);
  for (const InventoryObject& required : recipe.mRequiredObjects)
    if (GetItemAmount(required.mTypeID) * 1.00001f < required.mCount)
      amount = 0.0f;
  for (const RecipeBullet& bullet : recipe.mInputBullets)
  {
    const AmmoObject* stack = nullptr;
    for (const AmmoObject& held : mAmmoStacks)
      if (held.GetAmmo() == AmmoRef(int16_t(bullet.mAmmoID), int16_t(bullet.mSubTypeID)))
      {
        stack = &held;
        break;
      }
    // A count of 0 is caught here, before the integer division below, which drops the remainder:
    // 50 rounds at 20 each give 2.
    if (stack == nullptr || bullet.mCount == 0)
      amount = 0.0f;
    else
      amount = std::min(amount, float(stack->mCount / bullet.mCount));
  }
  // An entry with a count of 0 sets no bound and must be skipped, as integer division by zero is
  // undefined.
  for (const RecipeItem& weapon : recipe.mInputWeapons)
    if (weapon.mCount != 0)
      amount = std::min(amount, float(CountOfType(mWeapons, weapon.mTypeIndex) / weapon.mCount));
  for (const RecipeItem& armor : recipe.mInputArmor)
    if (armor.mCount != 0)
      amount = std::min(amount, float(CountOfType(mArmorPieces, armor.mTypeIndex) / armor.mCount));
  if (amount == FLT_MAX)
    amount = 1.0f;
  if (recipe.mIsIntegralRecipe)
    amount = std::floor(amount);
  return amount;
}

float Inventory::GetWeaponWeight() const
{
  float weight = 0.0f;
  for (const WeaponObject& weapon : mWeapons)
    if (const WeaponData* type = WeaponType(weapon))
      weight += type->mWeight;
  return weight;
}

float Inventory::GetArmorWeight() const
{
  float weight = 0.0f;
  for (const ArmorObject& armor : mArmorPieces)
    if (const ArmorData* type = ArmorType(armor))
      weight += type->mWeight;
  return weight;
}

float Inventory::GetArmorEncumbrance() const
{
  float encumbrance = 0.0f;
  for (const ArmorObject& armor : mArmorPieces)
    if (const ArmorData* type = ArmorType(armor); type != nullptr && armor.mEquipped)
      encumbrance += type->mEncumbrance;
  return encumbrance;
}

// Negative indices are refused before the cast to unsigned, which would turn -1 into a huge index.
float Inventory::GetRoundWeight(AmmoRef ammo)
{
  const AmmoData* type = gWeapons != nullptr && ammo.mType >= 0 ? gWeapons->GetAmmo(uint32_t(ammo.mType)) : nullptr;
  const AmmoSubType* sub =
    gWeapons != nullptr && ammo.mSubType >= 0 ? gWeapons->GetAmmoSubType(uint32_t(ammo.mSubType)) : nullptr;
  if (type == nullptr || sub == nullptr)
    return 0.0f;
  return sub->mPowderWeight * type->mPowderWeight + sub->mBulletWeight * type->mBulletWeight + type->mCaseWeight;
}

float Inventory::GetAmmoWeight() const
{
  float weight = 0.0f;
  for (const AmmoObject& stack : mAmmoStacks)
    weight += float(stack.mCount) * GetRoundWeight(stack.GetAmmo());
  return weight;
}

// Sums over the sub-types of one ammunition type, as each stack is a pair of type and sub-type.
float Inventory::GetAmmoTypeWeight(int32_t ammoType) const
{
  float weight = 0.0f;
  for (const AmmoObject& stack : mAmmoStacks)
    if (stack.GetAmmo().mType == ammoType)
      weight += float(stack.mCount) * GetRoundWeight(stack.GetAmmo());
  return weight;
}

// Worn armour counts twice, by its weight and by its encumbrance, and so does the selected weapon;
// armour carried but not worn adds only its weight.
float Inventory::GetEncumbrance() const
{
  float weight = GetArmorWeight() + GetArmorEncumbrance() + GetAmmoWeight() + GetWeaponWeight();
  if (const WeaponData* selected = SelectedWeaponType())
    weight += selected->mEncumbrence;
  // Only usable items are weighed here. The amount may be a fraction, and its weight scales with
  // it.
  for (const InventoryObject& item : mItems)
    if (item.mTypeID.mType == eUsableItem && gMaterials != nullptr)
      if (const UsableItemData* type = gMaterials->GetUsableItem(item.mTypeID.mID))
        weight += item.mCount * type->mWeight;
  return weight;
}

// Each equipped piece in the slot adds its own worn-down value, so two pieces in one slot sum; a
// slot without any gives 0.
float Inventory::GetArmorResistance(uint32_t slot, bool blunt) const
{
  float resistance = 0.0f;
  for (const ArmorObject& armor : mArmorPieces)
  {
    const ArmorData* type = ArmorType(armor);
    if (type == nullptr || !armor.mEquipped || type->mSlot != slot)
      continue;
    // The clamp gives 0 from condition 0.5 upwards and 1 at condition 0. At 0.25 it gives 0.5, so
    // wear is 1 - 0.8 * 0.5 = 0.6 and the piece keeps 60 % of its resistance.
    const float wear = 1.0f - 0.8f * std::clamp((0.5f - armor.mCondition) * 2.0f, 0.0f, 1.0f);
    resistance += wear * (blunt ? type->mBluntResistance : type->mPiercingResistance);
  }
  return resistance;
}
