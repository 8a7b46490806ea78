#pragma once
// One thing a world ray cast met along its segment (see RayCastWorld). Plain value.

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Ipt3.h"

#include <cstdint>

class Entity;
class NPC;
class Object;

enum RayHitKind : uint32_t
{
  eRayHitPlayer = 0,      // another player's character
  eRayHitNPC = 1,
  eRayHitObject = 2,      // a world object
  eRayHitVoxel = 3,       // a terrain voxel (solid, or water when asked)
  eRayHitLocalPlayer = 4, // the local player's own character
  eRayHitCube = 5,        // a placed cube
};

struct RayHit
{
  // What was hit: the member of the hit's kind is set; the local player sets none.
  union Reference
  {
    Entity* mEntity;
    NPC* mNPC;
    Object* mObject;
    uint32_t mMaterial; // the voxel value, or the cube's material
  };

  float mFraction = 0.0f; // along the segment: 0 at its start, 1 at its end
  RayHitKind mKind = eRayHitVoxel;
  Reference mReference = {nullptr};
  // Voxels: the integer grid position of the walk (world units); other kinds: mPoint truncated
  // toward zero.
  Ipt3 mCell;
  // Voxels: mCell as floats; cubes: a thousandth of the segment inside the cube; other kinds: where
  // the segment met it.
  Fpt3 mPoint;
};
