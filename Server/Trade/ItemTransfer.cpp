#include "Server/Trade/ItemTransfer.h"

#include "Server/Players/Player.h"
#include "Shared/Content/ObjectArray.h"
#include "Shared/Content/UniversalObject.h"

#include <cmath>

namespace ItemTransfer
{
const UniversalObject* FindInArray(const ObjectArray& array, uint32_t invID)
{
  for (uint32_t i = 0; i < array.GetObjectCount(); ++i)
    if (array.GetObjectAt(i)->mInvID == invID)
      return array.GetObjectAt(i);
  return nullptr;
}

namespace
{
bool IsWhole(ObjectType kind)
{
  return kind == eWeapon || kind == eArmor || kind == eWorldObject;
}

// The amount of a stack that moves, or a negative value when the move is cancelled.
float StackAmount(float held, float asked)
{
  if (!(asked > 0.0f) || !std::isfinite(asked) || asked > held + 1.0f)
    return -1.0f;
  return asked > held ? held : asked;
}

// The rounds that move, or 0 when the move is cancelled.
int32_t Rounds(uint32_t held, float asked)
{
  if (!(asked >= 1.0f) || !std::isfinite(asked) || asked > float(INT32_MAX))
    return 0;
  auto rounds = static_cast<int32_t>(asked);
  return int64_t(held) < rounds ? 0 : rounds;
}

// How much of the element moves: 1 for a whole piece, the stack's share, or the rounds; 0 or
// less cancels.
float MovingAmount(const UniversalObject& item, float asked)
{
  if (IsWhole(item.mTypeID.mType))
    return 1.0f;
  if (item.mTypeID.mType == eAmmo)
    return float(Rounds(static_cast<const AmmoObject&>(item).mCount, asked));
  return StackAmount(static_cast<const InventoryObject&>(item).mCount, asked);
}

// Adds `amount` of the item to the array (a copy for whole pieces).
void AddTo(ObjectArray& to, const UniversalObject& item, float amount)
{
  if (IsWhole(item.mTypeID.mType))
    to.AddObject(item);
  else if (item.mTypeID.mType == eAmmo)
    to.AddAmmo(static_cast<const AmmoObject&>(item).GetAmmo(), uint32_t(amount));
  else
    to.AddInv(item.mTypeID, amount);
}

void RemoveFrom(ObjectArray& from, const UniversalObject& item, float amount)
{
  uint32_t invID = item.mInvID;
  if (IsWhole(item.mTypeID.mType))
    from.RemoveByInvID(invID);
  else if (item.mTypeID.mType == eAmmo)
    from.RemoveAmmo(static_cast<const AmmoObject&>(item).GetAmmo(), int32_t(amount));
  else
    from.RemoveInvByID(invID, amount);
}
// The element of the array with that inventory id and how much of it moves; eMoved when it may.
Result Prepare(const ObjectArray& from, uint32_t invID, float amount, const UniversalObject*& item, float& moving)
{
  item = FindInArray(from, invID);
  if (item == nullptr)
    return eMissing;
  moving = MovingAmount(*item, amount);
  return moving > 0.0f ? eMoved : eCancelled;
}
} // namespace

Result PlayerToArray(Player& player, uint32_t invID, float amount, ObjectArray& to)
{
  const UniversalObject* item = player.FindObjectById(invID);
  if (item == nullptr)
    return eMissing;
  float moving = MovingAmount(*item, amount);
  if (!(moving > 0.0f))
    return eCancelled;
  AddTo(to, *item, moving);
  if (IsWhole(item->mTypeID.mType))
    player.RemoveObject(invID);
  else if (item->mTypeID.mType == eAmmo)
    player.ChangeAmmo(static_cast<const AmmoObject&>(*item).GetAmmo(), -int32_t(moving));
  else
    player.ChangeInventory(item->mTypeID, -moving);
  return eMoved;
}

Result ArrayToPlayer(ObjectArray& from, uint32_t invID, float amount, Player& player, bool notify)
{
  const UniversalObject* item = nullptr;
  float moving = 0.0f;
  Result result = Prepare(from, invID, amount, item, moving);
  if (result != eMoved)
    return result;
  if (IsWhole(item->mTypeID.mType))
    ObjectArray::GiveObject(*item, player, notify);
  else if (item->mTypeID.mType == eAmmo)
    player.ChangeAmmo(static_cast<const AmmoObject&>(*item).GetAmmo(), int32_t(moving));
  else
    player.ChangeInventory(item->mTypeID, moving);
  RemoveFrom(from, *item, moving);
  return eMoved;
}

Result ArrayToArray(ObjectArray& from, uint32_t invID, float amount, ObjectArray& to)
{
  const UniversalObject* item = nullptr;
  float moving = 0.0f;
  Result result = Prepare(from, invID, amount, item, moving);
  if (result != eMoved)
    return result;
  AddTo(to, *item, moving);
  RemoveFrom(from, *item, moving);
  return eMoved;
}
} // namespace ItemTransfer
