// What a player does with its possessions: the handlers of the inventory, reload, crafting and
// hotkey messages, and the start of a crafting job.

#include "Server/Players/Player.h"

#include "Shared/Protocol/ClientMessages.h"
#include "Server/Users/User.h"
#include "Shared/Content/ArmorData.h"
#include "Shared/Content/ArmorManager.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/RecipeData.h"
#include "Shared/Content/UsableItemData.h"
#include "Shared/Content/WeaponData.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/TextHelpers.h"

#include <algorithm>
#include <cmath>

namespace
{
// One thrower shared by all players. It is null until SetItemThrower is called, and HandleDropItem
// refuses every drop until then.
Player::ItemThrower gItemThrower = nullptr;

// A throw leaves from this far above the feet, this fast against the view's second row.
constexpr float kThrowHeight = 4.0f;
constexpr float kThrowSpeed = -20.0f;
// Slack of the crafting checks against the held quantities.
constexpr float kInputSlack = 1.0001f;
// Tighter than the input slack: a required 10 passes with 9.99995 held, but not with 9.9995, which
// would do for an input.
constexpr float kRequiredSlack = 1.00001f;

// Refuses NaN and infinity as well as zero and negative amounts.
bool IsPositiveAmount(float amount)
{
  return std::isfinite(amount) && amount > 0.0f;
}

// Null when the weapon content is not loaded, the type is unknown or the weapon has no magazine;
// callers have to handle all three alike.
const Magazine* MagazineOf(const WeaponObject& weapon)
{
  const WeaponData* type = gWeapons ? gWeapons->GetWeapon(weapon.mTypeID.mID) : nullptr;
  return type != nullptr ? type->GetMagazine() : nullptr;
}
} // namespace

void Player::SetItemThrower(ItemThrower thrower)
{
  gItemThrower = thrower;
}

void Player::HandleUseItem(const UseItemPacket& message)
{
  const UsableItemData* item =
      message.mItem >= 0 && gMaterials ? gMaterials->GetUsableItem(static_cast<uint32_t>(message.mItem)) : nullptr;
  // A negative item wraps to a large id here, which does no harm: the item pointer is then null
  // and the check below returns.
  ObjectID id(eUsableItem, static_cast<uint32_t>(message.mItem));
  const InventoryObject* stack = FindInventoryObject(id);
  // The negated comparison also refuses a NaN amount, which a plain "less than" would let through.
  if (!mAlive || item == nullptr || stack == nullptr || !(GetInventoryQuantity(id) >= message.mAmount))
    return;
  // What the stack can measure as eaten; an amount too small to change it gives nothing.
  float amount = StackTake::Amount(stack->mCount, message.mAmount);
  if (!(amount > 0.0f))
    return;
  // This may erase the stack, so `stack` must not be used from here on; the amount was worked out
  // beforehand for that reason.
  ChangeInventory(id, -amount);
  Notify("You have eaten " + FloatToString(amount, 2) + " " + item->mName);
  FireItemCallbacks(eEatenSource, ObjectRef(), id, amount);
  if (mUser != nullptr)
    mUser->PlaySound("Eating", GetPosition(), mSpeed);
  AddEffect(static_cast<uint32_t>(message.mItem), amount);
}

void Player::HandlePlaceObject(const PlaceObjectPacket& message)
{
  if (!mAlive || !IsWithinReach(message.mPosition, kPlacementReach))
    return;
  if (message.mCarried)
  {
    // The building leaves the player only when DropObject succeeds; otherwise it stays carried.
    // Its id is given back before the reset destroys the object that holds it.
    if (mCarried && DropObject(*mCarried, message.mPosition, message.mYaw))
    {
      ObjectArray::ReleaseID(mCarried->mInvID);
      mCarried.reset();
    }
    return;
  }
  // The cast turns away ids that belong to weapons, armor or stacks, and passes a null for an
  // unknown id through as null.
  auto* building = dynamic_cast<const WorldObject*>(FindObjectById(message.mInvID));
  if (building != nullptr && DropObject(*building, message.mPosition, message.mYaw))
    RemoveObject(message.mInvID);
}

