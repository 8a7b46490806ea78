#pragma once
// Item instances: what a player carries, what lies in a container, what a trade or a vendor offers.
// Each names its type by an ObjectID; the type records live in the content managers. The server
// creates and saves instances and writes them into messages; the client reads them with
// ReadFields (and ObjectArray::Load / InventoryObject::LoadInventoryObject).
// Main thread (client) or engine thread (server) only.

#include <cstdint>
#include <memory>

#include "Shared/Content/AmmoRef.h"
#include "Shared/Content/ObjectID.h"

class PacketData;
class SavedItemIDs;
namespace AngelScript
{
class asIScriptEngine;
}

class UniversalObject
{
public:
  virtual ~UniversalObject() = default;

  // A new instance of the class that holds items of this type, with its defaults and
  // mTypeID.mType set; null for anything outside eMaterial to eWorldObject.
  static std::unique_ptr<UniversalObject> Create(int32_t type);

  // FactoryLoad's refusals; the buffer is bad after either.
  static constexpr int kDamagedRecord = -1; // ends early
  static constexpr int kUnknownType = -2;   // a type no record has: the record's end is unknown

  // Reads one whole inventory-object record (as Write wrote it): the type and id, mapped to the
  // running content through the save's table when one is given, then the rest. A record whose
  // item no longer exists is consumed and yields no object, logged with its saved name unless
  // the stored type was -1 already. Returns 0 with the object or none, or a refusal with a log
  // line.
  static int FactoryLoad(PacketData& packet, const SavedItemIDs* translate, std::unique_ptr<UniversalObject>& out);

  // Reads mInvID and the rest of an inventory-object record for this instance's own type.
  // -1 with a log line when the record ends early or the type does not fit the instance.
  int ReadFields(PacketData& packet);
  // Appends the whole inventory-object record: int32 type, int32 id, uint32 mInvID, then the
  // payload of the type (16 bytes in all; 24 for weapons, 17 for armor). A world object's health
  // is not carried.
  void Write(PacketData& packet) const;
  // A new object of the same kind with every field copied, mInvID included.
  std::unique_ptr<UniversalObject> Clone() const;

  // The amount a window shows for this entry: the count of materials, products, usable items
  // and ammunition, 1 for anything else.
  float GetAmountFloat() const;
  int GetAmountInt() const;

  // Registers ObjectType, ObjectID, UniversalObject, InventoryObject, WorldObject and AmmoRef.
  // Once, at start-up, before the weapon and armor registrations. The first negative
  // registration result, else 0.
  static int RegisterScriptInterface(AngelScript::asIScriptEngine* engine);

  ObjectID mTypeID;
  uint32_t mInvID = 0; // given by the server; messages that act on one item carry it

protected:
  explicit UniversalObject(ObjectType type) { mTypeID.mType = type; }
  UniversalObject(const UniversalObject&) = default;
  UniversalObject& operator=(const UniversalObject&) = default;
};

// Materials, products and usable items.
class InventoryObject : public UniversalObject
{
public:
  explicit InventoryObject(ObjectType type = eNoObjectType) : UniversalObject(type) {}
  InventoryObject(const InventoryObject&) = default;
  InventoryObject& operator=(const InventoryObject&) = default;

  // Reads a whole inventory-object record into this object, its ids mapped through the save's
  // table when one is given (an item that is gone becomes an empty slot); only an empty slot (-1)
  // or a material, product or usable item fits. Anything else is logged and leaves the object
  // unchanged; a record of another kind is still consumed, so what follows it reads in step.
  int LoadInventoryObject(PacketData& packet, const SavedItemIDs* translate = nullptr);

  float mCount = 0.0f; // need not be whole
};

class WeaponObject : public UniversalObject
{
public:
  WeaponObject() : UniversalObject(eWeapon) {}

  AmmoRef mAmmo;            // what is loaded; -1/-1 for nothing
  uint32_t mAmmoCount = 0;  // rounds loaded
  float mCondition = 1.0f;  // 0 to 1
};

class ArmorObject : public UniversalObject
{
public:
  ArmorObject() : UniversalObject(eArmor) {}

  bool mEquipped = false;  // worn
  float mCondition = 1.0f; // 0 to 1
};

// A stack of cartridges; its kind is mTypeID.mID read as an AmmoRef.
class AmmoObject : public UniversalObject
{
public:
  AmmoObject() : UniversalObject(eAmmo) {}

  AmmoRef GetAmmo() const { return AmmoRef::FromPacked(mTypeID.mID); }

  uint32_t mCount = 0;
};

// A placeable world object carried as an item.
class WorldObject : public UniversalObject
{
public:
  WorldObject() : UniversalObject(eWorldObject) {}

  float mScale = 1.0f;
  float mHealth = 100.0f; // not carried by the record
};
