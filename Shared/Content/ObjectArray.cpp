/*
 * Keeps a list of owned items and moves amounts in and out of it, or between it and an ItemHolder.
 * Adding merges ammo and stackable kinds into an existing entry of the same type id, whereas
 * taking from a holder appends separate copies. Entries made here draw their inventory id from a
 * shared generator, and RemoveAt and Clear give it back. RemoveAt fills the gap with the last
 * entry, so slot numbers and order do not survive a removal. Load keeps the ids found in the
 * record; ReserveIDs claims them in a separate step.
 */
#include "Shared/Content/ObjectArray.h"
#include "Shared/Content/StackTake.h"

#include "Shared/Content/ItemHolder.h"
#include "Shared/Content/ObjectName.h"
#include "Shared/Content/RecipeData.h"
#include "Shared/FileSystem/IDGenerator.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{
// An entry is at least its type, id, inventory id and a 4-byte value.
constexpr uint32_t kSmallestRecord = 16;

// Weapons and armor never stack: count items of one type, each with its own inventory id.
template <class Item>
void AddConditionedItems(std::vector<std::unique_ptr<UniversalObject>>& objects, uint32_t type, float condition,
                         uint32_t count)
{
  for (uint32_t i = 0; i < count; ++i)
  {
    auto item = std::make_unique<Item>();
    item->mTypeID.mID = type;
    item->mCondition = condition;
    item->mInvID = ObjectArray::NewID();
    objects.push_back(std::move(item));
  }
}
} // namespace

// Parses into a local list first, so a record that fails midway leaves the current objects and
// their ids untouched.
int ObjectArray::Load(PacketData& packet, const SavedItemIDs* translate)
{
  // The minimum size lets the packet reject a count its remaining bytes could not hold, before
  // reserve allocates for it: 160 bytes fit at most 10 entries.
  uint32_t count = packet.GetCount(kSmallestRecord);
  if (packet.IsBad())
  {
    LOG_ERROR("Object array record announces more objects than it holds");
    return -1;
  }
  std::vector<std::unique_ptr<UniversalObject>> loaded;
  loaded.reserve(count);
  for (uint32_t i = 0; i < count; ++i)
  {
    std::unique_ptr<UniversalObject> object;
    int result = UniversalObject::FactoryLoad(packet, translate, object);
    if (result == UniversalObject::kUnknownType)
    {
      LOG_ERROR("Object array record ends at entry " + std::to_string(i) + " of " + std::to_string(count) +
                ": its type is unknown; the " + std::to_string(loaded.size()) + " objects before it are kept");
      // An unknown type has an unknown length, so the next entry's start cannot be found. Stopping
      // here is not treated as a failure by itself.
      break;
    }
    if (result < 0)
      return -1;
    if (object)
      loaded.push_back(std::move(object));
  }
  // Gives back the ids of the old objects, which move assignment alone would not do.
  Clear();
  mObjects = std::move(loaded);
  return packet.IsBad() ? -1 : 0;
}

// Sums all stacks whose low 16 id bits equal ammoType, whatever the upper bits are. A negative or
// larger argument matches nothing, since the masked id stays within 0 to 65535.
int ObjectArray::GetAmmoCount(int ammoType) const
{
  uint32_t total = 0;
  for (const auto& object : mObjects)
  {
    if (object->mTypeID.mType != eAmmo)
      continue;
    auto* ammo = dynamic_cast<const AmmoObject*>(object.get());
    if (ammo && (ammo->mTypeID.mID & 0xFFFFu) == static_cast<uint32_t>(ammoType))
      total += ammo->mCount;
  }
  return static_cast<int>(total);
}

UniversalObject* ObjectArray::GetObjectAt(uint32_t index) const
{
  return index < mObjects.size() ? mObjects[index].get() : nullptr;
}

void ObjectArray::Append(std::unique_ptr<UniversalObject> object)
{
  if (object)
    mObjects.push_back(std::move(object));
}

namespace
{
// Shared by all arrays and not owned here. While it is null, new objects get id 0, which ReleaseID
// skips.
IDGenerator* gInventoryIDs = nullptr;
ObjectArray::ScaleRule gWorldObjectScale;

constexpr float kEmptyStack = 0.001f;
constexpr float kFullHealth = 100.0f;

bool IsStackable(ObjectType type)
{
  return type == eMaterial || type == eProduct || type == eUsableItem;
}
} // namespace

