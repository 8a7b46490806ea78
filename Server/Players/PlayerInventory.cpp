// The player's possessions: lookups, changes and their inventory messages, the carried
// building, and the equipped weapon as the other users see it.

#include "Server/Players/Player.h"

#include "Shared/Protocol/PlayerMessages.h"
#include "Server/Users/User.h"
#include "Server/Users/UserManager.h"
#include "Shared/Foundation/ErrorLog.h"

#include <algorithm>
#include <cmath>

namespace
{
// The return type follows the list: a const list gives a pointer to const, a mutable one a pointer
// that can be written through. The pointer leads into the list, so adding to or erasing from that
// list may leave it dangling.
template <class List, class Match>
auto FindFirst(List& list, Match match) -> decltype(&list.front())
{
  auto found = std::find_if(list.begin(), list.end(), match);
  return found == list.end() ? nullptr : &*found;
}

// Takes the base type, so the same test serves all five lists.
auto HasInvID(uint32_t invID)
{
  return [invID](const UniversalObject& object) { return object.mInvID == invID; };
}

// Compares the index only, not the kind of object, so it suits lists that hold a single kind.
auto HasTypeIndex(uint32_t type)
{
  return [type](const UniversalObject& object) { return object.mTypeID.mID == type; };
}

// Takes the element with that id out of the list, giving its id back; false when none has it.
template <class List>
bool EraseByInvID(List& list, uint32_t invID)
{
  auto found = std::find_if(list.begin(), list.end(), HasInvID(invID));
  if (found == list.end())
    return false;
  // The id has to be read before the erase destroys the element.
  ObjectArray::ReleaseID(found->mInvID);
  list.erase(found);
  return true;
}

// Gives every id back before clearing, as the ids are known only through the objects.
template <class List>
void ReleaseAll(List& list)
{
  for (const UniversalObject& object : list)
    ObjectArray::ReleaseID(object.mInvID);
  list.clear();
}

// Compares kind and index together, since the same index can occur in different kinds.
template <class List>
float CountOf(const List& list, ObjectID id)
{
  float count = 0.0f;
  for (const UniversalObject& object : list)
    if (object.mTypeID == id)
      count += object.GetAmountFloat();
  return count;
}
} // namespace

const InventoryObject* Player::FindInventoryObject(ObjectID id) const
{
  return FindFirst(mItems, [id](const InventoryObject& item) { return item.mTypeID == id; });
}

// Matches type and subtype through AmmoRef; the first stack found is the one ChangeAmmo changes
// too.
const AmmoObject* Player::FindAmmo(AmmoRef ammo) const
{
  return FindFirst(mAmmoStacks, [ammo](const AmmoObject& stack) { return stack.GetAmmo() == ammo; });
}

const WeaponObject* Player::FindWeaponOfType(uint32_t type) const
{
  return FindFirst(mWeapons, HasTypeIndex(type));
}

const ArmorObject* Player::FindArmorOfType(uint32_t type) const
{
  return FindFirst(mArmorPieces, HasTypeIndex(type));
}

// Searches the five lists in turn and returns the first match, or null. The carried building is
// not among them, which is why HandlePlaceObject treats it separately.
const UniversalObject* Player::FindObjectById(uint32_t invID) const
{
  const UniversalObject* found = FindFirst(mWorldObjects, HasInvID(invID));
  if (found == nullptr)
    found = FindFirst(mWeapons, HasInvID(invID));
  if (found == nullptr)
    found = FindFirst(mArmorPieces, HasInvID(invID));
  if (found == nullptr)
    found = FindFirst(mAmmoStacks, HasInvID(invID));
  if (found == nullptr)
    found = FindFirst(mItems, HasInvID(invID));
  return found;
}

// Unlike FindObjectById this gives write access. Changes made through the pointer are not sent to
// the client; the caller has to do that.
WeaponObject* Player::FindWeapon(uint32_t invID)
{
  return FindFirst(mWeapons, HasInvID(invID));
}

ArmorObject* Player::FindArmor(uint32_t invID)
{
  return FindFirst(mArmorPieces, HasInvID(invID));
}

// The total over all lists for one kind and index. The carried building and the inputs held by a
// crafting job are not counted.
float Player::GetInventoryQuantity(ObjectID id) const
{
  return CountOf(mItems, id) + CountOf(mAmmoStacks, id) + CountOf(mWeapons, id) + CountOf(mArmorPieces, id) +
         CountOf(mWorldObjects, id);
}

