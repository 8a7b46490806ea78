/*
 * Turns an ObjectID into display text. Weapons, armor and ammunition are read from their managers,
 * while other kinds go through a table of registered lookups, so a kind yields the fallback text
 * until its lookup is set.
 */
#include "Shared/Content/ObjectName.h"

#include "Shared/Content/ArmorManager.h"
#include "Shared/Content/WeaponManager.h"

#include <array>

namespace
{
std::array<ObjectNameLookup, kObjectTypeCount> gLookups{};

const std::string kInvalidObject = "Invalid Object";

// The low 16 bits select the type and the high 16 the sub-type: 0x00020005 is type 5, sub-type 2.
std::string AmmoName(uint32_t packed)
{
  if (!gWeapons)
    return kInvalidObject;
  const AmmoData* type = gWeapons->GetAmmo(packed & 0xFFFFu);
  const AmmoSubType* subType = gWeapons->GetAmmoSubType(packed >> 16);
  if (!type || !subType)
    return kInvalidObject;
  return type->mName + ":" + subType->mName;
}

std::string NameOrInvalid(const std::string* name)
{
  return name ? *name : kInvalidObject;
}
} // namespace

void SetObjectNameLookup(ObjectType type, ObjectNameLookup lookup)
{
  if (IsObjectType(type))
    gLookups[type] = lookup;
}

std::string GetObjectName(ObjectID id)
{
  switch (id.mType)
  {
  case eWeapon:
  {
    const WeaponData* weapon = gWeapons ? gWeapons->GetWeapon(id.mID) : nullptr;
    return NameOrInvalid(weapon ? &weapon->mName : nullptr);
  }
  case eArmor:
  {
    const ArmorData* armor = gArmors ? gArmors->GetArmor(id.mID) : nullptr;
    return NameOrInvalid(armor ? &armor->mName : nullptr);
  }
  case eAmmo:
    return AmmoName(id.mID);
  default:
    // The range check must come first, since eNoObjectType is -1 and would index outside the
    // table.
    if (!IsObjectType(id.mType) || !gLookups[id.mType])
      return kInvalidObject;
    return NameOrInvalid(gLookups[id.mType](id.mID));
  }
}
