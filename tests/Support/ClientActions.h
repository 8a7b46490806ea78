#pragma once
// What a player does, as the messages a client sends for it: one builder per action, shared by the
// server tests and the benchmarks that play as clients. Each gives the whole message ready to send,
// except the shot and the melee swing, whose records tests change before encoding them.

#include "Shared/Foundation/Matrix.h"
#include "Shared/Foundation/Quaternion.h"
#include "Shared/Protocol/ClientMessages.h"

#include <cmath>
#include <cstdint>

namespace ClientActions
{
// A muzzle at the position pointing along the forward row (unit length).
inline Matrix Muzzle(Fpt3 position, Fpt3 forward)
{
  Matrix muzzle;
  muzzle.mForward = forward;
  muzzle.mRight = std::fabs(forward.mZ) > 0.9f ? Fpt3(1, 0, 0) : Fpt3(0, 0, 1);
  muzzle.mUp = Fpt3(forward.mY * muzzle.mRight.mZ - forward.mZ * muzzle.mRight.mY,
                    forward.mZ * muzzle.mRight.mX - forward.mX * muzzle.mRight.mZ,
                    forward.mX * muzzle.mRight.mY - forward.mY * muzzle.mRight.mX);
  muzzle.mPos = position;
  return muzzle;
}

// 1: the player at the position with the velocity; flags bit 0 says it is moving.
inline PacketData Walk(Fpt3 position, Fpt3 velocity = Fpt3(0, 0, 0), uint8_t flags = 0)
{
  PositionPacket move;
  move.mPosition = position;
  move.mVelocity = velocity;
  move.mFlags = flags;
  return Encode(move);
}

// 3/0: a shot of the weapon from the muzzle position along the unit direction, fired at the
// client's game clock (milliseconds).
inline ProjectileFirePacket Shot(uint32_t weaponInvID, Fpt3 muzzle, Fpt3 direction, int32_t clientClock,
                                 int32_t spreadSeed = 99)
{
  ProjectileFirePacket packet;
  packet.mClientClock = clientClock;
  packet.mWeaponInvID = weaponInvID;
  packet.mSpreadSeed = spreadSeed;
  Quaternion q = Quaternion::FromMatrix(Muzzle(Fpt3(), direction));
  packet.mRotation[0] = q.mW;
  packet.mRotation[1] = q.mX;
  packet.mRotation[2] = q.mY;
  packet.mRotation[3] = q.mZ;
  packet.mMuzzle = muzzle;
  return packet;
}

// 3/1: a swing of the weapon from the origin along the direction that hit a target of the kind
// (0 player, 1 NPC, 2 object: its id; 3 a voxel: the cell of the hit point) at the hit point.
inline MeleeAttackPacket Strike(uint32_t weaponInvID, Fpt3 origin, Fpt3 direction, uint8_t kind, int32_t target,
                                Fpt3 hitPoint)
{
  MeleeAttackPacket packet;
  packet.mWeaponInvID = weaponInvID;
  packet.mOrigin = origin;
  packet.mDirection = direction;
  packet.mHit = true;
  packet.mHitKind = kind;
  packet.mHitPoint = hitPoint;
  packet.mTargetID = target;
  packet.mVoxel = Ipt3(int32_t(hitPoint.mX), int32_t(hitPoint.mY), int32_t(hitPoint.mZ));
  return packet;
}

// 4/1: loads the weapon from the stack of that packed ammunition.
inline PacketData Load(uint32_t weaponInvID, uint32_t packedAmmo)
{
  return Encode(ChangeAmmoPacket{weaponInvID, packedAmmo});
}

// 5/0: mines a sphere of the diameter around the cell.
inline PacketData Mine(Ipt3 centre, float size)
{
  MineVoxelsPacket mine;
  mine.mShape = 1;
  mine.mOrigin = centre;
  mine.mSize = size;
  return Encode(eMineVoxels, mine);
}

// 5/1: fills a cube of the size around the cell with the material.
inline PacketData PlaceVoxels(int32_t material, Ipt3 centre, float size)
{
  MineVoxelsPacket place;
  place.mMaterial = material;
  place.mShape = 0;
  place.mOrigin = centre;
  place.mSize = size;
  return Encode(ePlaceVoxels, place);
}

// 5/4: one cube of the material and size at the position.
inline PacketData PlaceCube(int32_t material, float size, Fpt3 position)
{
  return Encode(eAddCubes, CubesPacket{false, material, size, position, Ipt3()});
}

// 5/5: takes away the cube of that size at the position.
inline PacketData RemoveCube(float size, Fpt3 position)
{
  return Encode(eRemoveCubes, CubesPacket{false, -1, size, position, Ipt3()});
}

// 8/0: the object becomes the target; action 0 uses it (a furnace opens its window), 1 picks it up.
inline PacketData UseObject(int32_t object, int32_t action = 0)
{
  return Encode(InteractTargetPacket{2, object, action});
}
inline PacketData PickUp(int32_t object)
{
  return UseObject(object, 1);
}

// 8/3, to the furnace whose window is open: fuel in (that material and amount), the recipe and the
// amount to make, start, and the output taken.
inline PacketData FuelFurnace(int32_t material, float amount)
{
  return Encode(SmelterPacket{0, ObjectID(eMaterial, uint32_t(material)), -1, amount});
}
inline PacketData ChooseRecipe(int32_t recipe, float amount)
{
  return Encode(SmelterPacket{1, ObjectID(), recipe, amount});
}
inline PacketData StartSmelting()
{
  return Encode(SmelterPacket{2, ObjectID(), -1, 0.0f});
}
inline PacketData TakeOutput()
{
  return Encode(SmelterPacket{3, ObjectID(), -1, 0.0f});
}

// 8/7: the dead player asks to live again.
inline PacketData Respawn()
{
  return StartClientMessage(eInteract, eRespawn);
}

// 9/3: throws that amount of the material out of the inventory.
inline PacketData DropMaterial(int32_t material, float amount)
{
  DropItemPacket drop;
  drop.mKind = eMaterial;
  drop.mID = material;
  drop.mAmount = amount;
  return Encode(drop);
}
} // namespace ClientActions
