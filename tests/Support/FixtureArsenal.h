#pragma once
// Weapons and ammunition for the combat tests, installed as gWeapons while the arsenal lives.
// Damage is easy to reckon: with the default damage scale (0.001), a bullet of 0.001 kg at 1000
// units per second strikes with piercing damage equal to its sub-type's mDamage.

#include "Shared/Content/AmmoData.h"
#include "Shared/Content/AmmoSubType.h"
#include "Shared/Content/AttackMode.h"
#include "Shared/Content/Magazine.h"
#include "Shared/Content/WeaponData.h"
#include "Shared/Content/WeaponManager.h"

#include <string>

class FixtureArsenal
{
public:
  enum Weapon : uint32_t
  {
    eRifle = 0,   // magazine of 10 rounds, 1000 units per second, spread 0.01
    eBeltGun = 1, // fires straight from the ammunition stack
    eClub = 2,    // melee: 10 piercing, 20 blunt, reach 3, 5 endurance a swing, wears 0.1 a hit
    eStick = 3,   // no attack mode
    eBare = 4,    // a projectile attack without a magazine
  };
  enum SubType : int16_t
  {
    eBall = 0,      // damage 40
    eExplosive = 1, // 1 kg of explosive: range 10, damage 50, terrain range 5
    eHook = 2,      // a grapple hook
    eShot = 3,      // 8 pellets
  };
  static constexpr float kClubPiercing = 10.0f;
  static constexpr float kClubBlunt = 20.0f;

  FixtureArsenal()
  {
    AddGun("rifle", 10, true);
    AddGun("beltgun", 0, true);
    auto* club = new WeaponData();
    club->mName = club->mEditorName = "club";
    club->mDurability = 0.1f;
    auto* melee = new MeleeAttack();
    melee->mAttackDamage = DamageData(kClubPiercing, kClubBlunt);
    melee->mAttackRange = 3.0f;
    melee->mEnduranceFired = 5.0f;
    club->AddAttack(melee);
    mWeapons.AddWeapon(club);
    auto* stick = new WeaponData();
    stick->mName = stick->mEditorName = "stick";
    mWeapons.AddWeapon(stick);
    AddGun("bare", 0, false);

    auto* rounds = new AmmoData();
    rounds->mName = rounds->mEditorName = "rounds";
    rounds->mBulletWeight = 0.001f;
    mWeapons.AddAmmo(rounds);
    AddSubType("ball", [](AmmoSubType& sub) { sub.mDamage = 40.0f; });
    AddSubType("explosive", [](AmmoSubType& sub) {
      sub.mDamage = 0.0f;
      sub.mExplosive = true;
      sub.mExplosiveMassRatio = 1000.0f;
      sub.mExplosiveRange = 10.0f;
      sub.mExplosiveDamage = 50.0f;
      sub.mExplosiveRangeTerrain = 5.0f;
    });
    AddSubType("hook", [](AmmoSubType& sub) { sub.mGrapple = true; });
    AddSubType("shot", [](AmmoSubType& sub) { sub.mProjectileCount = 8; });
    mWeapons.ResolveAmmoNames();
    gWeapons = &mWeapons;
  }
  ~FixtureArsenal() { gWeapons = nullptr; }
  FixtureArsenal(const FixtureArsenal&) = delete;
  FixtureArsenal& operator=(const FixtureArsenal&) = delete;

  WeaponData& Type(Weapon weapon) { return const_cast<WeaponData&>(*mWeapons.GetWeapon(weapon)); }
  AmmoSubType& Sub(SubType sub) { return const_cast<AmmoSubType&>(*mWeapons.GetAmmoSubType(uint32_t(sub))); }
  ProjectileAttack& Attack(Weapon weapon)
  {
    return const_cast<ProjectileAttack&>(static_cast<const ProjectileAttack&>(Type(weapon).mAttacks[0]));
  }
  static AmmoRef Ammo(SubType sub) { return AmmoRef(0, sub); }

private:
  void AddGun(const std::string& name, uint32_t clip, bool magazine)
  {
    auto* gun = new WeaponData();
    gun->mName = gun->mEditorName = name;
    gun->mDurability = 0.01f;
    auto* attack = new ProjectileAttack();
    attack->mProjectileSpeed = 1000.0f;
    attack->mSpread = 0.01f;
    attack->mEnduranceFired = 1.0f;
    gun->AddAttack(attack);
    if (magazine)
    {
      auto* loading = new Magazine();
      loading->mAmmoEditorName = "rounds";
      loading->mClipSize = clip;
      gun->AddMagazine(loading);
    }
    mWeapons.AddWeapon(gun);
  }
  template <class Adjust>
  void AddSubType(const std::string& name, Adjust adjust)
  {
    auto* sub = new AmmoSubType();
    sub->mName = sub->mEditorName = name;
    adjust(*sub);
    mWeapons.AddAmmoSubType(sub);
  }

  WeaponManager mWeapons;
};