// Toggles the piece: a worn one comes off, an unworn one goes on in place of whatever was worn in
// the same slot and layer. Each piece whose state changed is sent to the client.
void Player::HandleItemAction(const ItemActionPacket& message)
{
  ArmorObject* armor = FindArmor(message.mArmorInvID);
  if (!mAlive || armor == nullptr)
    return;
  const ArmorData* type = gArmors ? gArmors->GetArmor(armor->mTypeID.mID) : nullptr;
  if (type == nullptr)
  {
    LOG_ERROR("Armor of unknown type " + std::to_string(armor->mTypeID.mID) + " held by " + UserName());
    return;
  }
  const char* sound = "ArmorRemove";
  if (armor->mEquipped)
    armor->mEquipped = false;
  else
  {
    // One piece per slot and layer: the one worn there comes off.
    for (ArmorObject& other : mArmorPieces)
    {
      // gArmors needs no check here, since the type found above could only come from it.
      const ArmorData* otherType = gArmors->GetArmor(other.mTypeID.mID);
      if (&other == armor || !other.mEquipped || otherType == nullptr || otherType->mSlot != type->mSlot ||
          otherType->mLayer != type->mLayer)
        continue;
      other.mEquipped = false;
      SendArmorCondition(other);
    }
    armor->mEquipped = true;
    sound = "ArmorEquip";
  }
  if (mUser != nullptr)
    mUser->PlaySound(sound, GetPosition(), mSpeed);
  SendArmorCondition(*armor);
}

// Throws goods, rounds or a whole piece, depending on the kind. In each branch the possession is
// reduced only after the thrower has returned an object, so a failed throw costs the player
// nothing.
void Player::HandleDropItem(const DropItemPacket& message)
{
  if (!mAlive)
    return;
  if (gItemThrower == nullptr)
  {
    LOG_ERROR("No world to throw items into; " + UserName() + " keeps the item");
    return;
  }
  Fpt3 start = GetPosition() + Fpt3(0.0f, 0.0f, kThrowHeight);
  Fpt3 velocity = mModelView.mUp * kThrowSpeed;
  ObjectRefHolder* thrown = nullptr;
  // Relies on the enum placing the goods that are kept as amounts before the kinds handled below.
  if (message.mKind <= eUsableItem)
  {
    ObjectID id(static_cast<ObjectType>(message.mKind), static_cast<uint32_t>(message.mID));
    const InventoryObject* held = FindInventoryObject(id);
    // Allows up to one unit more than is held, and refuses NaN through the negated comparison.
    // What really leaves is worked out from the stack's own count below.
    if (held == nullptr || !(message.mAmount <= GetInventoryQuantity(id) + 1.0f))
      return;
    // A copy, because ChangeInventory may erase the stack while its count is still needed for the
    // callbacks.
    InventoryObject thrownItem = *held;
    thrownItem.mCount = StackTake::Amount(held->mCount, message.mAmount);
    if (!(thrownItem.mCount > 0.0f))
      return;
    thrown = gItemThrower(thrownItem, start, velocity);
    if (thrown != nullptr)
    {
      ChangeInventory(id, -thrownItem.mCount);
      ObjectRef container;
      container.Set(ObjectRef::eObject, thrown);
      FireItemCallbacks(eDroppedSource, container, id, -thrownItem.mCount);
    }
  }
  else if (message.mKind == eAmmo)
  {
    AmmoRef ammo = AmmoRef::FromPacked(message.mAmmo);
    const AmmoObject* stack = FindAmmo(ammo);
    // The test for a positive count must come before the cast, which would turn a negative count
    // into a huge one.
    if (stack == nullptr || message.mCount <= 0 || stack->mCount < static_cast<uint32_t>(message.mCount))
      return;
    AmmoObject rounds;
    rounds.mTypeID.mID = ammo.Packed();
    rounds.mCount = static_cast<uint32_t>(message.mCount);
    thrown = gItemThrower(rounds, start, velocity);
    if (thrown != nullptr)
      ChangeAmmo(ammo, -message.mCount);
  }
  else if (message.mKind == eWeapon || message.mKind == eArmor)
  {
    uint32_t invID = static_cast<uint32_t>(message.mID);
    const UniversalObject* piece = FindObjectById(invID);
    if (piece == nullptr || (piece->mTypeID.mType != eWeapon && piece->mTypeID.mType != eArmor))
      return;
    // The piece must be thrown before RemoveObject, which destroys the object `piece` points to.
    thrown = gItemThrower(*piece, start, velocity);
    if (thrown != nullptr)
      RemoveObject(invID);
  }
  if (thrown != nullptr && mUser != nullptr)
    mUser->PlaySound("Drop", GetPosition(), mSpeed);
}

