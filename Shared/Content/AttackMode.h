#pragma once
// One way a weapon attacks: a ProjectileAttack fires projectiles, a MeleeAttack strikes. A weapon
// type owns clones of the attack modes its script added; the first is its primary attack.
// Engine thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "Shared/Content/DamageData.h"
#include "Shared/Script/ScriptRef.h"

class AttackMode : public ScriptRef
{
public:
  enum AttackType : int32_t
  {
    eProjectileAttack = 0,
    eMeleeAttack = 1,
  };

  // A new record of the same kind with every field copied and one reference; the caller owns it.
  virtual std::unique_ptr<AttackMode> Clone() const = 0;

  int32_t mAttackType;       // set by the kind, never by scripts
  float mAttackTime = 1.0f;  // seconds one attack takes
  float mEnduranceFired = 2.0f;
  std::string mAttackSound;   // positioned, at another attacking player
  std::string mAttackSound2D; // the local player's own attack

protected:
  explicit AttackMode(AttackType type) : mAttackType(type) {}
  AttackMode(const AttackMode&) = default;
  AttackMode& operator=(const AttackMode&) = default;
};

class MeleeAttack : public AttackMode
{
public:
  MeleeAttack() : AttackMode(eMeleeAttack) {}
  MeleeAttack(const MeleeAttack&) = default;
  MeleeAttack& operator=(const MeleeAttack&) = default;

  std::unique_ptr<AttackMode> Clone() const override;

  DamageData mAttackDamage;
  float mAttackRange = 0.0f; // reach in feet; content sets it
};

class ProjectileAttack : public AttackMode
{
public:
  ProjectileAttack() : AttackMode(eProjectileAttack) {}
  ProjectileAttack(const ProjectileAttack&) = default;
  ProjectileAttack& operator=(const ProjectileAttack&) = default;

  std::unique_ptr<AttackMode> Clone() const override;

  float mProjectileSpeed = 100.0f; // units per second, times the fired sub-type's mSpeed
  float mSpread = 0.001f;          // plus the fired sub-type's mMinSpread
  float mRecoil = 0.1f;
  float mRecoilDecay = 0.2f;
  std::string mMuzzleFlash = "Textures\\MuzzleFlash1.dds";
  bool mHasScope = false;
  float mScopeZoom = 45.0f;
};