std::string ObjectArray::AmountText(float value)
{
  // Small amounts show more digits: 3.14159 gives 3.14, 42.57 gives 42.6 and 250.4 gives 250. The
  // choice uses the unrounded value, so 9.999 gives 10.00.
  int decimals = value < 10.0f ? 2 : value < 100.0f ? 1 : 0;
  char text[64];
  std::snprintf(text, sizeof(text), "%.*f", decimals, value);
  return text;
}

ObjectArray::~ObjectArray()
{
  // Destroying the vector alone would leave the ids taken in the generator.
  Clear();
}

void ObjectArray::SetIDGenerator(IDGenerator* generator)
{
  gInventoryIDs = generator;
}

void ObjectArray::SetWorldObjectScaleRule(ScaleRule rule)
{
  gWorldObjectScale = std::move(rule);
}

uint32_t ObjectArray::NewID()
{
  return gInventoryIDs ? static_cast<uint32_t>(gInventoryIDs->NewID()) : 0;
}

void ObjectArray::ReleaseID(uint32_t invID)
{
  if (gInventoryIDs && invID != 0)
    gInventoryIDs->ReleaseID(static_cast<int32_t>(invID));
}

void ObjectArray::Save(PacketData& packet) const
{
  packet.AddUInt(GetObjectCount());
  for (const auto& object : mObjects)
    object->Write(packet);
}

// Keeps invID if the generator accepts it and otherwise overwrites it with a fresh one, so the
// caller's object may change identity. An id of 0 is treated as not yet assigned.
void ObjectArray::ReserveID(uint32_t& invID)
{
  if (!gInventoryIDs)
    return;
  if (invID == 0 || !gInventoryIDs->AddID(static_cast<int32_t>(invID)))
    invID = NewID();
}

void ObjectArray::ReserveIDs()
{
  for (const auto& object : mObjects)
    ReserveID(object->mInvID);
}

// Gives the first matching slot or -1. Removals reorder the list, so a slot is good only until the
// next one.
template <class Match>
int ObjectArray::Find(Match match) const
{
  for (size_t i = 0; i < mObjects.size(); ++i)
    if (match(*mObjects[i]))
      return static_cast<int>(i);
  return -1;
}

void ObjectArray::AddAmmo(AmmoRef ammo, uint32_t count)
{
  if (ammo.Packed() == 0xFFFFFFFFu)
  {
    ErrorLog::Write(__FILE_NAME__, "ObjectArray::AddAmmo", __LINE__, 1, "AddAmmo tried to add invalid object");
    return;
  }
  ObjectID id(eAmmo, ammo.Packed());
  int slot = Find([&](const UniversalObject& object) { return object.mTypeID == id; });
  if (slot >= 0)
  {
    if (auto* stack = dynamic_cast<AmmoObject*>(mObjects[slot].get()))
    {
      stack->mCount += count;
      return;
    }
  }
  auto stack = std::make_unique<AmmoObject>();
  stack->mTypeID = id;
  stack->mCount = count;
  stack->mInvID = NewID();
  mObjects.push_back(std::move(stack));
}

void ObjectArray::AddInv(ObjectID id, float amount)
{
  if (id.mID == 0xFFFFFFFFu || !IsStackable(id.mType))
  {
    ErrorLog::Write(__FILE_NAME__, "ObjectArray::AddInv", __LINE__, 1, "AddInv tried to add invalid object");
    return;
  }
  int slot = Find([&](const UniversalObject& object) { return object.mTypeID == id; });
  if (slot >= 0)
  {
    if (auto* stack = dynamic_cast<InventoryObject*>(mObjects[slot].get()))
    {
      stack->mCount += amount;
      return;
    }
  }
  auto stack = std::make_unique<InventoryObject>(id.mType);
  stack->mTypeID = id;
  stack->mCount = amount;
  stack->mInvID = NewID();
  mObjects.push_back(std::move(stack));
}

void ObjectArray::AddWeapon(uint32_t type, float condition, uint32_t count)
{
  if (type == 0xFFFFFFFFu)
  {
    ErrorLog::Write(__FILE_NAME__, "ObjectArray::AddWeapon", __LINE__, 1, "AddWeapon tried to add invalid object");
    return;
  }
  AddConditionedItems<WeaponObject>(mObjects, type, condition, count);
}

void ObjectArray::AddArmor(uint32_t type, float condition, uint32_t count)
{
  if (type == 0xFFFFFFFFu)
  {
    ErrorLog::Write(__FILE_NAME__, "ObjectArray::AddArmor", __LINE__, 1, "AddArmor tried to add invalid object");
    return;
  }
  AddConditionedItems<ArmorObject>(mObjects, type, condition, count);
}

