#pragma once
// One ammunition sub-type (a loading: a heavier bullet, pellets, an explosive, a grapple hook),
// given as factors on the values of the ammunition type and the weapon. One list shared by all
// types; an AmmoRef's high half indexes it. Engine thread only.

#include <cstdint>
#include <string>

#include "Shared/Script/ScriptRef.h"

class AmmoSubType : public ScriptRef
{
public:
  std::string mName;
  std::string mEditorName; // lower-cased when stored
  float mDamage = 1.0f;
  float mPiercingDamage = 1.0f;
  float mArmor = 1.0f;
  float mMinSpread = 0.0f; // added to the attack's spread
  float mTerrain = 1.0f;
  float mSpeed = 1.0f; // on the attack's projectile speed
  float mPriceMultiplier = 1.0f;
  int32_t mProjectileCount = 1; // pellets per shot
  int32_t mIndex = -1;          // position in the sub-type list
  float mBulletWeight = 1.0f;
  float mPowderWeight = 1.0f;
  float mExplosiveMassRatio = 0.0f; // explosive mass per unit of bullet mass
  float mExplosiveRangeTerrain = 0.0f;
  float mExplosiveRange = 0.0f;
  float mExplosiveDamage = 0.0f;
  bool mGrapple = false;
  bool mExplosive = false;
};
