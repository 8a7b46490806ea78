// The local player (1), other players' states (2) and events (3), their shots (6) and the
// inventory (7).
#include "Client/Connection/Connection.h"

#include "Client/Console/Console.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Players/EntityManager.h"
#include "Client/Sound/MusicManager.h"
#include "Client/Sound/SoundManager.h"
#include "Client/NPCs/ClientNPCManager.h"
#include "Client/Objects/ObjectManager.h"
#include "Shared/Content/ArmorManager.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/CombatMessages.h"
#include "Shared/Protocol/GameMessages.h"
#include "Shared/Protocol/InteractMessages.h"
#include "Shared/Protocol/PlayerMessages.h"

namespace
{
using namespace GameMessages;
namespace Player = PlayerMessages;
using PlayerMessages::Decode;
using PlayerMessages::DecodeArmorCondition;

constexpr const char* kPlayerColour = "%ff00ffff";
// The radar pulse of another player's shot, before its distance weakens it.
constexpr float kShotPulse = 3.0f;

// Runs a hook when IsSet returns 0 and does nothing otherwise, so handlers can announce an event
// without knowing whether anyone listens.
template <class Hook, class... Args>
void Call(const Hook& hook, Args&&... args)
{
  if (hook.IsSet() == 0)
    hook(std::forward<Args>(args)...);
}

// The weapon type at an index from the server; null (logged) outside the list.
const WeaponData* KnownWeapon(int32_t index, const char* where)
{
  // A negative index is turned away before the cast, which would make 4294967295 out of -1. A
  // missing weapon manager gives the same null and the same warning.
  const WeaponData* weapon = gWeapons != nullptr && index >= 0 ? gWeapons->GetWeapon(uint32_t(index)) : nullptr;
  if (weapon == nullptr)
    LOG_WARNING(std::string(where) + ": unknown weapon type " + std::to_string(index));
  return weapon;
}

// Item, ammunition, armor and object types from the server are kept only when the content knows
// them; an unknown one is logged and the message ignored.
bool KnownItem(ObjectID id)
{
  // Each kind of item has its own list, so the id is measured against the count for its type: with
  // 10 materials, material 9 is known and 10 is not. A type other than these three is unknown
  // whatever its id.
  const bool known = gMaterials != nullptr &&
                     ((id.mType == eMaterial && id.mID < gMaterials->GetMaterialCount()) ||
                      (id.mType == eProduct && id.mID < gMaterials->GetProductCount()) ||
                      (id.mType == eUsableItem && id.mID < gMaterials->GetUsableItemCount()));
  if (!known)
    LOG_WARNING("ReceiveInventory: unknown item " + std::to_string(id.mType) + "/" + std::to_string(id.mID));
  return known;
}

bool KnownAmmo(AmmoRef ammo)
{
  // Both parts are signed and are tested for below zero first, because the casts would turn a
  // negative number into a huge one.
  const bool known = gWeapons != nullptr && ammo.mType >= 0 && ammo.mSubType >= 0 &&
                     uint32_t(ammo.mType) < gWeapons->GetAmmotypeCount() &&
                     uint32_t(ammo.mSubType) < gWeapons->GetAmmoSubTypeListCount();
  if (!known)
    LOG_WARNING("ReceiveInventory: unknown ammunition " + std::to_string(ammo.mType) + ":" +
                std::to_string(ammo.mSubType));
  return known;
}

bool KnownArmor(uint32_t type)
{
  const bool known = gArmors != nullptr && gArmors->GetArmor(type) != nullptr;
  if (!known)
    LOG_WARNING("ReceiveInventory: unknown armor type " + std::to_string(type));
  return known;
}

bool KnownObject(uint32_t type)
{
  const bool known = gObjects != nullptr && gObjects->GetObjectData(type) != nullptr;
  if (!known)
    LOG_WARNING("ReceiveInventory: unknown object type " + std::to_string(type));
  return known;
}

// Uses the sound of the weapon's first attack for shots and strikes alike. The count test must
// come first, since a weapon without attacks has no entry 0; a name that yields no sound plays
// nothing.
void PlayAttackSound(const WeaponData& weapon, Fpt3 position, Fpt3 velocity)
{
  if (gSound == nullptr || weapon.mAttacks.GetCount() == 0)
    return;
  if (SoundFile* sound = gSound->GetSoundIfNamed(weapon.mAttacks[0].mAttackSound))
    gSound->PlayOneShotSound(sound, position, velocity);
}
} // namespace

