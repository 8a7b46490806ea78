#pragma once
// One thing a world ray cast met along its segment (see RayCastWorld).

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Ipt3.h"

#include <cstdint>

class NPC;
class Object;
class Player;

struct RayHit
{
  enum Kind : uint32_t
  {
    ePlayer = 0,
    eNPC = 1,
    eObject = 2,
    eVoxel = 3,
    eCube = 5,
  };

  float mFraction = 0.0f; // along the segment, 0 at its start and 1 at its end
  Kind mKind = eVoxel;
  // What was hit; the member that matches the kind is set.
  union
  {
    Player* mPlayer;
    NPC* mNPC;
    Object* mObject;
    uint32_t mMaterial; // voxel value or cube material
  };
  // Voxels: the unit grid cell; other kinds: mPoint truncated toward zero.
  Ipt3 mCell;
  // Voxels: the unit cell's coordinates; other kinds: the point where the segment met it.
  Fpt3 mPoint;

  RayHit() : mPlayer(nullptr) {}
};
