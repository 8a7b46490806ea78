/*
 * Keeps three growing lists of content records and answers lookups by index or by editor name.
 * Each Add call goes through StoreCopy, which lower-cases the editor name and sets the index.
 * ResolveAmmoNames then links the lists by position, from magazines to ammunition types and from
 * those to sub-types. Sub-type lookups through an ammunition type read the lists it builds, so
 * they belong after it. The weight methods and the tooltip combine a type with a sub-type, whose
 * weights are factors on the type's.
 */
#include "Shared/Content/WeaponManager.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/TextHelpers.h"

// Scripts are given the address of this pointer, not its value, so they see the object it points
// to when they run.
WeaponManager* gWeapons = nullptr;

namespace
{
// Position of the first record whose editor name equals the name without regard to case, or -1.
template <class Record>
int32_t FindByEditorName(const std::vector<Record>& records, const std::string& name)
{
  std::string wanted = ToLower(name);
  // With duplicate editor names the lowest position wins; the later record can still be reached by
  // index, but not by name.
  for (size_t i = 0; i < records.size(); ++i)
    if (ToLower(records[i].mEditorName) == wanted)
      return static_cast<int32_t>(i);
  return -1;
}

// Stores a copy of a script's record under its lower-cased editor name and its position, then
// resets the script's record so it can be filled again and releases the handle.
template <class Record>
Record* StoreCopy(std::vector<Record>& records, Record* record)
{
  if (!record)
    return nullptr;
  // The reference holds only until the list grows again, since growth can move the records.
  // Callers finish with the returned pointer before adding another.
  Record& stored = records.emplace_back(*record);
  stored.mEditorName = ToLower(record->mEditorName);
  // Taken after the append, so the first record gets 0.
  stored.mIndex = static_cast<int32_t>(records.size() - 1);
  *record = Record();
  // Comes last, because the record is still read and reset above and this may be the script's last
  // reference.
  record->Release();
  return &stored;
}

template <class Record>
const Record* At(const std::vector<Record>& records, uint32_t index)
{
  // An index of -1 passed by a caller arrives here as 4294967295 and gives null like any other
  // index past the end.
  return index < records.size() ? &records[index] : nullptr;
}

void ResolveError(const std::string& text)
{
  // The method name is written out because this helper reports on behalf of ResolveAmmoNames.
  ErrorLog::Write(__FILE_NAME__, "WeaponManager::ResolveAmmoNames", __LINE__, ErrorLog::eError, text);
}
} // namespace

WeaponManager::~WeaponManager()
{
  mAmmoSubTypes.clear();
  mAmmo.clear();
  mWeapons.clear();
}

void WeaponManager::AddWeapon(WeaponData* weapon)
{
  WeaponData* stored = StoreCopy(mWeapons, weapon);
  if (!stored)
    return;
  // Only the stored copy is changed; the script's record has already been reset by now.
  for (Magazine& magazine : stored->mMagazines)
    magazine.mAmmoEditorName = ToLower(magazine.mAmmoEditorName);
}

int32_t WeaponManager::GetWeaponID(const std::string& name) const
{
  int32_t index = FindByEditorName(mWeapons, name);
  if (index < 0)
    LOG_ERROR("Could not find weapon type: " + name);
  return index;
}

int32_t WeaponManager::GetWeaponAmmoType(uint32_t weapon) const
{
  const WeaponData* data = GetWeapon(weapon);
  // An unknown weapon and one without a magazine both end as a null magazine, so one test covers
  // the two.
  const Magazine* magazine = data ? data->GetMagazine() : nullptr;
  return magazine ? magazine->mAmmoType : -1;
}

const WeaponData* WeaponManager::GetWeapon(uint32_t index) const
{
  return At(mWeapons, index);
}

void WeaponManager::AddAmmo(AmmoData* ammo)
{
  StoreCopy(mAmmo, ammo);
}

void WeaponManager::AddAmmoSubType(AmmoSubType* subType)
{
  StoreCopy(mAmmoSubTypes, subType);
}