// The moment at which NPCs are shown, derived by EntityManager from the server clock and half the
// ping. The NPC handlers take their render time from here.
int32_t Connection::RenderTime() const
{
  return EntityManager::RenderTime(mServerTime, mHalfPing);
}

// Handles what the server says about this player. The first byte selects the case, and a message
// that comes before the local player exists is dropped whole.
int Connection::ReceiveLocalPlayer(PacketData& message)
{
  uint8_t sub = message.GetByte();
  if (message.IsBad() || gLocalPlayer == nullptr)
    return 0;
  LocalPlayer& player = *gLocalPlayer;
  switch (sub)
  {
  case Player::ePartyId:
    player.mPartyId = message.GetInt();
    break;
  case UserMessages::eVitals:
  {
    UserMessages::Vitals vitals;
    if (Decode(message, vitals) == 0)
      player.ApplyVitals(vitals);
    break;
  }
  case UserMessages::ePositionCorrection:
  {
    UserMessages::Motion motion;
    if (Decode(message, motion) < 0)
      break;
    // Only a correction taken over is acknowledged.
    if (player.ApplyCorrection(motion))
      SendToServer(EncodeCorrectionAck());
    break;
  }
  case Player::eLifeState:
  {
    Player::LifeStatePacket life;
    if (Decode(message, life) < 0)
      break;
    // The respawn window's values are stored before the test for a change, so a repeated "dead"
    // can still bring a new timer and delay.
    mWindows.mRespawnShown = !life.mAlive;
    mWindows.mRespawnTimer = life.mRespawnTimer;
    mWindows.mRespawnDelay = life.mRespawnDelay;
    // A repeated "alive" or "dead" changes nothing more.
    if (!player.SetAlive(life.mAlive))
      break;
    // Living again ends the death music: back to the normal tracks.
    if (life.mAlive && gMusic != nullptr)
      gMusic->OnRespawn();
    // Reached only when SetAlive reports a change, so each death or respawn calls its hook once,
    // however often the state is sent.
    Call(life.mAlive ? mHooks.mRespawned : mHooks.mDied);
    break;
  }
  case Player::eSpawnPoint:
  {
    Player::SpawnPointPacket spawn;
    if (Decode(message, spawn) == 0)
      mWindows.mSpawnPoint = spawn.mPosition;
    break;
  }
  case Player::eCraftingProgress:
  {
    Player::CraftingProgressPacket crafting;
    if (Decode(message, crafting) == 0)
      mWindows.mCrafting = crafting;
    break;
  }
  case Player::eSelectedWeapon:
  {
    uint32_t invID = message.GetUInt();
    // Checked between reading and storing, so a message cut short leaves the current selection as
    // it is.
    if (message.IsBad())
      break;
    // The inventory is updated before the hook runs, so a listener that looks there already finds
    // the new weapon.
    player.mInventory.mSelectedWeapon = invID;
    Call(mHooks.mSwapWeapon, invID);
    break;
  }
  case UserMessages::eExperience:
  {
    float experience = 0.0f;
    int32_t level = 0;
    if (DecodeExperience(message, experience, level) == 0)
      player.ApplyExperience(experience, level);
    break;
  }
  default:
    break;
  }
  return 0;
}

