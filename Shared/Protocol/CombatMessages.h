#pragma once
// The combat messages the server sends: the shots and swings of other players
// (UserMessages::eWeaponFireEvent), so that clients fly the same pellets and show the swing, and
// the placed cubes an explosion carved (UserMessages::ePlacedCubes, sub-type 2), which clients
// carve from their own tree the same way. Byte 0 is the id, byte 1 the sub-type; values
// little-endian.
//   6/0 shot: int32 weapon type, int32 spread seed, 4 float orientation (w, x, y, z), Fpt3 muzzle,
//       Fpt3 shooter velocity, int32 ammunition (type low 16 bits, sub-type high 16 bits),
//       int32 shooter's account id, float weapon condition before the shot's wear.
//   6/1 swing: int32 attacker's account id, int32 weapon type, Fpt3 origin, Fpt3 direction,
//       uint8 hit; when hit: uint8 kind, Fpt3 hit point, then kind 3 Ipt3 voxel position and
//       int32 the voxel value there, kinds 0 to 2 int32 target id and Fpt3 where the target
//       stood; other kinds carry nothing more.
//   18/2 cubes damaged: int32 extent, float strength, Fpt3 centre.
//
// Encoders build a fresh message; decoders read from just after the sub-type byte and return 0,
// or -1 with the reader marked bad when the message ends early or a float is not finite. Any
// thread.

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Ipt3.h"
#include "Shared/Foundation/PacketData.h"

#include <cstdint>

namespace CombatMessages
{
enum WeaponFireSub : uint8_t
{
  eShot = 0,
  eSwing = 1,
};
constexpr uint8_t kCubesDamagedSub = 2;

// What a melee swing struck, as the client reported it (kinds above eHitVoxel: something the
// message tells no more of).
enum SwingHitKind : uint8_t
{
  eHitPlayer = 0,
  eHitNPC = 1,
  eHitObject = 2,
  eHitVoxel = 3,
};

struct Shot
{
  int32_t mWeaponType = 0;
  int32_t mSeed = 0;
  float mRotation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  Fpt3 mMuzzle;
  Fpt3 mShooterVelocity;
  uint32_t mAmmo = 0;
  int32_t mShooter = 0;
  float mCondition = 1.0f;
};

struct Swing
{
  int32_t mAttacker = 0;
  int32_t mWeaponType = 0;
  Fpt3 mOrigin;
  Fpt3 mDirection;
  bool mHit = false;
  uint8_t mKind = 0;
  Fpt3 mHitPoint;
  Ipt3 mVoxel;
  int32_t mVoxelValue = 0;
  int32_t mTarget = 0;
  Fpt3 mHitData; // where the target stood when it was hit
};

struct CubesDamaged
{
  int32_t mExtent = 0;
  float mStrength = 0.0f;
  Fpt3 mCentre;
};

PacketData Encode(const Shot& shot);
PacketData Encode(const Swing& swing);
PacketData Encode(const CubesDamaged& blast);
int Decode(PacketData& message, Shot& shot);
int Decode(PacketData& message, Swing& swing);
int Decode(PacketData& message, CubesDamaged& blast);
} // namespace CombatMessages
