#pragma once
// One bullet, pellet, explosive round or grapple hook in flight on the server. Created by
// ProjectileManager::FireWeapon, owned and deleted by the manager.

#include "Shared/Content/AmmoRef.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Ipt3.h"
#include "Shared/Foundation/Matrix.h"
#include "Shared/World/ObjectRef.h"

struct Projectile
{
  static constexpr float kLifeTime = 30.0f;

  Matrix mModelView;           // the muzzle's rotation at launch; the position row is where it is now
  Fpt3 mVelocity;              // units per second
  float mLifeTime = kLifeTime; // seconds left
  ObjectRef mShooter;          // the firing player
  bool mStuckInTerrain = false;
  bool mStuckInCube = false;
  ObjectRef mAttachedObject; // the world object a hook caught
  Ipt3 mStuckCell;           // the unit cell a hook caught in terrain
  bool mAttached = false;    // a hook that holds no longer moves
  bool mGrapple = false;
  AmmoRef mAmmo;
};