// Takes out one round per message when the magazine is loaded round by round, otherwise all of
// them.
void Player::HandleUnload(const WeaponPacket& message)
{
  WeaponObject* weapon = FindWeapon(message.mWeaponInvID);
  if (weapon == nullptr || !weapon->mAmmo.Valid() || weapon->mAmmoCount == 0)
    return;
  const Magazine* magazine = MagazineOf(*weapon);
  UnloadRounds(*weapon, magazine != nullptr && magazine->mIndivualReload ? 1 : weapon->mAmmoCount);
}

void Player::UnloadRounds(WeaponObject& weapon, uint32_t rounds)
{
  if (!weapon.mAmmo.Valid())
    return;
  // Never more than the weapon holds, and capped at INT32_MAX so that the cast to a signed delta
  // below stays positive.
  rounds = std::min<uint32_t>({rounds, weapon.mAmmoCount, INT32_MAX});
  weapon.mAmmoCount -= rounds;
  ChangeAmmo(weapon.mAmmo, static_cast<int32_t>(rounds));
}

// Reloads a weapon, with the old rounds returned before new ones are drawn. With a clip of 30, 10
// rounds loaded and 25 of the same kind in the stack, the stack first rises to 35, then 30 go in
// and 5 remain.
void Player::HandleChangeAmmo(const ChangeAmmoPacket& message)
{
  WeaponObject* weapon = FindWeapon(message.mWeaponInvID);
  if (weapon == nullptr)
    return;
  AmmoRef ammo = AmmoRef::FromPacked(message.mAmmo);
  const Magazine* magazine = MagazineOf(*weapon);
  if (magazine == nullptr || ammo.mType != magazine->mAmmoType)
  {
    LOG_DETAIL("User attempted to reload weapon with invalid ammo type: " + UserName());
    return;
  }
  // The rounds in a magazine go back to their stack before it is filled again, and so do rounds
  // of another kind before single rounds of this one go in.
  if (!magazine->mIndivualReload || !(weapon->mAmmo == ammo))
    UnloadRounds(*weapon, weapon->mAmmoCount);
  weapon->mAmmo = ammo;
  // Looked up only now, because the unloading above may have created this stack or moved the
  // list's elements.
  const AmmoObject* stack = FindAmmo(ammo);
  if (stack == nullptr)
  {
    // With single rounds of the same kind, loaded rounds can still be in the weapon here. They go
    // back to the inventory before the weapon's ammo is cleared, since UnloadRounds needs that
    // ammo to know where they belong.
    UnloadRounds(*weapon, weapon->mAmmoCount);
    weapon->mAmmo = AmmoRef();
    LOG_DETAIL("User attempted to reload weapon with non existant ammo: " + UserName());
    return;
  }
  uint32_t taken = 0;
  if (magazine->mIndivualReload)
  {
    if (weapon->mAmmoCount >= magazine->mClipSize)
    {
      LOG_DETAIL("User already at clip capacity: " + UserName());
      return;
    }
    if (stack->mCount == 0)
    {
      LOG_DETAIL("User reloading from empty ammo: " + UserName());
      return;
    }
    taken = 1;
    weapon->mAmmoCount += 1;
  }
  else
  {
    // A short stack fills the magazine partly: 12 rounds for a clip of 30 load 12.
    taken = std::min(stack->mCount, magazine->mClipSize);
    weapon->mAmmoCount = taken;
  }
  // May erase the stack, so its count is read before this. The early returns above skip the
  // endurance cost as well.
  ChangeAmmo(ammo, -static_cast<int32_t>(std::min<uint32_t>(taken, INT32_MAX)));
  mEndurance -= magazine->mEnduranceReload;
}

// The id is stored unchecked; GetEquippedWeaponType reports -1 when it matches no held weapon.
void Player::HandleWeaponSwap(const WeaponPacket& message)
{
  mSelectedWeapon = message.mWeaponInvID;
  BroadcastEquippedWeapon();
}

// A recipe index of zero or more marks a running job, so a second start is ignored until that job
// has ended.
void Player::HandleStartCrafting(const StartCraftingPacket& message)
{
  if (mAlive && mCraftRecipe < 0)
    Craft(message.mRecipe, message.mAmount);
}

