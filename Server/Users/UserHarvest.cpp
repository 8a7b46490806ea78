// Gathering from the world: butchering and skinning dead NPCs, harvesting trees and bushes with
// the tool in hand, and picking objects up into the inventory or the hands.

#include "Server/NPCs/NPC.h"
#include "Server/Objects/ContainerObject.h"
#include "Server/Objects/ObjectManager.h"
#include "Server/Players/Player.h"
#include "Server/Users/User.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/NPCData.h"
#include "Shared/Content/ObjectName.h"
#include "Shared/Content/WeaponData.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Protocol/InteractMessages.h"
#include "Shared/Protocol/NPCMessages.h"
#include "Shared/Script/ScriptCall.h"
#include "Shared/World/ObjectData.h"

#include <algorithm>

namespace
{
// What each gathering action costs.
constexpr float kActionEndurance = 10.0f;
constexpr const char* kTooExhausted = "You are too exhausted to perform this action";
constexpr const char* kPickupSound = "Ammobox Pickup";

// What a script's "int CanPickup(User @)" answered: refuse, carry in the hands, or as the type says.
enum PickupAnswer
{
  eRefuse,
  eCarry,
  eAsTyped,
};

// Gives a default id when the materials are not loaded. Both harvest methods test the result with
// IsObjectType before they hand anything out.
ObjectID ItemNamed(const std::string& name)
{
  return gMaterials != nullptr ? gMaterials->GetObjectByName(name) : ObjectID();
}
} // namespace

// Mode 0 takes the meat, any other mode the skin. Needs a player, which both callers in
// UserInteract.cpp have checked along with the reach.
void User::HarvestNPC(NPC& npc, int32_t mode)
{
  if (mNoclip)
  {
    SendMessage("Can not harvest npc while in noclip");
    return;
  }
  const NPCData* type = npc.Type();
  // Meat and skin have a flag each, so taking one leaves the other available.
  uint32_t flag = mode == 0 ? NPCMessages::eHasMeat : NPCMessages::eHasSkin;
  if (type == nullptr || (npc.mFlags & flag) == 0)
    return;
  if (mPlayer->mEndurance < kActionEndurance)
  {
    SendMessage(kTooExhausted);
    return;
  }
  mPlayer->ChangeEndurance(-kActionEndurance);
  // Cleared before the item is handed out, so a second request for the same part stops at the flag
  // test above.
  npc.mFlags &= ~flag;
  bool butcher = mode == 0;
  ObjectID item = ItemNamed(butcher ? type->mMeatName : type->mSkinName);
  // Larger animals give more: a scale of 1.5 and a meat amount of 4 give 6.
  float amount = npc.mScale * (butcher ? type->mMeatAmount : type->mSkinAmount);
  PlaySound(butcher ? "Butcher" : "Skinning", mPlayer->GetPosition(), mPlayer->mSpeed);
  if (!IsObjectType(item.mType))
  {
    LOG_ERROR("Invalid object in NPC harvest data: " + (butcher ? type->mMeatName : type->mSkinName) +
              " does not exist");
    return;
  }
  mPlayer->ChangeInventory(item, amount);
  // Tells the item callbacks which NPC the item came from.
  ObjectRef from;
  from.Set(ObjectRef::eNPC, &npc);
  mPlayer->FireItemCallbacks(butcher ? eButcherSource : eSkinnedSource, from, item, amount);
  SendMessage("You have received " + GetObjectName(item) + " x " + ObjectArray::AmountText(amount) + " (Total: " +
              ObjectArray::AmountText(mPlayer->GetInventoryQuantity(item)) + ")");
}

