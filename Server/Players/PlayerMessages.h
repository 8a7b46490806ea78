#pragma once
// The server-to-client messages about a player's body and possessions: the inventory messages
// (id 7), the player-status messages of life state, spawn point, crafting progress and selected
// weapon (id 1), and the equipped weapon of a user for the others (3/9). One encoder each, in a
// fresh PacketData: byte 0 the id, byte 1 the sub-type, then the fields little-endian without
// gaps. The player's senders choose the user and the delivery. Engine thread (the buffers use the
// general pool).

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
} // namespace PlayerMessages
