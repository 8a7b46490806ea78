/*
 * Encodes a player's inventory, life state and related status into small messages, and decodes
 * them on the receiving side. Encoders call Start for the two header bytes and append fields; each
 * Decode expects the reader just past those bytes and takes the fields in the encoder's order. The
 * decoders fill out as they go and judge the reader once at the end through Result, so out may be
 * partly written when they return -1. Some of them fill the same object types the encoders take,
 * but set just the members the message carries.
 */
#include "Shared/Protocol/PlayerMessages.h"

#include "Shared/Protocol/FieldReaders.h"

#include <string>

namespace PlayerMessages
{
namespace
{
PacketData Start(uint8_t id, uint8_t sub)
{
  PacketData message;
  message.AddByte(id);
  message.AddByte(sub);
  return message;
}

// Changes the type and not the bits: 0xFFFFFFFF becomes -1, whose four bytes are the same, so the
// decoders can take these fields back with GetUInt.
void AddUInt32AsInt(PacketData& message, uint32_t value)
{
  message.AddInt(static_cast<int32_t>(value));
}
} // namespace

PacketData WeaponItem(const WeaponObject& weapon)
{
  // Five 4-byte fields after the header, 22 bytes in all. Decode into a WeaponObject mirrors this
  // order.
  PacketData message = Start(eInventory, eWeaponItem);
  AddUInt32AsInt(message, weapon.mTypeID.mID);
  AddUInt32AsInt(message, weapon.mInvID);
  AddUInt32AsInt(message, weapon.mAmmo.Packed());
  message.AddUInt(weapon.mAmmoCount);
  message.AddFloat(weapon.mCondition);
  return message;
}

PacketData WeaponUpdate(const WeaponObject& weapon)
{
  // Carries no weapon type, so the receiver has to find the weapon by its inventory id.
  PacketData message = Start(eInventory, eWeaponUpdate);
  AddUInt32AsInt(message, weapon.mInvID);
  AddUInt32AsInt(message, weapon.mAmmo.Packed());
  message.AddUInt(weapon.mAmmoCount);
  message.AddFloat(weapon.mCondition);
  return message;
}

PacketData AmmoItem(const AmmoObject& ammo)
{
  // The count comes first here, before the type and the inventory id; the decoder depends on that.
  PacketData message = Start(eInventory, eAmmoItem);
  message.AddUInt(ammo.mCount);
  AddUInt32AsInt(message, ammo.mTypeID.mID);
  AddUInt32AsInt(message, ammo.mInvID);
  return message;
}

PacketData Item(const InventoryObject& item)
{
  PacketData message = Start(eInventory, eItem);
  message.AddFloat(item.mCount);
  // The object type goes out as one byte, and the decoder checks it with IsObjectType before
  // turning it back into the enum.
  message.AddByte(static_cast<uint8_t>(item.mTypeID.mType));
  AddUInt32AsInt(message, item.mTypeID.mID);
  AddUInt32AsInt(message, item.mInvID);
  return message;
}

PacketData ArmorItem(const ArmorObject& armor)
{
  PacketData message = Start(eInventory, eArmorItem);
  AddUInt32AsInt(message, armor.mTypeID.mID);
  message.AddBool(armor.mEquipped);
  AddUInt32AsInt(message, armor.mInvID);
  message.AddFloat(armor.mCondition);
  return message;
}

PacketData ArmorCondition(const ArmorObject& armor)
{
  // Like ArmorItem without the armor type, and with the inventory id ahead of the equipped flag;
  // that is why it has a decoder of its own.
  PacketData message = Start(eInventory, eArmorCondition);
  AddUInt32AsInt(message, armor.mInvID);
  message.AddBool(armor.mEquipped);
  message.AddFloat(armor.mCondition);
  return message;
}

PacketData WorldObjectItem(const WorldObject& object)
{
  // Health is not sent; the decoder fills in 100.
  PacketData message = Start(eInventory, eWorldObjectItem);
  AddUInt32AsInt(message, object.mTypeID.mID);
  message.AddFloat(object.mScale);
  AddUInt32AsInt(message, object.mInvID);
  return message;
}

PacketData ItemRemoved(uint32_t invID)
{
  PacketData message = Start(eInventory, eItemRemoved);
  AddUInt32AsInt(message, invID);
  return message;
}

PacketData LifeState(bool alive, float respawnTimer, float respawnDelay, uint8_t deathCause)
{
  PacketData message = Start(ePlayerStatus, eLifeState);
  message.AddBool(alive);
  message.AddFloat(respawnTimer);
  message.AddFloat(respawnDelay);
  message.AddByte(deathCause);
  return message;
}

PacketData SpawnPoint(std::optional<Fpt3> position)
{
  PacketData message = Start(ePlayerStatus, eSpawnPoint);
  // The flag tells the reader whether a position follows: the message is 3 bytes long without one
  // and 15 with one.
  message.AddBool(position.has_value());
  if (position)
    message.AddFpt3(*position);
  return message;
}

PacketData CraftingProgress(int32_t recipe, float amount, float progress)
{
  PacketData message = Start(ePlayerStatus, eCraftingProgress);
  message.AddInt(recipe);
  message.AddFloat(amount);
  message.AddFloat(progress);
  return message;
}

PacketData SelectedWeapon(uint32_t invID)
{
  PacketData message = Start(ePlayerStatus, eSelectedWeapon);
  AddUInt32AsInt(message, invID);
  return message;
}

PacketData UserWeapon(int32_t accountId, int32_t weaponType)
{
  // Goes out under the user-event id, not the player-status id, since it tells others about this
  // user.
  PacketData message = Start(eUserEvent, eUserWeapon);
  message.AddInt(accountId);
  message.AddInt(weaponType);
  return message;
}
PacketData PartyId(int32_t partyId)
{
  PacketData message = Start(ePlayerStatus, ePartyId);
  message.AddInt(partyId);
  return message;
}

using FieldReaders::FiniteFloat;
using FieldReaders::FiniteFpt3;
using FieldReaders::Result;

int Decode(PacketData& packet, LifeStatePacket& out)
{
  out.mAlive = packet.GetBool();
  out.mRespawnTimer = FiniteFloat(packet);
  out.mRespawnDelay = FiniteFloat(packet);
  out.mDeathCause = packet.GetByte();
  return Result(packet);
}

int Decode(PacketData& packet, SpawnPointPacket& out)
{
  // Reset first, so that a packet object used again does not keep an earlier spawn point when the
  // flag says there is none.
  out.mPosition.reset();
  if (packet.GetBool())
    out.mPosition = FiniteFpt3(packet);
  return Result(packet);
}

int Decode(PacketData& packet, CraftingProgressPacket& out)
{
  out.mRecipe = packet.GetInt();
  out.mAmount = FiniteFloat(packet);
  out.mProgress = FiniteFloat(packet);
  return Result(packet);
}

int Decode(PacketData& packet, WeaponObject& out)
{
  // Just the index part of the type id is sent; mTypeID.mType keeps whatever value out had before
  // the call.
  out.mTypeID.mID = packet.GetUInt();
  out.mInvID = packet.GetUInt();
  out.mAmmo = AmmoRef::FromPacked(packet.GetUInt());
  out.mAmmoCount = packet.GetUInt();
  out.mCondition = FiniteFloat(packet);
  return Result(packet);
}

int Decode(PacketData& packet, WeaponStatePacket& out)
{
  out.mInvID = packet.GetUInt();
  out.mAmmo = AmmoRef::FromPacked(packet.GetUInt());
  out.mAmmoCount = packet.GetUInt();
  out.mCondition = FiniteFloat(packet);
  return Result(packet);
}

int Decode(PacketData& packet, AmmoObject& out)
{
  out.mCount = packet.GetUInt();
  out.mTypeID.mID = packet.GetUInt();
  out.mInvID = packet.GetUInt();
  return Result(packet);
}

int Decode(PacketData& packet, InventoryObject& out)
{
  out.mCount = FiniteFloat(packet);
  uint8_t type = packet.GetByte();
  out.mTypeID.mID = packet.GetUInt();
  out.mInvID = packet.GetUInt();
  // Checked after the remaining fields are read and just on a good reader, so that a message that
  // ended early is not reported as a wrong object type.
  if (!packet.IsBad() && !IsObjectType(type))
    packet.MarkBad("object type " + std::to_string(type) + " out of range");
  // Even on failure out gets a valid enum value: a type byte outside the range becomes
  // eNoObjectType.
  out.mTypeID.mType = IsObjectType(type) ? static_cast<ObjectType>(type) : eNoObjectType;
  return Result(packet);
}

int Decode(PacketData& packet, ArmorObject& out)
{
  out.mTypeID.mID = packet.GetUInt();
  out.mEquipped = packet.GetBool();
  out.mInvID = packet.GetUInt();
  out.mCondition = FiniteFloat(packet);
  return Result(packet);
}

int DecodeArmorCondition(PacketData& packet, ArmorObject& out)
{
  // Leaves out.mTypeID untouched, so passing a fresh ArmorObject gives one without a known armor
  // type.
  out.mInvID = packet.GetUInt();
  out.mEquipped = packet.GetBool();
  out.mCondition = FiniteFloat(packet);
  return Result(packet);
}

int Decode(PacketData& packet, WorldObject& out)
{
  out.mTypeID.mID = packet.GetUInt();
  out.mScale = FiniteFloat(packet);
  out.mInvID = packet.GetUInt();
  // The message has no health field, so the value is set here; otherwise out would keep its old
  // one.
  out.mHealth = 100.0f;
  return Result(packet);
}

int Decode(PacketData& packet, CarriedObjectPacket& out)
{
  out.mObjectType = packet.GetInt();
  // Read with GetFloat instead of FiniteFloat, so a scale that is not finite does not fail the
  // message; the caller must check it before use.
  out.mScale = packet.GetFloat();
  return Result(packet);
}
} // namespace PlayerMessages
