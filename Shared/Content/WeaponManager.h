#pragma once
// The weapon types, ammunition types and ammunition sub-types that content scripts declare, each
// a list of stored copies in the order added; a record's index is its position and is what items,
// messages and saves carry. The lists only grow. Magazines and ammunition types refer to each
// other by editor name until ResolveAmmoNames runs, once all content scripts have run.
// One global instance (gWeapons, "WeaponManager @ gWeapons" for scripts), created empty at
// start-up before any script runs and deleted at shutdown. Engine thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Shared/Content/AmmoData.h"
#include "Shared/Content/AmmoRef.h"
#include "Shared/Content/AmmoSubType.h"
#include "Shared/Content/WeaponData.h"

namespace AngelScript
{
class asIScriptEngine;
}

class WeaponManager
{
public:
  WeaponManager() = default;
  // Deletes the sub-types, then the ammunition types, then the weapon types.
  ~WeaponManager();
  WeaponManager(const WeaponManager&) = delete;
  WeaponManager& operator=(const WeaponManager&) = delete;

  // Registers the weapon, attack, magazine and ammunition records, AmmoObject, WeaponObject,
  // WeaponManager and gWeapons. Once, at start-up, after the inventory-object registration
  // (which gives ObjectID and AmmoRef) and after Fpt3. The first negative result, else 0.
  static int RegisterScriptInterface(AngelScript::asIScriptEngine* engine);

  // Weapons. AddWeapon stores a copy (editor name and magazine ammunition names lower-cased),
  // resets the script's record to a new one and releases the handle; null is ignored.
  void AddWeapon(WeaponData* weapon);
  // -1 and "Could not find weapon type: " in the log when no editor name matches.
  int32_t GetWeaponID(const std::string& name) const;
  uint32_t GetWeaponCount() const { return static_cast<uint32_t>(mWeapons.size()); }
  // The first magazine's ammunition type; -1 for an unknown weapon, one without a magazine or
  // one whose ammunition did not resolve.
  int32_t GetWeaponAmmoType(uint32_t weapon) const;
  // Null for an index at or beyond the count.
  const WeaponData* GetWeapon(uint32_t index) const;

  // Ammunition. AddAmmo and AddAmmoSubType store a copy the same way as AddWeapon.
  void AddAmmo(AmmoData* ammo);
  void AddAmmoSubType(AmmoSubType* subType);
  // -1 and "Could not find ammo type: " / "Could not find ammosubtype type: " when none matches.
  int32_t GetAmmoID(const std::string& name) const;
  int32_t GetAmmoSubtypeID(const std::string& name) const;
  uint32_t GetAmmotypeCount() const { return static_cast<uint32_t>(mAmmo.size()); }
  // All ammunition sub-types, whichever types list them.
  uint32_t GetAmmoSubTypeListCount() const { return static_cast<uint32_t>(mAmmoSubTypes.size()); }
  // Resolved sub-types of an ammunition type; -1 for an unknown type.
  int32_t GetAmmoSubtypeCount(uint32_t ammoType) const;
  // The sub-type index at a position of a type's resolved list; -1 when either is out of range.
  int32_t GetAmmoSubtype(uint32_t ammoType, uint32_t position) const;
  // The sub-type with that editor name, if the type lists it and it resolved; -1 otherwise,
  // without a log line.
  int32_t GetAmmoSubtype(uint32_t ammoType, const std::string& name) const;
  // Null for an index at or beyond the count.
  const AmmoData* GetAmmo(uint32_t index) const;
  const AmmoSubType* GetAmmoSubType(uint32_t index) const;

  // Kilograms of one cartridge and of the explosive in one; 0 for a ref that is not valid.
  float GetCartridgeWeight(AmmoRef ammo) const;
  float GetExplosiveMass(AmmoRef ammo) const;

  // Turns every magazine's ammunition name into a type index and every type's sub-type names
  // into sub-type indices, logging each name that does not resolve. Runs at every game start;
  // each run rebuilds the types' sub-type lists.
  void ResolveAmmoNames();

  // Appends the tooltip lines of a kind of ammunition, each ending in "\n"; count is the size of
  // the stack, 0 for the bare kind. A ref outside the lists gives the one line "Invalid Object".
  void GetAmmoTooltip(std::vector<std::string>& lines, AmmoRef ammo, uint32_t count) const;

private:
  std::vector<WeaponData> mWeapons;
  std::vector<AmmoData> mAmmo;
  std::vector<AmmoSubType> mAmmoSubTypes;
};

extern WeaponManager* gWeapons;
