#include "Server/Trade/ItemTransfer.h"

#include "Server/Players/Player.h"
#include "Shared/Content/ObjectArray.h"
#include "Shared/Content/StackTake.h"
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

bool IsStackable(ObjectType kind)
{
  return kind == eMaterial || kind == eProduct || kind == eUsableItem;
}

// The amount of a stack that moves, measured as the stack counts it; 0 cancels the move. An ask
// more than 1 above the stack is refused; up to 1 above it takes the whole stack.
float StackAmount(float held, float asked)
{
  if (!(asked <= held + 1.0f))
    return 0.0f;
  return StackTake::Amount(held, asked);
}

// The rounds that move, or 0 when the move is cancelled.
int32_t Rounds(uint32_t held, float asked)
{
  if (!(asked >= 1.0f) || !std::isfinite(asked) || asked > float(INT32_MAX))
    return 0;
  auto rounds = static_cast<int32_t>(asked);
  return int64_t(held) < rounds ? 0 : rounds;
}

// How much of the element moves: 1 for a whole piece, the stack's share, or the rounds; 0
// cancels. `held` is the count of the stack the giver takes a stackable item from.
float MovingAmount(const UniversalObject& item, float held, float asked)
{
  if (IsWhole(item.mTypeID.mType))
    return 1.0f;
  if (item.mTypeID.mType == eAmmo)
    return float(Rounds(static_cast<const AmmoObject&>(item).mCount, asked));
  return StackAmount(held, asked);
}

float MovingAmount(const UniversalObject& item, float asked)
{
  return MovingAmount(item, item.GetAmountFloat(), asked);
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
  // The player's changes reach its first stack of the item, so that stack measures the move.
  const InventoryObject* stack = IsStackable(item->mTypeID.mType) ? player.FindInventoryObject(item->mTypeID) : nullptr;
  float moving = MovingAmount(*item, stack != nullptr ? stack->mCount : item->GetAmountFloat(), amount);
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
