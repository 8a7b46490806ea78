#pragma once
// Names the type of an item: which list its type record lives in (ObjectType) and its position
// there. Item instances, recipes, game messages and save records carry it. Plain value; any thread.

#include <cstdint>

enum ObjectType : int32_t
{
  eNoObjectType = -1, // an empty slot; never registered for scripts
  eMaterial = 0,
  eProduct = 1,
  eUsableItem = 2,
  eWeapon = 3,
  eArmor = 4,
  eAmmo = 5,
  eWorldObject = 6,
};

constexpr int32_t kObjectTypeCount = 7;

// True for eMaterial to eWorldObject; indices read from records and messages pass this first.
constexpr bool IsObjectType(int32_t type)
{
  return type >= 0 && type < kObjectTypeCount;
}

struct ObjectID
{
  ObjectType mType = eNoObjectType;
  // Position of the type record in its list; for eAmmo a packed AmmoRef.
  uint32_t mID = 0xFFFFFFFFu;

  constexpr ObjectID() = default;
  constexpr ObjectID(ObjectType type, uint32_t id) : mType(type), mID(id) {}

  constexpr bool operator==(const ObjectID&) const = default;
};

static_assert(sizeof(ObjectID) == 8, "scripts and records see ObjectID as two 32-bit fields");
