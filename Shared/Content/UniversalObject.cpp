#include "Shared/Content/UniversalObject.h"

#include "Shared/Content/SavedItemIDs.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"

#include <cstdint>
#include <string>

namespace
{
// The class whose fields a type's record tail fills; null when the instance is of another class
// (a script may have changed mTypeID.mType of an InventoryObject).
template <class Kind>
Kind* As(UniversalObject& object)
{
  return dynamic_cast<Kind*>(&object);
}

bool ReadTail(UniversalObject& object, PacketData& packet)
{
  switch (object.mTypeID.mType)
  {
  case eMaterial:
  case eProduct:
  case eUsableItem:
    if (auto* item = As<InventoryObject>(object))
    {
      item->mCount = packet.GetFloat();
      return true;
    }
    return false;
  case eWeapon:
    if (auto* weapon = As<WeaponObject>(object))
    {
      weapon->mAmmoCount = packet.GetUInt();
      weapon->mAmmo = AmmoRef::FromPacked(packet.GetUInt());
      weapon->mCondition = packet.GetFloat();
      return true;
    }
    return false;
  case eArmor:
    if (auto* armor = As<ArmorObject>(object))
    {
      armor->mEquipped = packet.GetBool();
      armor->mCondition = packet.GetFloat();
      return true;
    }
    return false;
  case eAmmo:
    if (auto* ammo = As<AmmoObject>(object))
    {
      ammo->mCount = packet.GetUInt();
      return true;
    }
    return false;
  case eWorldObject:
    if (auto* worldObject = As<WorldObject>(object))
    {
      worldObject->mScale = packet.GetFloat();
      return true;
    }
    return false;
  default:
    return true; // an empty or unknown type carries nothing after the inventory id
  }
}
// Toward zero, held inside the int range (a count from outside may be anything, NaN included).
int TruncateToInt(float value)
{
  if (!(value > -2147483648.0f))
    return value < 0.0f ? INT32_MIN : 0;
  if (value >= 2147483648.0f)
    return INT32_MAX;
  return static_cast<int>(value);
}
} // namespace

std::unique_ptr<UniversalObject> UniversalObject::Create(int32_t type)
{
  switch (type)
  {
  case eMaterial:
  case eProduct:
  case eUsableItem:
    return std::make_unique<InventoryObject>(static_cast<ObjectType>(type));
  case eWeapon:
    return std::make_unique<WeaponObject>();
  case eArmor:
    return std::make_unique<ArmorObject>();
  case eAmmo:
    return std::make_unique<AmmoObject>();
  case eWorldObject:
    return std::make_unique<WorldObject>();
  default:
    return nullptr;
  }
}

int UniversalObject::ReadFields(PacketData& packet)
{
  mInvID = packet.GetUInt();
  if (!ReadTail(*this, packet))
  {
    LOG_ERROR("Inventory object of type " + std::to_string(mTypeID.mType) + " is not of that type's class");
    return -1;
  }
  if (packet.IsBad())
  {
    LOG_ERROR("Inventory object record ends early");
    return -1;
  }
  return 0;
}

namespace
{
// Bytes after the type and id of a record of each type (the inventory id included); -1 for a
// type no record has.
int32_t RecordRest(int32_t type)
{
  switch (type)
  {
  case eWeapon:
    return 16;
  case eArmor:
    return 9;
  default:
    return type >= eNoObjectType && type < kObjectTypeCount ? 8 : -1;
  }
}
} // namespace

int UniversalObject::FactoryLoad(PacketData& packet, const SavedItemIDs* translate,
                                 std::unique_ptr<UniversalObject>& out)
{
  out.reset();
  ObjectID stored;
  stored.mType = static_cast<ObjectType>(packet.GetInt());
  stored.mID = packet.GetUInt();
  if (packet.IsBad())
  {
    LOG_ERROR("Inventory object record ends early");
    return kDamagedRecord;
  }
  int32_t rest = RecordRest(stored.mType);
  if (rest < 0)
  {
    packet.MarkBad("Inventory object record of unknown type " + std::to_string(stored.mType));
    LOG_ERROR("Inventory object record of unknown type " + std::to_string(stored.mType));
    return kUnknownType;
  }
  ObjectID id = translate != nullptr ? translate->TranslateID(stored) : stored;
  std::unique_ptr<UniversalObject> object = Create(id.mType);
  if (!object)
  {
    if (!packet.Skip(static_cast<uint32_t>(rest)))
    {
      LOG_ERROR("Inventory object record ends early");
      return kDamagedRecord;
    }
    if (stored.mType != eNoObjectType && translate != nullptr)
      ErrorLog::Write(__FILE_NAME__, "UniversalObject::FactoryLoad", __LINE__, ErrorLog::eError,
                      "Could not load object: '" + translate->GetSavedName(stored) +
                        ", Object type no longer exists");
    return 0;
  }
  // The rest is read by the stored type's layout; a translated type of another layout is refused.
  if (RecordRest(id.mType) != rest)
  {
    packet.MarkBad("Inventory object changed its kind");
    LOG_ERROR("Inventory object record changed its kind from " + std::to_string(stored.mType) + " to " +
              std::to_string(id.mType));
    return kDamagedRecord;
  }
  object->mTypeID.mID = id.mID;
  if (object->ReadFields(packet) < 0)
    return kDamagedRecord;
  out = std::move(object);
  return 0;
}