// Turns another player's state packet into a snapshot and adds it to that player's entity. The
// entity is not moved here directly; the snapshot's clock says when the state applied.
int Connection::ReceiveUserState(PacketData& message)
{
  UserStatePacket state;
  if (Decode(message, state) < 0 || gEntities == nullptr)
    return 0;
  // States for a user that has no entity are dropped with a detail log line; only a join creates
  // an entity.
  Entity* entity = gEntities->FindEntity(state.mUserId);
  if (entity == nullptr)
  {
    LOG_DETAIL("Attempted to update non existant user");
    return 0;
  }
  EntitySnapshot snapshot;
  snapshot.mVelocity = state.mMotion.mVelocity;
  snapshot.mPosition = state.mMotion.mPosition;
  snapshot.mYaw = state.mMotion.mYaw;
  snapshot.mPitch = state.mMotion.mPitch;
  snapshot.mClock = state.mClock;
  snapshot.mOwnMovement = (state.mFlags & UserMessages::eOwnMovementFlag) != 0;
  snapshot.mAlive = (state.mFlags & UserMessages::eAliveFlag) != 0;
  snapshot.mOnGround = (state.mFlags & UserMessages::eMovingFlag) != 0;
  entity->AddSnapshot(snapshot);
  return 0;
}

// Reads the kind and the shared header, then passes the rest of the message on. The header's id
// names a party for kinds from ePartyInfo to ePartyRemoved and a user for the others.
int Connection::ReceiveUserUpdate(PacketData& message)
{
  uint8_t sub = message.GetByte();
  UserEventHeader header;
  if (message.IsBad() || Decode(message, header) < 0 || gEntities == nullptr)
    return 0;
  if (sub >= InteractMessages::ePartyInfo && sub <= InteractMessages::ePartyRemoved)
    ReceivePartyEvent(sub, header.mId, message);
  else
    ReceiveUserEvent(sub, header.mId, message);
  return 0;
}

void Connection::ReceiveUserEvent(uint8_t sub, int32_t id, PacketData& message)
{
  // Handled before the lookup below, because a joining player normally has no entity yet and would
  // be dropped as unknown.
  if (sub == UserMessages::eUserJoined)
  {
    UserJoinedPacket joined;
    if (Decode(message, joined) < 0)
      return;
    // A second join for one id replaces the first rather than showing the player twice.
    gEntities->RemoveEntity(id);
    gEntities->AddEntity(id, joined.mName, joined.mAvatar);
    gConsole->AddItem(kPlayerColour + joined.mName + (joined.mJustJoined ? " has joined the game" : " is playing"));
    return;
  }
  // Kinds beyond the last one handled here leave before the lookup, so they don't cause a
  // misleading log line about a missing user.
  if (sub > Player::eUserWeapon)
    return;
  Entity* entity = gEntities->FindEntity(id);
  if (entity == nullptr)
  {
    LOG_DETAIL(sub == UserMessages::eUserLeft ? "Attempted to remove non existant user"
                                              : "Attempted to update non existant user");
    return;
  }
  switch (sub)
  {
  case InteractMessages::eGrappleDetached:
    entity->mGrapple.mHook = nullptr;
    break;
  case InteractMessages::eUserParty:
    entity->mPartyId = message.GetInt();
    if (message.IsBad())
      return;
    break;
  case UserMessages::eUserLeft:
    // The line is put together before the removal, because it takes the name from the entity,
    // which must not be used after RemoveEntity.
    gConsole->AddItem(kPlayerColour + entity->mName + " has left the game");
    gEntities->RemoveEntity(id);
    break;
  case UserMessages::eUserFlashlight:
  {
    bool on = message.GetBool();
    if (!message.IsBad())
      entity->SetFlashlight(on);
    break;
  }
  case UserMessages::eUserBeacon:
  {
    bool on = message.GetBool();
    if (!message.IsBad())
      entity->mBeacon = on;
    break;
  }
  case Player::eUserWeapon:
  {
    int32_t weapon = message.GetInt();
    if (message.IsBad())
      return;
    // -1 means no weapon and is taken without a warning. An index the content doesn't know, say
    // 500 in a shorter list, is logged and then treated the same: mWeapon becomes -1 and the body
    // gets null, so the two always agree.
    const WeaponData* type = weapon == -1 ? nullptr : KnownWeapon(weapon, "ReceiveUserUpdate");
    entity->mWeapon = type != nullptr ? weapon : -1;
    entity->mBody.SetWeapon(type);
    break;
  }
  default:
    break;
  }
}