int32_t WeaponManager::GetAmmoID(const std::string& name) const
{
  int32_t index = FindByEditorName(mAmmo, name);
  if (index < 0)
    LOG_ERROR("Could not find ammo type: " + name);
  return index;
}

int32_t WeaponManager::GetAmmoSubtypeID(const std::string& name) const
{
  int32_t index = FindByEditorName(mAmmoSubTypes, name);
  if (index < 0)
    LOG_ERROR("Could not find ammosubtype type: " + name);
  return index;
}

int32_t WeaponManager::GetAmmoSubtypeCount(uint32_t ammoType) const
{
  const AmmoData* ammo = GetAmmo(ammoType);
  return ammo ? static_cast<int32_t>(ammo->mSubTypes.size()) : -1;
}

int32_t WeaponManager::GetAmmoSubtype(uint32_t ammoType, uint32_t position) const
{
  const AmmoData* ammo = GetAmmo(ammoType);
  if (!ammo || position >= ammo->mSubTypes.size())
    return -1;
  return ammo->mSubTypes[position];
}

int32_t WeaponManager::GetAmmoSubtype(uint32_t ammoType, const std::string& name) const
{
  const AmmoData* ammo = GetAmmo(ammoType);
  if (!ammo)
    return -1;
  std::string wanted = ToLower(name);
  bool listed = false;
  // The name must be in the type's own list; a sub-type that exists but is not listed here gives
  // -1.
  for (const std::string& listedName : ammo->mSubTypeNames)
    listed = listed || ToLower(listedName) == wanted;
  int32_t subType = FindByEditorName(mAmmoSubTypes, wanted);
  if (!listed || subType < 0)
    return -1;
  // Being listed is not enough: the index must also have been resolved for this type by
  // ResolveAmmoNames.
  for (int32_t resolved : ammo->mSubTypes)
    if (resolved == subType)
      return subType;
  return -1;
}

const AmmoData* WeaponManager::GetAmmo(uint32_t index) const
{
  return At(mAmmo, index);
}

const AmmoSubType* WeaponManager::GetAmmoSubType(uint32_t index) const
{
  return At(mAmmoSubTypes, index);
}

float WeaponManager::GetCartridgeWeight(AmmoRef ammo) const
{
  // The cast turns a negative half into a large index, -1 into 65535, instead of letting it widen
  // to 32 bits; Valid is tested as well before either record is used.
  const AmmoData* type = GetAmmo(static_cast<uint16_t>(ammo.mType));
  const AmmoSubType* subType = GetAmmoSubType(static_cast<uint16_t>(ammo.mSubType));
  if (!ammo.Valid() || !type || !subType)
    return 0.0f;
  // The case is not scaled by the sub-type. With a bullet of 0.008 kg x 1.5, powder of 0.0004 kg x
  // 1 and a case of 0.004 kg, the result is 0.0164 kg.
  return subType->mPowderWeight * type->mPowderWeight + subType->mBulletWeight * type->mBulletWeight +
         type->mCaseWeight;
}

float WeaponManager::GetExplosiveMass(AmmoRef ammo) const
{
  const AmmoData* type = GetAmmo(static_cast<uint16_t>(ammo.mType));
  const AmmoSubType* subType = GetAmmoSubType(static_cast<uint16_t>(ammo.mSubType));
  if (!ammo.Valid() || !type || !subType)
    return 0.0f;
  // The ratio applies to the scaled bullet: 0.008 kg x 1.5 x 0.25 gives 0.003 kg.
  return type->mBulletWeight * subType->mBulletWeight * subType->mExplosiveMassRatio;
}