void ObjectArray::AddWorldObject(uint32_t type, uint32_t count)
{
  if (type == 0xFFFFFFFFu)
  {
    ErrorLog::Write(__FILE_NAME__, "ObjectArray::AddWorldObject", __LINE__, 1,
                    "AddWorldObject tried to add invalid object");
    return;
  }
  // The rule is asked once per object, so each may come out with its own scale; without a rule the
  // scale is 1.
  for (uint32_t i = 0; i < count; ++i)
    AppendWorldObject(type, gWorldObjectScale ? gWorldObjectScale(type) : 1.0f, kFullHealth);
}

void ObjectArray::AddWorldObjectDetailed(uint32_t type, float scale, float health)
{
  if (type == 0xFFFFFFFFu)
  {
    ErrorLog::Write(__FILE_NAME__, "ObjectArray::AddWorldObjectDetailed", __LINE__, 1,
                    "AddWorldObject tried to add invalid object");
    return;
  }
  AppendWorldObject(type, scale, health);
}

void ObjectArray::AppendWorldObject(uint32_t type, float scale, float health)
{
  auto worldObject = std::make_unique<WorldObject>();
  worldObject->mTypeID.mID = type;
  worldObject->mScale = scale;
  worldObject->mHealth = health;
  worldObject->mInvID = NewID();
  mObjects.push_back(std::move(worldObject));
}

void ObjectArray::AddObject(const UniversalObject& object)
{
  // Stackables merge by amount, so the source's inventory id is not carried over. Other kinds are
  // cloned and then given their own id, because two objects sharing one would both release it.
  if (auto* ammo = dynamic_cast<const AmmoObject*>(&object))
    return AddAmmo(ammo->GetAmmo(), ammo->mCount);
  if (auto* item = dynamic_cast<const InventoryObject*>(&object))
    return AddInv(item->mTypeID, item->mCount);
  std::unique_ptr<UniversalObject> copy = object.Clone();
  if (!copy)
    return;
  copy->mInvID = NewID();
  mObjects.push_back(std::move(copy));
}

// slot must be valid, as it is indexed unchecked; the callers here pass a result of Find. An
// amount that uses up the stack removes the entry.
void ObjectArray::Reduce(uint32_t slot, float amount)
{
  UniversalObject& object = *mObjects[slot];
  float left = object.GetAmountFloat() - amount;
  // Written as a negation so that NaN also removes the entry. With 2.0005 held and 2 taken, about
  // 0.0005 is left, which is below the limit.
  if (!(left >= kEmptyStack))
    return RemoveAt(slot);
  if (auto* item = dynamic_cast<InventoryObject*>(&object))
    item->mCount = left;
  else if (auto* ammo = dynamic_cast<AmmoObject*>(&object))
    ammo->mCount = static_cast<uint32_t>(left);
}

void ObjectArray::RemoveInv(ObjectID id, float amount)
{
  int slot = Find([&](const UniversalObject& object) { return object.mTypeID == id; });
  if (slot >= 0)
    Reduce(static_cast<uint32_t>(slot), amount);
}

void ObjectArray::RemoveInvByID(uint32_t invID, float amount)
{
  int slot = Find([&](const UniversalObject& object) { return object.mInvID == invID; });
  if (slot >= 0)
    Reduce(static_cast<uint32_t>(slot), amount);
}

void ObjectArray::RemoveAmmo(AmmoRef ammo, int32_t count)
{
  ObjectID id(eAmmo, ammo.Packed());
  int slot = Find([&](const UniversalObject& object) { return object.mTypeID == id; });
  auto* stack = slot >= 0 ? dynamic_cast<AmmoObject*>(mObjects[slot].get()) : nullptr;
  if (!stack)
    return;
  // Signed 64-bit math keeps an overdraw negative: 3 - 5 is -2 and removes the stack, where
  // unsigned math would wrap to a huge count.
  int64_t left = int64_t(stack->mCount) - count;
  if (left <= 0)
    RemoveAt(static_cast<uint32_t>(slot));
  else
    stack->mCount = static_cast<uint32_t>(left);
}

// slot advances only when nothing was removed, so the entry swapped in is tested too. For types A,
// B, A and count 2, removing slot 0 gives A, B, then slot 0 again gives B.
void ObjectArray::RemoveUpTo(ObjectType kind, uint32_t type, int32_t count)
{
  uint32_t slot = 0;
  while (count > 0 && slot < mObjects.size())
  {
    if (mObjects[slot]->mTypeID == ObjectID(kind, type))
    {
      RemoveAt(slot); // the former last object is now in this slot
      --count;
    }
    else
      ++slot;
  }
}