// Handles the three party kinds: removal, then new parties, and whatever is left as a rename.
void Connection::ReceivePartyEvent(uint8_t sub, int32_t partyId, PacketData& message)
{
  // Comes before the name is read, because a removal needs only the party id from the header.
  if (sub == InteractMessages::ePartyRemoved)
  {
    gEntities->RemoveParty(partyId);
    return;
  }
  std::string name = message.GetString();
  if (message.IsBad())
    return;
  if (sub == InteractMessages::ePartyInfo)
  {
    gEntities->mParties.push_back({name, partyId});
    return;
  }
  // Only a party already in the list can be renamed; for an unknown id the name is dropped and no
  // entry is made.
  PartyEntry* party = gEntities->FindParty(partyId);
  if (party == nullptr)
  {
    LOG_DETAIL("Attempted to rename non existant party");
    return;
  }
  party->mName = name;
  // Other parties are renamed silently; only the local player's own party is announced.
  if (gLocalPlayer != nullptr && gLocalPlayer->mPartyId == partyId)
    gConsole->AddItem("Your party has been renamed to: " + name);
}

// Shows another player's attack. Swings go on to ReceiveStrike, shots are handled here, and other
// kinds are ignored.
int Connection::ReceiveWeaponFire(PacketData& message)
{
  uint8_t sub = message.GetByte();
  if (message.IsBad() || gEntities == nullptr)
    return 0;
  if (sub == CombatMessages::eSwing)
  {
    ReceiveStrike(message);
    return 0;
  }
  if (sub != CombatMessages::eShot)
    return 0;
  CombatMessages::Shot shot;
  if (CombatMessages::Decode(message, shot) < 0)
    return 0;
  Entity* shooter = gEntities->FindEntity(shot.mShooter);
  // An unknown shooter gives null without a weapon warning, so the single test below covers both a
  // missing player and an unknown weapon.
  const WeaponData* weapon = shooter != nullptr ? KnownWeapon(shot.mWeaponType, "ReceiveWeaponFire") : nullptr;
  if (weapon == nullptr)
    return 0;
  // The pose comes before the attack type is looked at, so the shooter moves even if no projectile
  // follows.
  Call(mHooks.mFirePose, *shooter);
  // The count is tested first because entry 0 exists only when the weapon has attacks. Only
  // projectile attacks go on to the projectile, the sound and the radar pulse.
  if (weapon->mAttacks.GetCount() == 0 || weapon->mAttacks[0].mAttackType != AttackMode::eProjectileAttack)
    return 0;
  Call(mHooks.mProjectileFired, *shooter, shot);
  PlayAttackSound(*weapon, shot.mMuzzle, shot.mShooterVelocity);
  Call(mHooks.mRadarPulse, shot.mMuzzle, kShotPulse);
  return 0;
}

// The target's movement since the hit moves the impact with it.
void Connection::ReceiveStrike(PacketData& message)
{
  CombatMessages::Swing strike;
  if (CombatMessages::Decode(message, strike) < 0)
    return;
  Entity* striker = gEntities->FindEntity(strike.mAttacker);
  const WeaponData* weapon = striker != nullptr ? KnownWeapon(strike.mWeaponType, "ReceiveWeaponFire") : nullptr;
  if (weapon == nullptr)
    return;
  Call(mHooks.mFirePose, *striker);
  PlayAttackSound(*weapon, strike.mOrigin, strike.mDirection);
  // By now the pose and the sound have played, so a miss is still seen and heard. Kinds above
  // eHitVoxel are not known here and show no impact.
  if (!strike.mHit || strike.mKind > CombatMessages::eHitVoxel)
    return;
  // Voxels don't move, so the hit point is used as sent, and the voxel's value goes along with the
  // impact.
  if (strike.mKind == CombatMessages::eHitVoxel)
  {
    Call(mHooks.mImpact, strike.mHitPoint, false, strike.mVoxelValue);
    return;
  }
  // Stays empty when the target can't be found, for example because it has left since; the impact
  // then appears at the point the server sent.
  std::optional<Fpt3> now;
  if (strike.mKind == CombatMessages::eHitPlayer)
    if (Entity* target = gEntities->FindEntity(strike.mTarget))
      now = target->Position();
  if (strike.mKind == CombatMessages::eHitNPC && gClientNPCs != nullptr)
    if (NPC* target = gClientNPCs->FindNPC(strike.mTarget))
      now = target->DisplayedPosition();
  if (strike.mKind == CombatMessages::eHitObject && gObjects != nullptr)
    if (Object* target = gObjects->FindObject(strike.mTarget))
      now = target->Position();
  // mHitData serves as the target's position at the time of the hit. With a hit at x = 10, the
  // target then at 9 and now at 12, the impact lands at 10 + (12 - 9) = 13, on the same spot of
  // the target.
  Fpt3 point = now ? strike.mHitPoint + (*now - strike.mHitData) : strike.mHitPoint;
  // The flag is false for objects, as it is for voxels above, and true for players and NPCs. The 0
  // fills the place of the voxel value, which these hits don't have.
  Call(mHooks.mImpact, point, strike.mKind != CombatMessages::eHitObject, 0);
}