void UniversalObject::Write(PacketData& packet) const
{
  packet.AddInt(mTypeID.mType);
  packet.AddUInt(mTypeID.mID);
  packet.AddUInt(mInvID);
  if (auto* item = dynamic_cast<const InventoryObject*>(this))
    packet.AddFloat(item->mCount);
  else if (auto* weapon = dynamic_cast<const WeaponObject*>(this))
  {
    packet.AddUInt(weapon->mAmmoCount);
    packet.AddUInt(weapon->mAmmo.Packed());
    packet.AddFloat(weapon->mCondition);
  }
  else if (auto* armor = dynamic_cast<const ArmorObject*>(this))
  {
    packet.AddBool(armor->mEquipped);
    packet.AddFloat(armor->mCondition);
  }
  else if (auto* ammo = dynamic_cast<const AmmoObject*>(this))
    packet.AddUInt(ammo->mCount);
  else if (auto* worldObject = dynamic_cast<const WorldObject*>(this))
    packet.AddFloat(worldObject->mScale);
}

std::unique_ptr<UniversalObject> UniversalObject::Clone() const
{
  if (auto* item = dynamic_cast<const InventoryObject*>(this))
    return std::make_unique<InventoryObject>(*item);
  if (auto* weapon = dynamic_cast<const WeaponObject*>(this))
    return std::make_unique<WeaponObject>(*weapon);
  if (auto* armor = dynamic_cast<const ArmorObject*>(this))
    return std::make_unique<ArmorObject>(*armor);
  if (auto* ammo = dynamic_cast<const AmmoObject*>(this))
    return std::make_unique<AmmoObject>(*ammo);
  if (auto* worldObject = dynamic_cast<const WorldObject*>(this))
    return std::make_unique<WorldObject>(*worldObject);
  return nullptr;
}

float UniversalObject::GetAmountFloat() const
{
  if (auto* item = dynamic_cast<const InventoryObject*>(this); item && mTypeID.mType >= eMaterial &&
                                                                mTypeID.mType <= eUsableItem)
    return item->mCount;
  if (auto* ammo = dynamic_cast<const AmmoObject*>(this); ammo && mTypeID.mType == eAmmo)
    return static_cast<float>(ammo->mCount);
  return 1.0f;
}

int UniversalObject::GetAmountInt() const
{
  if (auto* item = dynamic_cast<const InventoryObject*>(this); item && mTypeID.mType >= eMaterial &&
                                                                mTypeID.mType <= eUsableItem)
    return TruncateToInt(item->mCount);
  if (auto* ammo = dynamic_cast<const AmmoObject*>(this); ammo && mTypeID.mType == eAmmo)
    return static_cast<int>(ammo->mCount);
  return 1;
}

int InventoryObject::LoadInventoryObject(PacketData& packet, const SavedItemIDs* translate)
{
  int32_t type = packet.GetInt();
  if (packet.IsBad())
  {
    LOG_ERROR("Inventory object record ends early");
    return -1;
  }
  if (type < eNoObjectType || type > eUsableItem)
  {
    ErrorLog::Write(__FILE_NAME__, "InventoryObject::LoadInventoryObject", __LINE__, ErrorLog::eError,
                    "Loaded inventory object into incorrect object type. Type is " +
                        std::to_string(mTypeID.mType) + " and tried to load type " + std::to_string(type));
    int32_t rest = RecordRest(type);
    // The id and the rest of a record of another kind; an unknown type leaves nothing to go by.
    if (rest < 0 || !packet.Skip(4 + static_cast<uint32_t>(rest)))
      packet.MarkBad("Inventory object record of type " + std::to_string(type) + " cannot be stepped over");
    return -1;
  }
  // Every accepted record carries an id, an inventory id and a count, an empty slot's too; they
  // are read whole before anything changes, so a record that ends early leaves this object as it was.
  ObjectID stored(static_cast<ObjectType>(type), packet.GetUInt());
  uint32_t invID = packet.GetUInt();
  float count = packet.GetFloat();
  if (packet.IsBad())
  {
    LOG_ERROR("Inventory object record ends early");
    return -1;
  }
  // An empty record (a furnace's or generator's fuel slot) names no item to translate: its id
  // stands as saved, so that the slot saves the same after every load.
  mTypeID = translate != nullptr && stored.mType != eNoObjectType ? translate->TranslateID(stored) : stored;
  mInvID = invID;
  mCount = count;
  return 0;
}