// Adds to or takes from the stack of one item, creating or dropping the stack as needed. Nothing
// is reported back when more is taken than is held, so callers check the quantity first.
void Player::ChangeInventory(ObjectID id, float delta)
{
  // A NaN or infinite delta would spoil the stack's count for good, so it is refused along with
  // kinds that are not kept as amounts.
  if (!std::isfinite(delta) || id.mType < eMaterial || id.mType > eUsableItem || id.mID == 0xFFFFFFFFu)
  {
    LOG_ERROR("Inventory change refused for " + UserName() + ": item " + std::to_string(id.mType) + "/" +
              std::to_string(id.mID) + " by " + std::to_string(delta));
    return;
  }
  auto found = std::find_if(mItems.begin(), mItems.end(), [id](const InventoryObject& item) { return item.mTypeID == id; });
  if (found != mItems.end())
  {
    found->mCount += delta;
    // Sent before the stack is dropped, because the erase ends the element. The last count is the
    // only word the client gets of a used-up stack, as no removal message follows.
    SendItem(*found);
    if (found->mCount <= kSmallestStack)
    {
      ObjectArray::ReleaseID(found->mInvID);
      mItems.erase(found);
    }
    return;
  }
  // There is nothing to take from, and a new stack must not start at zero or below.
  if (delta <= 0.0f)
  {
    if (mUser != nullptr)
      LOG_DETAIL("attempted to change non existant resources to negative amount: " + mUser->mName);
    else
      LOG_DETAIL("unknown player attempted to change non existant resources to negative amount");
    return;
  }
  InventoryObject item(id.mType);
  item.mTypeID = id;
  item.mInvID = ObjectArray::NewID();
  item.mCount = delta;
  mItems.push_back(item);
  SendItem(mItems.back());
}

// The counterpart of ChangeInventory for whole rounds.
void Player::ChangeAmmo(AmmoRef ammo, int32_t delta)
{
  auto found = std::find_if(mAmmoStacks.begin(), mAmmoStacks.end(),
                            [ammo](const AmmoObject& stack) { return stack.GetAmmo() == ammo; });
  if (found != mAmmoStacks.end())
  {
    // In 64 bits, so no sum wraps around into a different count.
    int64_t count = std::clamp<int64_t>(int64_t(found->mCount) + delta, 0, UINT32_MAX);
    found->mCount = static_cast<uint32_t>(count);
    SendAmmo(*found);
    if (found->mCount == 0)
    {
      ObjectArray::ReleaseID(found->mInvID);
      mAmmoStacks.erase(found);
    }
    return;
  }
  if (delta <= 0)
  {
    if (mUser != nullptr)
      LOG_DETAIL("attempted to change non existant ammo to negative amount: " + mUser->mName);
    else
      LOG_DETAIL("unknown player attempted to change non existant ammo to negative amount");
    return;
  }
  // Checked only when a stack is about to be created.
  if (!ammo.Valid())
  {
    LOG_ERROR("Ammunition without a type refused for " + UserName());
    return;
  }
  AmmoObject stack;
  stack.mTypeID.mID = ammo.Packed();
  stack.mInvID = ObjectArray::NewID();
  stack.mCount = static_cast<uint32_t>(delta);
  mAmmoStacks.push_back(stack);
  SendAmmo(mAmmoStacks.back());
}

// The weapon gets its id before it is sent, because the client's later messages name weapons by
// that id.
void Player::AddWeapon(uint32_t type, float condition)
{
  WeaponObject weapon;
  weapon.mTypeID.mID = type;
  weapon.mInvID = ObjectArray::NewID();
  weapon.mCondition = condition;
  mWeapons.push_back(weapon);
  SendWeapon(mWeapons.back());
}

// Stores the equipped flag as given and does not take off another piece in the same slot;
// HandleItemAction does that for the player's own changes.
void Player::AddArmor(uint32_t type, bool equipped)
{
  ArmorObject armor;
  armor.mTypeID.mID = type;
  armor.mInvID = ObjectArray::NewID();
  armor.mEquipped = equipped;
  mArmorPieces.push_back(armor);
  SendArmor(mArmorPieces.back());
}

// The building becomes a possession and is not placed in the world; HandlePlaceObject does that
// later through its id.
void Player::AddWorldObject(uint32_t type, float scale, float health)
{
  WorldObject object;
  object.mTypeID.mID = type;
  object.mInvID = ObjectArray::NewID();
  object.mScale = scale;
  object.mHealth = health;
  mWorldObjects.push_back(object);
  SendWorldObject(mWorldObjects.back());
}

