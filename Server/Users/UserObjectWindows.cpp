// The windows of smelters, generators and containers (messages 8/3, 8/4 and 8/5). Each acts only
// on the user's target, when it is an object of the window's class within reach.

#include "Server/Objects/ContainerObject.h"
#include "Server/Objects/FurnaceObject.h"
#include "Server/Objects/GeneratorObject.h"
#include "Server/Objects/ObjectManager.h"
#include "Server/Players/Player.h"
#include "Server/Trade/ItemTransfer.h"
#include "Server/Users/User.h"
#include "Shared/Content/MaterialData.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/ProductData.h"
#include "Shared/Content/RecipeData.h"
#include "Shared/Content/StackTake.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/World/ObjectData.h"

#include <algorithm>
#include <cmath>

namespace
{
// Runs the smelter, generator and container windows for one user. Each handler decodes its packet,
// casts the user's target to its own class and gives up when the cast fails, then branches on a
// sub-command or a direction. A smelter follows a state machine: fuel, recipe and start are
// accepted only while it is idle, and output is handed out only once it is finished. Fuel and
// batch amounts are checked against what the player holds and what the object can take before
// anything leaves the inventory.
enum SmelterSub : uint8_t
{
  eFuel = 0,
  eRecipe = 1,
  eStart = 2,
  eTakeOutput = 3,
  eStop = 4,
};

// eSwitch reads mOn from the packet, eAddFuel reads mInvID and mAmount, and eTakeFuel needs
// nothing more.
enum GeneratorSub : uint8_t
{
  eSwitch = 0,
  eAddFuel = 1,
  eTakeFuel = 2,
};

// A smelter needs power this many times the slot's worth of fuel before it refuses to start.
constexpr float kFuelTolerance = 1.0001f;

// Also covers a furnace without a recipe, whose mRecipe is -1: the result is nullptr. The sign is
// tested before the cast, because uint32_t(-1) would be a huge index.
const RecipeData* FindRecipe(int32_t index)
{
  if (gMaterials == nullptr || index < 0 || uint32_t(index) >= gMaterials->GetRecipeCount())
    return nullptr;
  return gMaterials->GetRecipe(uint32_t(index));
}

// Without loaded content everything is worth 0, which the fuel handlers treat as not being a fuel.
float FuelValue(ObjectID id)
{
  return gMaterials != nullptr ? gMaterials->GetFuelValue(id) : 0.0f;
}

// Only materials and products carry a quality. Any other kind rates 0, so it cannot serve a recipe
// whose mHeatQuality is above 0.
float FuelQuality(ObjectID id)
{
  if (gMaterials == nullptr)
    return 0.0f;
  if (id.mType == eMaterial && id.mID < gMaterials->GetMaterialCount())
    return gMaterials->GetMaterial(id.mID)->mFuelQuality;
  if (id.mType == eProduct && id.mID < gMaterials->GetProductCount())
    return gMaterials->GetProduct(id.mID)->mFuelQuality;
  return 0.0f;
}

// Both fuel handlers ask this before they look the fuel up by type with FindInventoryObject.
bool IsStackable(ObjectType type)
{
  return type == eMaterial || type == eProduct || type == eUsableItem;
}

// A fuel slot's contents back to the player; the slot is empty afterwards.
void ReturnFuel(FuelSlot& slot, Player& player)
{
  if (slot.IsEmpty())
    return;
  // The type and count are read here, before Empty resets the slot.
  player.ChangeInventory(slot.mItem.mTypeID, slot.mItem.mCount);
  slot.Empty();
}

// Overwrites whatever the slot holds, so callers must empty it first: SetSmelterFuel refuses a
// filled slot, and AddGeneratorFuel gives the old fuel back.
void FillSlot(FuelSlot& slot, ObjectID fuel, float count)
{
  slot.mItem = InventoryObject(fuel.mType);
  slot.mItem.mTypeID = fuel;
  slot.mItem.mCount = count;
}

// A smelter's state after a change a user made.
void SetSmelterState(FurnaceObject& furnace, FurnaceObject::State state)
{
  furnace.mState = state;
  furnace.UpdateTimestamp();
}
} // namespace

