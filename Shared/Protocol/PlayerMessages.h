#pragma once
// The server-to-client messages about a player's body and possessions: the inventory messages
// (id 7), the player-status messages of life state, spawn point, crafting progress and selected
// weapon (id 1), and the equipped weapon of a user for the others (3/9). One encoder each, in a
// fresh PacketData: byte 0 the id, byte 1 the sub-type, then the fields little-endian without
// gaps. The player's senders choose the user and the delivery. Engine thread (the buffers use the
// general pool). The client's readers follow the encoders.

#include "Shared/Content/UniversalObject.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/PacketData.h"

#include <cstdint>
#include <optional>

namespace PlayerMessages
{
enum Id : uint8_t
{
  ePlayerStatus = 1, // sub-types eLifeState .. eSelectedWeapon
  eUserEvent = 3,    // sub-type eUserWeapon
  eInventory = 7,    // sub-types eWeaponItem .. eWeaponUpdate
};

enum PlayerStatusSub : uint8_t
{
  ePartyId = 0,         // int32 party id, 0 none
  eLifeState = 3,       // uint8 alive, float respawn timer, float respawn delay, uint8 death cause
  eSpawnPoint = 4,      // uint8 present, then the spawn point's position when present
  eCraftingProgress = 5,// int32 recipe (-1 none), float amount, float progress
  eSelectedWeapon = 7,  // int32 inventory id of the selected weapon, 0 none
};

enum UserEventSub : uint8_t
{
  eUserWeapon = 9, // int32 user id, int32 weapon type (-1 none)
};

enum InventorySub : uint8_t
{
  eWeaponItem = 0,      // int32 type, int32 inventory id, int32 ammo packed, uint32 rounds, float condition
  eAmmoItem = 1,        // uint32 count, int32 ammo packed, int32 inventory id
  eItem = 2,            // float count, uint8 object type, int32 type index, int32 inventory id
  eArmorItem = 3,       // int32 type, uint8 equipped, int32 inventory id, float condition
  eArmorCondition = 4,  // int32 inventory id, uint8 equipped, float condition
  eWorldObjectItem = 5, // int32 object type, float scale, int32 inventory id
  eItemRemoved = 6,     // int32 inventory id
  eCarriedObject = 7,   // int32 object type, 4-byte value
  eWeaponUpdate = 8,    // int32 inventory id, int32 ammo packed, uint32 rounds, float condition
};

PacketData WeaponItem(const WeaponObject& weapon);
PacketData WeaponUpdate(const WeaponObject& weapon);
PacketData AmmoItem(const AmmoObject& ammo);
PacketData Item(const InventoryObject& item);
PacketData ArmorItem(const ArmorObject& armor);
PacketData ArmorCondition(const ArmorObject& armor);
PacketData WorldObjectItem(const WorldObject& object);
PacketData ItemRemoved(uint32_t invID);
PacketData LifeState(bool alive, float respawnTimer, float respawnDelay, uint8_t deathCause);
// Without a position: no spawn point.
PacketData SpawnPoint(std::optional<Fpt3> position);
PacketData CraftingProgress(int32_t recipe, float amount, float progress);
PacketData SelectedWeapon(uint32_t invID);
PacketData UserWeapon(int32_t accountId, int32_t weaponType);
PacketData PartyId(int32_t partyId);

// The client's readers, each called just past the sub-type byte. 0, or -1 with the reader bad
// when the message ends early or a value is out of range: a position, amount, scale or condition
// that is not finite, an object type outside ObjectType.
struct LifeStatePacket
{
  bool mAlive = true;
  float mRespawnTimer = 0.0f;
  float mRespawnDelay = 0.0f;
  uint8_t mDeathCause = 0;
};
struct SpawnPointPacket
{
  std::optional<Fpt3> mPosition;
};
struct CraftingProgressPacket
{
  int32_t mRecipe = -1;
  float mAmount = 0.0f;
  float mProgress = 0.0f;
};
struct WeaponStatePacket
{
  uint32_t mInvID = 0;
  AmmoRef mAmmo;
  uint32_t mAmmoCount = 0;
  float mCondition = 0.0f;
};
struct CarriedObjectPacket
{
  int32_t mObjectType = 0;
  float mScale = 1.0f; // as sent: the receiver checks it
};
int Decode(PacketData& packet, LifeStatePacket& out);
int Decode(PacketData& packet, SpawnPointPacket& out);
int Decode(PacketData& packet, CraftingProgressPacket& out);
// 7/0: the weapon as it is carried.
int Decode(PacketData& packet, WeaponObject& out);
// 7/8.
int Decode(PacketData& packet, WeaponStatePacket& out);
// 7/1 (the count in mCount).
int Decode(PacketData& packet, AmmoObject& out);
// 7/2: amount, type and inventory id.
int Decode(PacketData& packet, InventoryObject& out);
// 7/3 and 7/4 (which carries no armor type).
int Decode(PacketData& packet, ArmorObject& out);
int DecodeArmorCondition(PacketData& packet, ArmorObject& out);
// 7/5: the object type in mTypeID.mID, health 100.
int Decode(PacketData& packet, WorldObject& out);
int Decode(PacketData& packet, CarriedObjectPacket& out);
} // namespace PlayerMessages