void ObjectArray::RemoveWeapons(uint32_t type, int32_t count)
{
  RemoveUpTo(eWeapon, type, count);
}

void ObjectArray::RemoveArmor(uint32_t type, int32_t count)
{
  RemoveUpTo(eArmor, type, count);
}

void ObjectArray::RemoveByInvID(uint32_t invID)
{
  int slot = Find([&](const UniversalObject& object) { return object.mInvID == invID; });
  if (slot >= 0)
    RemoveAt(static_cast<uint32_t>(slot));
}

void ObjectArray::RemoveAt(uint32_t slot)
{
  if (slot >= mObjects.size())
    return;
  ReleaseID(mObjects[slot]->mInvID);
  // Constant-time removal at the price of order. If slot is the last one, the pointer is moved
  // onto itself, which unique_ptr tolerates, and pop_back destroys it.
  mObjects[slot] = std::move(mObjects.back());
  mObjects.pop_back();
}

void ObjectArray::Clear()
{
  for (const auto& object : mObjects)
    ReleaseID(object->mInvID);
  mObjects.clear();
}

// AddObject makes merged or cloned entries with ids of the target's own, so clearing here
// afterwards releases only this array's ids. other must be a different array.
void ObjectArray::MoveAllTo(ObjectArray& other)
{
  for (const auto& object : mObjects)
    other.AddObject(*object);
  Clear();
}

std::string ObjectArray::ReceiptNotice(const UniversalObject& object, float total)
{
  std::string name = GetObjectName(object.mTypeID);
  if (IsStackable(object.mTypeID.mType))
    return "You have received: " + name + " x " + AmountText(object.GetAmountFloat()) + " (Total: " +
           AmountText(total) + ")";
  // The small addition keeps a float just under a whole number from losing one: 2.9995 becomes
  // 3.0005 and prints 3.
  std::string whole = std::to_string(static_cast<int64_t>(total + 0.001f));
  int count = object.GetAmountInt();
  if (count == 1)
    return "You have received: " + name + " (Total: " + whole + ")";
  return "You have received: " + name + " x " + std::to_string(count) + " (Total: " + whole + ")";
}

// Stackables scale with the fractional runs, counted items with whole runs: at 2.5 runs, an input
// of 4 removes 10, and a weapon count of 1 removes 2.
void ObjectArray::RemoveRecipeInputs(const RecipeData& recipe, float runs)
{
  int32_t whole = static_cast<int32_t>(runs);
  for (const InventoryObject& input : recipe.mInputObjects)
    RemoveInv(input.mTypeID, runs * input.mCount);
  for (const RecipeBullet& bullet : recipe.mInputBullets)
    RemoveAmmo(AmmoRef(int16_t(bullet.mAmmoID), int16_t(bullet.mSubTypeID)), whole * int32_t(bullet.mCount));
  for (const RecipeItem& weapon : recipe.mInputWeapons)
    RemoveWeapons(uint32_t(weapon.mTypeIndex), whole * int32_t(weapon.mCount));
  for (const RecipeItem& armor : recipe.mInputArmor)
    RemoveArmor(uint32_t(armor.mTypeIndex), whole * int32_t(armor.mCount));
}

void ObjectArray::AddRecipeOutputs(const RecipeData& recipe, float runs)
{
  uint32_t whole = static_cast<uint32_t>(runs);
  for (const InventoryObject& output : recipe.mOutputObjects)
    AddInv(output.mTypeID, runs * output.mCount);
  for (const RecipeBullet& bullet : recipe.mOutputBullets)
    AddAmmo(AmmoRef(int16_t(bullet.mAmmoID), int16_t(bullet.mSubTypeID)), uint32_t(float(bullet.mCount) * runs));
  // New weapons and armor start at condition 1.
  for (const RecipeItem& weapon : recipe.mOutputWeapons)
    AddWeapon(uint32_t(weapon.mTypeIndex), 1.0f, whole * weapon.mCount);
  for (const RecipeItem& armor : recipe.mOutputArmor)
    AddArmor(uint32_t(armor.mTypeIndex), 1.0f, whole * armor.mCount);
  for (const RecipeItem& object : recipe.mOutputWorldObjects)
    AddWorldObject(uint32_t(object.mTypeIndex), whole * object.mCount);
}

void ObjectArray::AppendCopy(const UniversalObject& object)
{
  std::unique_ptr<UniversalObject> copy = object.Clone();
  copy->mInvID = NewID();
  mObjects.push_back(std::move(copy));
}