void User::InteractSmelterMenu(PacketData& message)
{
  SmelterPacket packet;
  Decode(message, packet);
  // The cast yields nullptr for a null target as well as for an object of another class, so one
  // test covers both.
  auto* furnace = dynamic_cast<FurnaceObject*>(TargetObjectInReach());
  if (furnace == nullptr)
    return;
  // The three setup commands have the lowest values, so one comparison picks them out. Taking
  // output and stopping pass through to their own state checks below.
  if (packet.mSub <= eStart && furnace->mState != FurnaceObject::eIdle)
  {
    // Indexed by mSub, so the texts must stay in the order eFuel, eRecipe, eStart. The test above
    // keeps the index at 2 or less.
    static constexpr const char* kActive[] = {"Can not assign fuel to active smelter",
                                              "Can not change recipe of active smelter",
                                              "Can not change state of active smelter"};
    if (furnace->mState == FurnaceObject::eSmelting)
      SendMessage(kActive[packet.mSub]);
    else if (furnace->mState == FurnaceObject::eFinished)
      SendMessage("Remove output first");
    return;
  }
  switch (packet.mSub)
  {
  case eFuel:
    SetSmelterFuel(*furnace, packet.mFuel, packet.mAmount);
    return;
  case eRecipe:
    SetSmelterRecipe(*furnace, packet.mRecipe, packet.mAmount);
    return;
  case eStart:
    StartSmelter(*furnace);
    return;
  case eTakeOutput:
    if (furnace->mState == FurnaceObject::eFinished)
      TakeSmelterOutput(*furnace);
    return;
  case eStop:
    // Stopping discards the progress but leaves recipe, batch and contents in place, so the same
    // batch can be started again or cleared with recipe -1.
    if (furnace->mState == FurnaceObject::eSmelting || furnace->mState == FurnaceObject::eWaitingForPower)
    {
      furnace->mProgress = 0.0f;
      SetSmelterState(*furnace, FurnaceObject::eIdle);
      SendWindowState(*furnace);
    }
    return;
  default:
    return;
  }
}

// An ID of type eNoObjectType asks for the fuel back. Otherwise the slot must be empty: fuel is
// neither topped up nor swapped here, unlike in AddGeneratorFuel.
void User::SetSmelterFuel(FurnaceObject& furnace, ObjectID fuel, float amount)
{
  if (fuel.mType == eNoObjectType)
  {
    ReturnFuel(furnace.mFuel, *mPlayer);
    return;
  }
  amount = std::min(amount, furnace.Type().mCapacityFuel);
  const InventoryObject* stack = IsStackable(fuel.mType) ? mPlayer->FindInventoryObject(fuel) : nullptr;
  // The comparisons are written negated so that a NaN amount, for which each comparison is false,
  // is refused too.
  if (stack == nullptr || !(amount <= mPlayer->GetInventoryQuantity(fuel)) || !furnace.mFuel.IsEmpty() ||
      !(FuelValue(fuel) > 0.0f))
    return;
  // The amount really moved may differ from the request, so this one value is both taken from the
  // player and put into the slot.
  float moved = StackTake::Amount(stack->mCount, amount);
  if (!(moved > 0.0f))
    return;
  mPlayer->ChangeInventory(fuel, -moved);
  FillSlot(furnace.mFuel, fuel, moved);
  SendWindowState(furnace);
}

