#pragma once
// One projectile the client flies: a pellet of the local player's shot or of another player's,
// or a grapple hook, which stays anchored where it struck (a voxel, a placed cube or a world
// object). Owned by the projectile manager. Main thread only.

#include "Shared/Content/AmmoRef.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Ipt3.h"
#include "Shared/Foundation/Matrix.h"
#include "Shared/World/ObjectRef.h"

struct Projectile
{
  // Seconds of flight before a projectile that hit nothing goes.
  static constexpr float kLifeTime = 30.0f;

  Fpt3 Position() const { return mTransform.mPos; }

  // The shooter's aim in the rotation rows, the projectile's place in the position row.
  Matrix mTransform;
  Fpt3 mVelocity; // units per second
  float mLife = kLifeTime;
  // Another player (kind 3, its entity) or the local player (kind 4, no target).
  ObjectRef mShooter;
  bool mStuckInTerrain = false;
  bool mStuckInCube = false;
  ObjectRef mAnchor;  // the world object a hook holds on to
  Ipt3 mAnchorCell;   // the grid position (world units) of the voxel a hook is stuck in
  bool mAttached = false; // a hook that struck and holds
  bool mGrapple = false;  // fired as grapple ammunition
  AmmoRef mAmmo;
};