// Applies the server's inventory changes to the local player. Each case decodes completely before
// it touches the inventory, and new entries must also name a type the content knows, so a bad
// message leaves everything unchanged.
int Connection::ReceiveInventory(PacketData& message)
{
  uint8_t sub = message.GetByte();
  if (message.IsBad() || gLocalPlayer == nullptr)
    return 0;
  Inventory& inventory = gLocalPlayer->mInventory;
  switch (sub)
  {
  case Player::eWeaponItem:
  {
    WeaponObject weapon;
    if (Decode(message, weapon) == 0 && KnownWeapon(int32_t(weapon.mTypeID.mID), "ReceiveInventory") != nullptr)
      inventory.ReceiveWeapon(weapon);
    break;
  }
  case Player::eAmmoItem:
  {
    AmmoObject ammo;
    // A count of 0 passes without the type check, so word of used-up ammunition is never refused
    // over its type.
    if (Decode(message, ammo) == 0 && (ammo.mCount == 0 || KnownAmmo(ammo.GetAmmo())))
      inventory.ReceiveAmmo(ammo);
    break;
  }
  case Player::eItem:
  {
    InventoryObject item;
    // As with ammunition, an amount at or below kEmptyAmount skips the type check; only items that
    // really add something must be known.
    if (Decode(message, item) == 0 && (item.mCount <= Inventory::kEmptyAmount || KnownItem(item.mTypeID)))
      inventory.ReceiveItem(item);
    break;
  }
  case Player::eArmorItem:
  {
    ArmorObject armor;
    if (Decode(message, armor) == 0 && KnownArmor(armor.mTypeID.mID))
      inventory.ReceiveArmor(armor);
    break;
  }
  case Player::eArmorCondition:
  {
    ArmorObject armor;
    // Only the inventory id, the equipped flag and the condition are passed on, so no armor type
    // is checked here.
    if (DecodeArmorCondition(message, armor) == 0)
      inventory.ReceiveArmorCondition(armor.mInvID, armor.mEquipped, armor.mCondition);
    break;
  }
  case Player::eWorldObjectItem:
  {
    WorldObject object;
    if (Decode(message, object) == 0 && KnownObject(object.mTypeID.mID))
      inventory.ReceiveWorldObject(object);
    break;
  }
  case Player::eItemRemoved:
  {
    // A removal names its entry by inventory id alone, so it works the same for every kind of
    // item.
    uint32_t invID = message.GetUInt();
    if (!message.IsBad())
      inventory.ReceiveRemoval(invID);
    break;
  }
  case Player::eCarriedObject:
  {
    Player::CarriedObjectPacket carried;
    // Leaves the inventory alone: the object type and scale go straight to the hook that starts
    // the placement.
    if (Decode(message, carried) == 0)
      Call(mHooks.mStartPlacement, carried.mObjectType, carried.mScale);
    break;
  }
  case Player::eWeaponUpdate:
  {
    Player::WeaponStatePacket state;
    // A weapon may have no ammunition loaded; an ammo reference that is not valid is therefore
    // accepted, and only a valid one must be known to the content.
    if (Decode(message, state) == 0 && (!state.mAmmo.Valid() || KnownAmmo(state.mAmmo)))
      inventory.ReceiveWeaponState(state.mInvID, state.mAmmo, state.mAmmoCount, state.mCondition);
    break;
  }
  default:
    break;
  }
  return 0;
}
