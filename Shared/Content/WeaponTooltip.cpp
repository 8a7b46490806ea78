// The weapon tooltip of the inventory, help, trade and vendor windows.

#include "Shared/Content/WeaponData.h"

#include "Shared/Content/UniversalObject.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/TextHelpers.h"

namespace
{
// Null when there is no magazine, no weapon manager or no ammunition type; callers take it as the
// sign to leave out what depends on the ammunition.
const AmmoData* AmmoOf(const Magazine* magazine)
{
  // A negative type has to be caught before the cast below: -1 as uint32_t is 4294967295, which
  // would be looked up like a real type.
  if (!magazine || !gWeapons || magazine->mAmmoType < 0)
    return nullptr;
  return gWeapons->GetAmmo(static_cast<uint32_t>(magazine->mAmmoType));
}

// An invalid reference, an absent manager and a lookup that finds nothing all end in "None", so
// the caller can print the result unchecked.
std::string LoadedName(AmmoRef ammo)
{
  const AmmoSubType* subType =
    (ammo.Valid() && gWeapons) ? gWeapons->GetAmmoSubType(static_cast<uint16_t>(ammo.mSubType)) : nullptr;
  return subType ? subType->mName : "None";
}

void AddProjectileLines(std::vector<std::string>& lines, const ProjectileAttack& attack, const AmmoData* ammo)
{
  // Without a resolved ammunition type there is no bullet weight to derive the energy from.
  if (ammo)
  {
    // Energy grows with the square of the speed: 2000 gives four times the value of 1000 with the
    // same ammunition.
    float energy = attack.mProjectileSpeed * attack.mProjectileSpeed * GameRules::Instance().mBulletDamageScale *
                   ammo->mBulletWeight;
    lines.push_back("Impact Energy at point blank range: " + FloatToString(energy, 1) + "\n");
    lines.push_back("Damage at point blank range for Rounds (3x): " + FloatToString(3.0f * energy, 0) + "\n");
  }
  // The attack time is the seconds one shot takes, so 0.1 gives 60 / 0.1 = 600 rounds per minute.
  lines.push_back("Fire rate: " + FloatToString(60.0f / attack.mAttackTime, 0) + "RPM\n");
  lines.push_back("Muzzle velocity: " + ToString(attack.mProjectileSpeed) + "FPS\n");
  lines.push_back("Spread: " + FloatToString(attack.mSpread * 100.0f, 2) + "\n");
  lines.push_back("Recoil: " + FloatToString(attack.mRecoil, 2) + "\n");
  lines.push_back("Endurance To Attack: " + FloatToString(attack.mEnduranceFired, 2) + "\n");
  if (attack.mHasScope)
    lines.push_back("Scope Zoom: " + FloatToString(attack.mScopeZoom, 2) + "\n");
}

void AddMeleeLines(std::vector<std::string>& lines, const MeleeAttack& attack)
{
  const DamageData& damage = attack.mAttackDamage;
  lines.push_back("Attack time: " + FloatToString(attack.mAttackTime, 2) + "s\n");
  lines.push_back("Range: " + FloatToString(attack.mAttackRange, 2) + "ft \n");
  lines.push_back("Piercing Damage: " + FloatToString(damage.mPiercingDamage, 2) + "\n");
  lines.push_back("Blunt Damage: " + FloatToString(damage.mBluntDamage, 2) + "\n");
  lines.push_back("Armor Piercing: " + FloatToString(damage.mArmorPiercing, 2) + "x\n");
  lines.push_back("Pierced Damage Multiplier: " + FloatToString(damage.mPiercedDamageMult, 2) + "x\n");
  lines.push_back("Endurance To Attack: " + FloatToString(attack.mEnduranceFired, 2) + "\n");
}

// Lines of the primary attack; a weapon without one shows none.
void AddAttackLines(std::vector<std::string>& lines, const WeaponData& weapon)
{
  if (weapon.mAttacks.IsEmpty())
    return;
  // Further attack modes are not listed. The casts choose the lines by the attack's actual class;
  // one that is neither projectile nor melee adds nothing.
  const AttackMode& attack = weapon.mAttacks[0];
  if (auto* projectile = dynamic_cast<const ProjectileAttack*>(&attack))
    AddProjectileLines(lines, *projectile, AmmoOf(weapon.GetMagazine()));
  else if (auto* melee = dynamic_cast<const MeleeAttack*>(&attack))
    AddMeleeLines(lines, *melee);
}
} // namespace

// Appends to lines without clearing them, and each entry carries its own line break. A null
// instance describes the weapon type alone, without condition and load.
void WeaponData::GetTooltip(std::vector<std::string>& lines, const WeaponObject* instance) const
{
  const Magazine* magazine = GetMagazine();
  const AmmoData* ammo = AmmoOf(magazine);
  lines.push_back("Weapon: " + mName + "\n");
  if (instance)
    lines.push_back("Condition: " + FloatToString(instance->mCondition * 100.0f, 0) + "%\n");
  // The reciprocal of the stored value, so a smaller mDurability shows a larger number: 0.002
  // reads as 500.
  lines.push_back("Durability: " + FloatToString(1.0f / mDurability, 0) + "\n");
  lines.push_back("Type: " + mType + "\n");
  lines.push_back("Info: " + mInfo + "\n");
  if (!mFeed.empty())
    lines.push_back("Feed: " + mFeed + "\n");
  // ammo is non-null only when magazine is too, because AmmoOf turns a null magazine into null;
  // that is why magazine needs no test of its own here. A clip size of 0 stands for belt feeding.
  if (ammo)
  {
    lines.push_back("Ammo type: " + ammo->mName + "\n");
    lines.push_back(magazine->mClipSize != 0 ? "Ammo Capacity: " + ToString(magazine->mClipSize) + "\n"
                                             : std::string("Ammo Capacity: Belt Fed\n"));
  }
  // Depends on the magazine, not on ammo, so the load is still shown when the ammunition type did
  // not resolve.
  if (instance && magazine)
  {
    lines.push_back("Type Loaded: " + LoadedName(instance->mAmmo) + "\n");
    lines.push_back(magazine->mClipSize != 0 ? "Ammo loaded: " + ToString(instance->mAmmoCount) + "\n"
                                             : std::string("Ammo loaded: Belt fed\n"));
  }
  AddAttackLines(lines, *this);
  if (magazine)
  {
    lines.push_back("Reload time: " + FloatToString(magazine->mReloadTime, 2) + "\n");
    lines.push_back("Reload endurance: " + FloatToString(magazine->mEnduranceReload, 2) + "\n");
  }
  for (const WeaponTrait& trait : mTraits)
  {
    lines.push_back(trait.mName + " Level: " + ToString(trait.mLevel) + "\n");
    lines.push_back(trait.mName + " Rate: " + FloatToString(trait.mRate, 1) + "\n");
  }
  lines.push_back("Weight: " + FloatToString(mWeight, 2) + "kg\n");
}
