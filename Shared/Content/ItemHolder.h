#pragma once
// What an item array needs of a holder that keeps items in lists of its own (the server's
// player): finding its stacks and pieces, adding to and taking from them, and telling its user.
// Item arrays give to and take from holders through this (ObjectArray::GiveObject and the Take
// operations), so the arrays need not know the player. Engine thread only.

#include "Shared/Content/UniversalObject.h"

#include <cstdint>
#include <string>

class ItemHolder
{
public:
  virtual ~ItemHolder() = default;

  // The first stack of that item, or null.
  virtual const InventoryObject* FindInventoryObject(ObjectID id) const = 0;
  // The first ammunition stack of that kind, or null.
  virtual const AmmoObject* FindAmmo(AmmoRef ammo) const = 0;
  // The first weapon (armor piece) of that type, or null.
  virtual const WeaponObject* FindWeaponOfType(uint32_t type) const = 0;
  virtual const ArmorObject* FindArmorOfType(uint32_t type) const = 0;
  // Everything held of that item: stack counts, and 1 for each single piece.
  virtual float GetInventoryQuantity(ObjectID id) const = 0;

  // A copy of the object joins the holder's lists with a new inventory id (stacks merge).
  virtual void AddObject(const UniversalObject& object) = 0;
  // Changes the stack of that item (ammunition) by delta; a stack that runs out goes.
  virtual void ChangeInventory(ObjectID id, float delta) = 0;
  virtual void ChangeAmmo(AmmoRef ammo, int32_t delta) = 0;
  // Removes the single piece or stack with that inventory id.
  virtual void RemoveObject(uint32_t invID) = 0;

  // A console line to the holder's user, when one is connected.
  virtual void Notify(const std::string& text) = 0;
};