// Index -1 clears the recipe and gives the stored ingredients back. Any other index is accepted
// only while no recipe is set, so the contents always belong to one batch. The amount is cut first
// by size, then by power, then to whole runs, and only the final figure is checked against the
// player's ingredients.
void User::SetSmelterRecipe(FurnaceObject& furnace, int32_t index, float amount)
{
  if (index == -1)
  {
    if (furnace.mRecipe != -1)
    {
      furnace.mContents.GiveAllToUser(*mPlayer, false);
      furnace.mContents.Clear();
      furnace.mRecipe = -1;
      furnace.mBatchAmount = 0.0f;
    }
    SendWindowState(furnace);
    return;
  }
  const RecipeData* recipe = FindRecipe(index);
  if (recipe == nullptr)
    return;
  // Replacing a recipe takes two steps, first -1 and then the new index. Until then the client is
  // just sent the current state again.
  if (furnace.mRecipe != -1)
  {
    SendWindowState(furnace);
    return;
  }
  const ObjectData& type = furnace.Type();
  // With a capacity of 10, a recipe size of 2 and 8 runs asked for, 16 exceeds 10 and the amount
  // becomes 10 / 2 = 5.
  if (type.mCapacityRecipe < recipe->mSize * amount)
  {
    if (!(recipe->mSize > 0.0f))
    {
      LOG_ERROR("Zero recipe size detected: " + recipe->mName);
      return;
    }
    amount = type.mCapacityRecipe / recipe->mSize;
  }
  if (type.mPowerMax > 0.0f)
  {
    // Heat is turned into power and added to the recipe's own power. With heat 4, 2 power per heat
    // and power 1, a run needs 9, so a maximum of 36 allows 4 runs.
    float perRun = recipe->mHeat * type.mPowerPerHeat + recipe->mPower;
    if (type.mPowerMax < perRun * amount)
    {
      amount = type.mPowerMax / perRun;
      if (recipe->mIsIntegralRecipe && amount < 1.0f)
        SendMessage("Object does not have enough power capacity to complete this recipe");
    }
  }
  else if (recipe->mPower > 0.0f)
  {
    LOG_ERROR("Attempting to craft power based recipe on powerless object: " + recipe->mName + ":" + type.mName);
    return;
  }
  // Rounding comes after both limits, since they can leave a fraction: 3.7 runs become 3, and 0.6
  // becomes 0 and is refused below.
  if (recipe->mIsIntegralRecipe)
    amount = std::floor(amount);
  if (!(amount > 0.0f))
    return;
  if (mPlayer->HasCraftingInputs(*recipe, amount))
  {
    furnace.mContents.TakeRecipeInputs(*mPlayer, *recipe, amount);
    furnace.mRecipe = index;
    furnace.mBatchAmount = amount;
  }
  else
    SendMessage("Insufficient input ingredients");
  SendWindowState(furnace);
}

// Checks fuel only where the object has a fuel slot. An object with neither a slot nor power for
// heat can run only recipes that need no heat.
void User::StartSmelter(FurnaceObject& furnace)
{
  const RecipeData* recipe = FindRecipe(furnace.mRecipe);
  if (recipe == nullptr)
    return;
  const ObjectData& type = furnace.Type();
  if (type.mCapacityFuel > 0.0f)
  {
    const InventoryObject& fuel = furnace.mFuel.mItem;
    if (furnace.mFuel.IsEmpty() && recipe->mHeat > 0.0f)
    {
      SendMessage("Recipe requires fuel");
      return;
    }
    if (FuelQuality(fuel.mTypeID) < recipe->mHeatQuality)
    {
      SendMessage("Recipe requires " + FloatToString(recipe->mHeatQuality, 0) + " quality fuel.");
      return;
    }
    float need = recipe->mHeat * furnace.mBatchAmount * type.mFuelUsage;
    float value = FuelValue(fuel.mTypeID);
    // The tolerance absorbs rounding: 5 units worth 2 each pass for a need of 10.0005, as the
    // limit is 10.001.
    if (need > value * fuel.mCount * kFuelTolerance)
    {
      // Dividing by the value of one unit turns the need into a count of this fuel: a need of 12
      // at value 4 shows as 3.
      SendMessage("Recipe requires " + FloatToString(need / value, 2) + " fuel");
      return;
    }
  }
  else if (!(type.mPowerPerHeat > 0.0f) && recipe->mHeat > 0.0f)
  {
    SendMessage("Recipe requires fuel");
    return;
  }
  SetSmelterState(furnace, FurnaceObject::eSmelting);
  gObjects->EnableProcessing(furnace);
  SendWindowState(furnace);
}

// The caller has checked that the state is eFinished. Crafting callbacks and statistics read
// mRecipe and mBatchAmount, so both must run before those fields are reset.
void User::TakeSmelterOutput(FurnaceObject& furnace)
{
  furnace.mContents.GiveAllToUser(*mPlayer, true);
  furnace.mContents.Clear();
  if (const RecipeData* recipe = FindRecipe(furnace.mRecipe))
  {
    mPlayer->FireCraftingCallbacks(uint32_t(furnace.mRecipe), furnace.mBatchAmount);
    mPlayer->Count(&PlayerStatBlock::mSmeltedAmount, recipe->mSize * furnace.mBatchAmount);
  }
  furnace.mBatchAmount = 0.0f;
  furnace.mProgress = 0.0f;
  furnace.mRecipe = -1;
  SetSmelterState(furnace, FurnaceObject::eIdle);
  SendWindowState(furnace);
}