void Player::HandleCancelCrafting()
{
  if (!mAlive || mCraftRecipe < 0)
    return;
  // The inputs must be handed back before the clear, which would otherwise lose them.
  mCraftInputs.GiveAllToUser(*this, true);
  mCraftInputs.Clear();
  mCraftRecipe = -1;
  mCraftAmount = mCraftProgress = 0.0f;
  Notify("Crafting cancelled");
  SendCraftingProgress();
}

void Player::HandleHotkey(const HotkeyPacket& message)
{
  // The range check bounds how far a message can grow the list. Slot 4 on a list of two makes it
  // five long, with slots 2 and 3 left at their defaults.
  if (message.mSlot < 0 || message.mSlot >= kMaxHotkeySlots)
    return;
  size_t slot = static_cast<size_t>(message.mSlot);
  if (slot >= mHotkeys.size())
    mHotkeys.resize(slot + 1);
  mHotkeys[slot] = HotkeySlot{message.mSet, message.mWeapon};
}

void Player::Craft(int32_t recipeIndex, float amount)
{
  // The user's handler has refused recipes the content does not have.
  const RecipeData* recipe =
      recipeIndex >= 0 && gMaterials ? gMaterials->GetRecipe(static_cast<uint32_t>(recipeIndex)) : nullptr;
  if (recipe == nullptr)
    return;
  // Limits one job to a total size of 1: with a recipe size of 0.25, an amount of 10 becomes 4. A
  // NaN or negative amount passes through here and is refused by HasCraftingInputs.
  if (amount * recipe->mSize > 1.0f)
    amount = 1.0f / recipe->mSize;
  if (!HasCraftingInputs(*recipe, amount))
  {
    Notify("Insufficient input materials");
    LOG_DETAIL("Insufficient resources for crafting from: " + UserName());
    return;
  }
  // Taken only after every check has passed, so a refused craft leaves the inventory untouched.
  mCraftInputs.TakeRecipeInputs(*this, *recipe, amount);
  mCraftRecipe = recipeIndex;
  mCraftAmount = amount;
  mCraftProgress = 0.0f;
  Notify("Crafting started");
}

// Inputs scale with the amount, while required objects are checked at their full count whatever
// the amount. The slack forgives float rounding: a need of 10 passes with 9.9995 held, since
// 9.9995 * 1.0001 is just above 10.
bool Player::HasCraftingInputs(const RecipeData& recipe, float amount) const
{
  if (!IsPositiveAmount(amount))
    return false;
  for (const InventoryObject& input : recipe.mInputObjects)
  {
    float need = amount * input.mCount;
    if (need > kInputSlack * GetInventoryQuantity(input.mTypeID))
      return false;
    // The inputs leave the first stack: a need too small for its count to show is no craft.
    const InventoryObject* stack = FindInventoryObject(input.mTypeID);
    // The quantity check above sums all stacks, so the first one has to be tested on its own.
    // Multiplying by the slack allows for the rounding of the amount it can give.
    if (need > 0.0f && (stack == nullptr || kInputSlack * StackTake::Amount(stack->mCount, need) < need))
      return false;
  }
  for (const InventoryObject& required : recipe.mRequiredObjects)
    if (required.mCount > kRequiredSlack * GetInventoryQuantity(required.mTypeID))
      return false;
  // Rounds are whole but the need may be a fraction: 5 per unit at an amount of 0.5 needs 2.5, so
  // 2 rounds are refused and 3 accepted.
  for (const RecipeBullet& bullet : recipe.mInputBullets)
  {
    const AmmoObject* stack = FindAmmo(AmmoRef(int16_t(bullet.mAmmoID), int16_t(bullet.mSubTypeID)));
    if (stack == nullptr || static_cast<float>(bullet.mCount) * amount > static_cast<float>(stack->mCount))
      return false;
  }
  for (const RecipeItem& weapon : recipe.mInputWeapons)
    if (static_cast<float>(weapon.mCount) * amount >
        GetInventoryQuantity(ObjectID(eWeapon, static_cast<uint32_t>(weapon.mTypeIndex))))
      return false;
  for (const RecipeItem& armor : recipe.mInputArmor)
    if (static_cast<float>(armor.mCount) * amount >
        GetInventoryQuantity(ObjectID(eArmor, static_cast<uint32_t>(armor.mTypeIndex))))
      return false;
  return true;
}