void WeaponManager::ResolveAmmoNames()
{
  for (WeaponData& weapon : mWeapons)
  {
    for (Magazine& magazine : weapon.mMagazines)
    {
      int32_t ammo = FindByEditorName(mAmmo, magazine.mAmmoEditorName);
      // A name that fails leaves mAmmoType as it was and the loop goes on, so one run logs all bad
      // names.
      if (ammo >= 0)
        magazine.mAmmoType = ammo;
      else
        ResolveError("Could not find ammo type: " + magazine.mAmmoEditorName + " used by weapon: " +
                     weapon.mEditorName);
    }
  }
  for (AmmoData& ammo : mAmmo)
  {
    // A later game start resolves again; keep one entry per listed name.
    ammo.mSubTypes.clear();
    for (const std::string& name : ammo.mSubTypeNames)
    {
      int32_t subType = FindByEditorName(mAmmoSubTypes, name);
      // Failed names are skipped without a gap: if the second of three names is unknown, the third
      // gets position 1. Positions in mSubTypes therefore need not match those in mSubTypeNames.
      if (subType >= 0)
        ammo.mSubTypes.push_back(subType);
      else
        ResolveError("Could not find ammo subtype: " + name + " used by ammo: " + ammo.mEditorName);
    }
  }
}

void WeaponManager::GetAmmoTooltip(std::vector<std::string>& lines, AmmoRef ammo, uint32_t count) const
{
  const AmmoData* type = GetAmmo(static_cast<uint16_t>(ammo.mType));
  const AmmoSubType* subType = GetAmmoSubType(static_cast<uint16_t>(ammo.mSubType));
  if (!ammo.Valid() || !type || !subType)
  {
    lines.push_back("Invalid Object\n");
    return;
  }
  float cartridgeWeight = GetCartridgeWeight(ammo);
  lines.push_back("Ammo: " + type->mName + " " + subType->mName + "\n");
  // Thirty cartridges of 0.0164 kg give 0.492 kg before rounding.
  if (count != 0)
    lines.push_back("Total Inventory Weight: " + FloatToString(count * cartridgeWeight, 2) + "kg\n");
  std::string bullet = "Weight: " + FloatToString(type->mBulletWeight * 1000.0f, 2) + "g";
  // A factor of exactly 1 is left out, here and for the powder, so plain sub-types show just the
  // weight.
  if (subType->mBulletWeight != 1.0f)
    bullet += " x " + FloatToString(subType->mBulletWeight, 2);
  lines.push_back(bullet + "\n");
  std::string powder = "Powder Weight: " + FloatToString(type->mPowderWeight * 1000.0f, 2) + "g";
  if (subType->mPowderWeight != 1.0f)
    powder += " x " + FloatToString(subType->mPowderWeight, 2);
  lines.push_back(powder + "\n");
  lines.push_back("Case Weight: " + FloatToString(type->mCaseWeight * 1000.0f, 2) + "g\n");
  lines.push_back("Cartridge Weight: " + FloatToString(cartridgeWeight * 1000.0f, 2) + "g\n");
  if (subType->mGrapple)
    lines.push_back("Is grapple ammo\n");
  lines.push_back("Spread: " + FloatToString(subType->mMinSpread * 100.0f, 2) + "\n");
  lines.push_back("Speed: " + FloatToString(subType->mSpeed, 2) + "x\n");
  lines.push_back("Base damage: " + FloatToString(subType->mDamage, 2) + "x\n");
  lines.push_back("Armor piercing: " + FloatToString(subType->mArmor, 2) + "x\n");
  lines.push_back("Piercing damage: " + FloatToString(subType->mPiercingDamage, 2) + "x\n");
  lines.push_back("Projectile count: " + ToString(subType->mProjectileCount) + "\n");
  if (!subType->mExplosive)
  {
    lines.push_back("Explosive: No\n");
    return;
  }
  // Damage and both ranges below scale with this mass in kilograms, not grams: 0.003 kg with an
  // mExplosiveRange of 5000 shows 15ft.
  float mass = GetExplosiveMass(ammo);
  lines.push_back("Explosive: Yes\n");
  lines.push_back("Explosive Mass: " + FloatToString(mass * 1000.0f, 2) + "g\n");
  lines.push_back("Explosive Damage: " + FloatToString(mass * subType->mExplosiveDamage, 2) + "\n");
  lines.push_back("Explosive Range: " + FloatToString(mass * subType->mExplosiveRange, 0) + "ft\n");
  lines.push_back("Explosive Range Terrain: " + FloatToString(mass * subType->mExplosiveRangeTerrain, 0) + "ft\n");
}