// Takes a copy of an object from elsewhere. Goods and ammunition merge into the player's stacks,
// while weapons, armor and buildings stay separate pieces. An object of any other type is ignored.
void Player::AddObject(const UniversalObject& object)
{
  switch (object.mTypeID.mType)
  {
  case eMaterial:
  case eProduct:
  case eUsableItem:
    ChangeInventory(object.mTypeID, object.GetAmountFloat());
    return;
  case eAmmo:
    ChangeAmmo(AmmoRef::FromPacked(object.mTypeID.mID), object.GetAmountInt());
    return;
  default:
    break;
  }
  if (auto* weapon = dynamic_cast<const WeaponObject*>(&object))
  {
    mWeapons.push_back(*weapon);
    // A new id replaces the copied one, which belongs to the source object; sharing it would let
    // two objects answer to one id.
    mWeapons.back().mInvID = ObjectArray::NewID();
    SendWeapon(mWeapons.back());
  }
  else if (auto* armor = dynamic_cast<const ArmorObject*>(&object))
  {
    mArmorPieces.push_back(*armor);
    mArmorPieces.back().mInvID = ObjectArray::NewID();
    // The piece may have been worn by its former holder. Taking it off keeps it from joining a
    // piece already worn in that slot and layer.
    mArmorPieces.back().mEquipped = false;
    SendArmor(mArmorPieces.back());
  }
  else if (auto* worldObject = dynamic_cast<const WorldObject*>(&object))
  {
    mWorldObjects.push_back(*worldObject);
    mWorldObjects.back().mInvID = ObjectArray::NewID();
    SendWorldObject(mWorldObjects.back());
  }
}

// Tells the client first, even if the object then turns out not to be held. The search stops at
// the first list that has the id, and pointers to the object are invalid afterwards.
void Player::RemoveObject(uint32_t invID)
{
  SendObjectRemoved(invID);
  if (EraseByInvID(mWorldObjects, invID) || EraseByInvID(mWeapons, invID) || EraseByInvID(mArmorPieces, invID) ||
      EraseByInvID(mAmmoStacks, invID) || EraseByInvID(mItems, invID))
    return;
  LOG_DETAIL("Could not find object to remove: " + std::to_string(invID));
}

// Empties everything, the carried building and the crafting inputs included, and gives the listed
// objects' ids back. No message is sent, so the client's view is left to the caller.
void Player::ClearInventory()
{
  ReleaseAll(mWeapons);
  ReleaseAll(mArmorPieces);
  ReleaseAll(mAmmoStacks);
  ReleaseAll(mItems);
  ReleaseAll(mWorldObjects);
  if (mCarried)
    ObjectArray::ReleaseID(mCarried->mInvID);
  mCarried.reset();
  mCraftInputs.Clear();
}

// The update flag selects between the message for a change to a weapon and the one for an added
// weapon.
void Player::SendWeapon(const WeaponObject& weapon, bool update)
{
  Send(update ? PlayerMessages::WeaponUpdate(weapon) : PlayerMessages::WeaponItem(weapon));
}

void Player::SendAmmo(const AmmoObject& ammo)
{
  Send(PlayerMessages::AmmoItem(ammo));
}

void Player::SendItem(const InventoryObject& item)
{
  Send(PlayerMessages::Item(item));
}

void Player::SendArmor(const ArmorObject& armor)
{
  Send(PlayerMessages::ArmorItem(armor));
}

void Player::SendArmorCondition(const ArmorObject& armor)
{
  Send(PlayerMessages::ArmorCondition(armor));
}

void Player::SendWorldObject(const WorldObject& object)
{
  Send(PlayerMessages::WorldObjectItem(object));
}

void Player::SendObjectRemoved(uint32_t invID)
{
  Send(PlayerMessages::ItemRemoved(invID));
}

// Leaves out the buildings, which SendWorldObjects sends. The selected weapon goes after the
// weapons, so its id names one the client has already received.
void Player::SendInventory()
{
  for (const WeaponObject& weapon : mWeapons)
    SendWeapon(weapon);
  for (const ArmorObject& armor : mArmorPieces)
    SendArmor(armor);
  for (const AmmoObject& ammo : mAmmoStacks)
    SendAmmo(ammo);
  for (const InventoryObject& item : mItems)
    SendItem(item);
  SendQuestState();
  SendSpawnPoint();
  Send(PlayerMessages::SelectedWeapon(mSelectedWeapon));
}

void Player::SendWorldObjects()
{
  for (const WorldObject& object : mWorldObjects)
    SendWorldObject(object);
}

// Returns -1 for no weapon: when the selected id is 0, or when that weapon is no longer held. The
// selection itself is not reset when a weapon is removed, so this lookup is what notices it.
int32_t Player::GetEquippedWeaponType() const
{
  const WeaponObject* weapon = FindFirst(mWeapons, HasInvID(mSelectedWeapon));
  return weapon != nullptr && mSelectedWeapon != 0 ? static_cast<int32_t>(weapon->mTypeID.mID) : -1;
}

// Has to be called after each change of selection, as nothing else in this code tells the other
// users. The player's own user is left out.
void Player::BroadcastEquippedWeapon()
{
  if (mUser != nullptr && gUsers != nullptr)
    gUsers->SendToOthers(mUser, PlayerMessages::UserWeapon(mAccountId, GetEquippedWeaponType()), 3);
}

// The same message as the broadcast, for a single user who needs the current state without waiting
// for the next change.
void Player::SendEquippedWeaponTo(User& user)
{
  user.Send(PlayerMessages::UserWeapon(mAccountId, GetEquippedWeaponType()));
}