// Adds first so the total in the notice includes this object.
void ObjectArray::GiveObject(const UniversalObject& object, ItemHolder& holder, bool notify)
{
  holder.AddObject(object);
  if (notify)
    holder.Notify(ReceiptNotice(object, holder.GetInventoryQuantity(object.mTypeID)));
}

void ObjectArray::GiveAllToUser(ItemHolder& holder, bool notify) const
{
  for (const auto& object : mObjects)
    GiveObject(*object, holder, notify);
}

void ObjectArray::TakeInvFromPlayer(ItemHolder& holder, ObjectID id, float amount)
{
  const InventoryObject* held = holder.FindInventoryObject(id);
  // What the stack measures as gone, never more than it holds, so neither a short stack nor a
  // change too small for its count can be turned into more items.
  float taken = held != nullptr ? StackTake::Amount(held->mCount, amount) : 0.0f;
  if (!(taken > 0.0f))
    return;
  std::unique_ptr<UniversalObject> copy = held->Clone();
  static_cast<InventoryObject&>(*copy).mCount = taken;
  copy->mInvID = NewID();
  mObjects.push_back(std::move(copy));
  // Last, because held is not read after this point and the holder may drop the stack.
  holder.ChangeInventory(id, -taken);
}

void ObjectArray::TakeAmmoFromPlayer(ItemHolder& holder, AmmoRef ammo, int32_t count)
{
  const AmmoObject* held = holder.FindAmmo(ammo);
  if (held == nullptr || count <= 0)
    return;
  // count is known to be positive here, so the cast cannot wrap; the smaller value limits the take
  // to what is held.
  uint32_t taken = std::min(static_cast<uint32_t>(count), held->mCount);
  std::unique_ptr<UniversalObject> copy = held->Clone();
  static_cast<AmmoObject&>(*copy).mCount = taken;
  copy->mInvID = NewID();
  mObjects.push_back(std::move(copy));
  holder.ChangeAmmo(ammo, -static_cast<int32_t>(taken));
}

void ObjectArray::TakeWeaponsFromPlayer(ItemHolder& holder, uint32_t type, int32_t count)
{
  for (int32_t i = 0; i < count; ++i)
  {
    // Looked up anew on each pass because the previous weapon has been removed. Running out early
    // ends the loop with fewer than count taken.
    const WeaponObject* weapon = holder.FindWeaponOfType(type);
    if (weapon == nullptr)
      return;
    // Copy before removal, since weapon points at the holder's own object.
    AppendCopy(*weapon);
    holder.RemoveObject(weapon->mInvID);
  }
}

void ObjectArray::TakeArmorFromPlayer(ItemHolder& holder, uint32_t type, int32_t count)
{
  for (int32_t i = 0; i < count; ++i)
  {
    const ArmorObject* armor = holder.FindArmorOfType(type);
    if (armor == nullptr)
      return;
    AppendCopy(*armor);
    holder.RemoveObject(armor->mInvID);
  }
}

// For a stackable that is both required and an input, takes the larger of the two amounts, not
// their sum, from a holder that has enough. With 2 required, 1.5 per run and 4 runs, the first
// loop takes 2 and the second 6 - 2 = 4.
void ObjectArray::TakeRecipeInputs(ItemHolder& holder, const RecipeData& recipe, float runs)
{
  int32_t whole = static_cast<int32_t>(runs);
  for (const InventoryObject& required : recipe.mRequiredObjects)
    TakeInvFromPlayer(holder, required.mTypeID, required.mCount);
  for (const InventoryObject& input : recipe.mInputObjects)
  {
    float amount = runs * input.mCount;
    for (const InventoryObject& required : recipe.mRequiredObjects)
      if (required.mTypeID == input.mTypeID)
        amount -= required.mCount;
    // With the same recipe and 1 run the rest is 1.5 - 2 = -0.5, so the required part already
    // covers it.
    if (amount > 0.0f)
      TakeInvFromPlayer(holder, input.mTypeID, amount);
  }
  for (const RecipeBullet& bullet : recipe.mInputBullets)
    TakeAmmoFromPlayer(holder, AmmoRef(int16_t(bullet.mAmmoID), int16_t(bullet.mSubTypeID)),
                       whole * int32_t(bullet.mCount));
  for (const RecipeItem& weapon : recipe.mInputWeapons)
    TakeWeaponsFromPlayer(holder, uint32_t(weapon.mTypeIndex), whole * int32_t(weapon.mCount));
  for (const RecipeItem& armor : recipe.mInputArmor)
    TakeArmorFromPlayer(holder, uint32_t(armor.mTypeIndex), whole * int32_t(armor.mCount));
}