// Works in steps: tool, endurance, wear on the object, yield, and then removal if it is used up.
// The object may be deleted on return, so callers must not use the reference afterwards.
void User::HarvestObject(Object& object)
{
  if (mNoclip)
  {
    SendMessage("Can not harvest object while in noclip");
    return;
  }
  const ObjectData& type = object.Type();
  // Bare hands count as level 0 with rate 1. Only the selected weapon can improve on that, and
  // only if it has the attribute the object asks for.
  uint32_t level = 0;
  float rate = 1.0f;
  if (!type.mHarvestTool.empty() && gWeapons != nullptr)
  {
    const WeaponObject* weapon = mPlayer->FindWeapon(mPlayer->mSelectedWeapon);
    const WeaponData* weaponType = weapon != nullptr ? gWeapons->GetWeapon(weapon->mTypeID.mID) : nullptr;
    if (const WeaponTrait* trait = weaponType != nullptr ? weaponType->GetAttribute(type.mHarvestTool) : nullptr)
    {
      level = trait->mLevel;
      rate = trait->mRate;
    }
  }
  if (level < type.mHarvestToolLevel)
  {
    SendMessage("Can not harvest this object. Need level " + std::to_string(type.mHarvestToolLevel) + " " +
                type.mHarvestTool + " tool.");
    return;
  }
  // A faster tool makes each action cheaper: a cost of 20 at rate 2 comes to 10.
  float cost = type.mHarvestEndurance / rate;
  float before = mPlayer->mEndurance;
  // Taken before the test below, so an attempt that fails from exhaustion uses up endurance as
  // well. The clamp keeps the value from going below zero.
  mPlayer->mEndurance = std::clamp(before - cost, 0.0f, Player::kMaxVital);
  // Having a little less than the cost is enough: for a cost of 10, 9.5 passes and 9 does not.
  // Written as a negated comparison, it also refuses when either side is not a number.
  if (!(before > 0.9f * cost))
  {
    SendMessage(kTooExhausted);
    return;
  }
  float actions = type.mHarvestActionCount;
  // Each action wears off an equal part: 100 HP and 4 actions make 25 per action. An action count
  // of zero means that one harvest uses the object up, which also keeps the division from running
  // with zero.
  if (actions != 0.0f)
  {
    object.mHP -= type.mHP / actions;
    if (type.mHarvestType == HarvestType::eChop && object.mHP > 0.0f)
    {
      // A tree yields only when it falls.
      object.UpdateTimestamp();
      return;
    }
  }
  ObjectID item = ItemNamed(type.mHarvestResult);
  float amount = object.mScale * type.mHarvestAmount;
  // Picking spreads the yield over the actions, while a chopped object gives the whole amount when
  // it falls.
  if (type.mHarvestType == HarvestType::ePick)
  {
    if (actions != 0.0f)
      amount /= actions;
    // Uses the endurance left after the cost: 100 gives a factor of 1, 50 gives 0.65 and 0 gives
    // 0.3. A share of 2 picked at 50 therefore yields 1.3.
    amount *= mPlayer->mEndurance / 100.0f * 0.7f + 0.3f;
  }
  if (!IsObjectType(item.mType))
    LOG_INFO("Invalid object in harvest data: " + type.mHarvestResult +
             " does not exist. Object Editor Name: " + type.mEditorName);
  else
  {
    mPlayer->ChangeInventory(item, amount);
    ObjectRef from;
    from.Set(ObjectRef::eObject, &object);
    mPlayer->FireItemCallbacks(eHarvestSource, from, item, amount);
    SendMessage("You have received: " + GetObjectName(item) + " x " + ObjectArray::AmountText(amount) +
                " (Total: " + ObjectArray::AmountText(mPlayer->GetInventoryQuantity(item)) + ")");
  }
  // The object stays while it has HP left and is harvested in several actions; otherwise it is
  // removed below.
  if (object.mHP > 0.0f && actions != 0.0f)
  {
    object.UpdateTimestamp();
    return;
  }
  if (!type.mHarvestCompleteSound.empty())
    PlaySound(type.mHarvestCompleteSound, mPlayer->GetPosition(), mPlayer->mSpeed);
  gObjects->DeleteObject(&object);
}