void User::InteractGeneratorMenu(PacketData& message)
{
  GeneratorPacket packet;
  Decode(message, packet);
  auto* generator = dynamic_cast<GeneratorObject*>(TargetObjectInReach());
  if (generator == nullptr)
    return;
  switch (packet.mSub)
  {
  case eSwitch:
    // Only switching on needs fuel; switching off always goes through.
    if (packet.mOn && generator->mFuel.IsEmpty())
    {
      SendMessage("Generator needs fuel to start");
      return;
    }
    generator->mState = packet.mOn ? 1 : 0;
    generator->UpdateTimestamp();
    gObjects->EnableProcessing(*generator);
    SendWindowState(*generator);
    return;
  case eAddFuel:
    AddGeneratorFuel(*generator, packet.mInvID, packet.mAmount);
    return;
  case eTakeFuel:
    ReturnFuel(generator->mFuel, *mPlayer);
    return;
  default:
    return;
  }
}

// Tops up a slot that holds the same fuel; a different fuel is first returned to the player. An
// amount of zero or less asks for as much as fits.
void User::AddGeneratorFuel(GeneratorObject& generator, uint32_t invID, float amount)
{
  const UniversalObject* item = mPlayer->FindObjectById(invID);
  if (item == nullptr || !IsStackable(item->mTypeID.mType) || !(FuelValue(item->mTypeID) > 0.0f) ||
      std::isnan(amount))
    return;
  ObjectID fuel = item->mTypeID;
  float held = mPlayer->FindInventoryObject(fuel)->mCount;
  if (!(held > 0.0f))
    return;
  float capacity = generator.Type().mCapacityFuel;
  float adding = std::min(held, amount > 0.0f ? amount : capacity);
  FuelSlot& slot = generator.mFuel;
  // With a capacity of 10 and 7 already in the slot, a request for 5 is cut to 3.
  if (!slot.IsEmpty() && slot.mItem.mTypeID == fuel)
    adding = std::min(adding, capacity - slot.mItem.mCount);
  else
  {
    ReturnFuel(slot, *mPlayer);
    adding = std::min(adding, capacity);
  }
  // The stack is looked up again because ReturnFuel may have changed the inventory since the first
  // lookup.
  adding = StackTake::Amount(mPlayer->FindInventoryObject(fuel)->mCount, adding);
  if (!(adding > 0.0f))
    return;
  if (slot.IsEmpty())
    FillSlot(slot, fuel, adding);
  else
    slot.mItem.mCount += adding;
  mPlayer->ChangeInventory(fuel, -adding);
  SendWindowState(generator);
}

void User::InteractContainerMenu(PacketData& message)
{
  TransferPacket packet;
  // One byte ahead of the transfer is read and dropped, so that Decode starts at the packet
  // itself.
  message.GetByte();
  Decode(message, packet);
  auto* container = dynamic_cast<ContainerObject*>(TargetObjectInReach());
  if (container == nullptr)
    return;
  const ObjectData& type = container->Type();
  // Either flag makes the container one that can only be emptied, and one that disappears with its
  // last item.
  bool bundle = type.mTransparentContainer || type.mNonPhysicalContainer;
  if (packet.mDirection != 0)
  {
    if (bundle)
      SendMessage("Can not add items to this container");
    else
      ItemTransfer::PlayerToArray(*mPlayer, packet.mInvID, packet.mAmount, container->mContents);
    return;
  }
  ItemTransfer::Result result =
    ItemTransfer::ArrayToPlayer(container->mContents, packet.mInvID, packet.mAmount, *mPlayer, true);
  if (result == ItemTransfer::eMoved && bundle && container->mContents.GetObjectCount() == 0)
  {
    // The last stack out of a dropped bundle: the bundle goes and its window closes.
    SendWindowState(*container);
    // The target is cleared before the object is deleted, so the user is not left pointing at it.
    mInteractionTarget.Clear();
    gObjects->DeleteObject(container);
  }
}