// Containers hand over their contents. Other objects go to the inventory, or to the hands if they
// cannot be stored. Each refusal comes before endurance is spent or the object is touched.
void User::PickupObject(Object& object)
{
  if (mNoclip)
  {
    SendMessage("Can not pick up object while in noclip");
    return;
  }
  if (!object.CanPickup(this))
    return;
  const ObjectData& type = object.Type();
  bool storable = type.mCanBeStored;
  if (type.mCanPickup.Get() != nullptr && object.mScriptObject != nullptr && gScript != nullptr)
  {
    // A script that fails refuses the pickup: nothing is lost.
    ScriptCall call(*gScript, type.mCanPickup.Get());
    if (!call.Ready())
      return;
    call.Context()->SetObject(object.mScriptObject);
    call.Context()->SetArgObject(0, this);
    if (call.Execute(ObjectManager::kScriptSeconds) < 0)
      return;
    // An answer of -1 refuses and 0 sends the object to the hands even if its type can be stored.
    // Any other answer leaves the choice to the type.
    int answer = static_cast<int>(call.Context()->GetReturnDWord());
    if (answer == -1)
      return;
    if (answer == 0)
      storable = false;
  }
  Fpt3 position = mPlayer->GetPosition();
  if (auto* container = dynamic_cast<ContainerObject*>(&object))
  {
    if (mPlayer->mEndurance < kActionEndurance)
    {
      SendMessage("You are too exhausted to pickup this container");
      return;
    }
    mPlayer->ChangeEndurance(-kActionEndurance);
    // The contents belong to the container, so they have to reach the player before the container
    // is deleted.
    container->mContents.GiveAllToUser(*mPlayer, true);
    container->mContents.Clear();
    PlaySound(kPickupSound, position, mPlayer->mSpeed);
    // Only a solid, closed container becomes an item itself; the other kinds existed just to hold
    // their contents and disappear.
    if (!type.mNonPhysicalContainer && !type.mTransparentContainer)
      mPlayer->AddWorldObject(object.mObjectType, object.mScale, object.mHP);
    gObjects->DeleteObject(&object);
    return;
  }
  if (mPlayer->mEndurance < kActionEndurance)
  {
    SendMessage(kTooExhausted);
    return;
  }
  // The hands hold one object. CarryObject overwrites mCarried, so without this test the object
  // held before would be lost.
  if (!storable && mPlayer->mCarried)
  {
    LOG_DETAIL("User: " + mName + " can't carry another object: " + type.mName);
    return;
  }
  LOG_DETAIL("User: " + mName + " picked up object: " + type.mName);
  PlaySound(kPickupSound, position, mPlayer->mSpeed);
  mPlayer->ChangeEndurance(-kActionEndurance);
  if (storable)
  {
    mPlayer->AddWorldObject(object.mObjectType, object.mScale, object.mHP);
    gObjects->DeleteObject(&object);
  }
  else
    CarryObject(object);
}

// Expects empty hands, which PickupObject has checked. Type, scale and health are copied over, so
// a damaged object stays damaged while it is carried.
void User::CarryObject(Object& object)
{
  auto carried = std::make_unique<WorldObject>();
  carried->mTypeID.mID = object.mObjectType;
  carried->mInvID = ObjectArray::NewID();
  carried->mScale = object.mScale;
  carried->mHealth = object.mHP;
  // The object is about to go, so a player who spawns at it must not keep a spawn point that
  // refers to it.
  if (Player* occupant = object.GetSpawnOccupant())
    occupant->SetSpawnPoint(ObjectRef());
  // Copied because the object is deleted before the message that needs these values is built.
  int32_t typeIndex = int32_t(object.mObjectType);
  float scale = object.mScale;
  mPlayer->mCarried = std::move(carried);
  gObjects->DeleteObject(&object);
  Send(InteractMessages::CarriedObject(typeIndex, scale));
}
