// Weapon fire (message 3): shots launch projectiles on the server, melee swings strike what the
// client reports once it is checked against the player's reach. The other players hear of both
// (6/0, 6/1) so they can show them. Refusals are silent: the client already shows its own result.
#include "Server/Combat/ProjectileManager.h"
#include "Server/Engine/GameClock.h"
#include "Server/NPCs/ServerNPCManager.h"
#include "Server/Objects/ObjectManager.h"
#include "Server/Players/Player.h"
#include "Server/Users/User.h"
#include "Server/Users/UserManager.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Content/AttackMode.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/WeaponData.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Model/Model.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/CombatMessages.h"
#include "Shared/World/MuzzleTransform.h"

#include <algorithm>
#include <cmath>

namespace
{
// A melee hit on a voxel clears it up to this mining level.
constexpr int32_t kSoftestMiningLevel = 2;
// Below this condition a melee weapon strikes softer.
constexpr float kWornCondition = 0.33f;
// A voxel's own reach: one cell.
constexpr float kVoxelRadius = 2.0f;

// The weapon's type and primary attack; null (logged) for a type without attack modes, or
// without the magazine a projectile attack loads from.
const AttackMode* PrimaryAttack(const WeaponObject& weapon, const WeaponData*& type)
{
  // The type is handed back even when the attack is refused, so callers may use it only when the
  // returned attack is not null. An unknown type gives null without a log line.
  type = gWeapons != nullptr ? gWeapons->GetWeapon(weapon.mTypeID.mID) : nullptr;
  if (type == nullptr)
    return nullptr;
  if (type->mAttacks.IsEmpty())
  {
    LOG_WARNING("Weapon type " + type->mName + " has no attack mode; its use is ignored");
    return nullptr;
  }
  const AttackMode& attack = type->mAttacks[0];
  // This test lets ReceiveProjectileFire dereference GetMagazine() without one of its own.
  if (attack.mAttackType == AttackMode::eProjectileAttack && type->GetMagazine() == nullptr)
  {
    LOG_WARNING("Weapon type " + type->mName + " fires without a magazine; its use is ignored");
    return nullptr;
  }
  return &attack;
}

// Latency of a shot fired at the client's clock value, clamped to 0 .. 400 ms.
int32_t ShotLatency(int32_t clientClock)
{
  // Subtracting as unsigned keeps a clock that wraps around well defined, and the cast back gives
  // a signed difference. A server clock of 10250 and a client clock of 10100 give 150; a client 50
  // ahead gives -50, which becomes 0; one 900 behind is held at 400.
  int32_t latency = static_cast<int32_t>(static_cast<uint32_t>(gGameClock) - static_cast<uint32_t>(clientClock));
  return std::clamp(latency, 0, 400);
}

// The weapon loses its durability's worth of condition, and its owner hears of it.
void Wear(Player& player, WeaponObject& weapon, const WeaponData& type)
{
  // mDurability is what one use costs, not what is left: condition 0.02 less a cost of 0.05 stops
  // at 0.
  weapon.mCondition = std::max(weapon.mCondition - type.mDurability, 0.0f);
  player.SendWeapon(weapon, true);
}

// Takes the round a shot fires; false (logged) when the weapon is loaded wrongly or empty.
bool TakeRound(Player& player, WeaponObject& weapon, const Magazine& magazine, const std::string& name)
{
  // The loaded ammo must be of the magazine's type before any round is counted, whichever of the
  // two supplies below it comes from.
  if (magazine.mAmmoType != weapon.mAmmo.mType)
  {
    LOG_ERROR("Player fired with incorrect ammo type for weapon" + name);
    return false;
  }
  // A clip size other than 0 means the rounds sit in the weapon. With size 0 the weapon has no
  // clip and each shot draws straight from the player's ammo stack.
  if (magazine.mClipSize != 0)
  {
    if (weapon.mAmmoCount == 0)
    {
      LOG_ERROR("Player fired with no ammo (a)" + name);
      return false;
    }
    --weapon.mAmmoCount;
    return true;
  }
  const AmmoObject* stack = player.FindAmmo(weapon.mAmmo);
  if (stack == nullptr)
  {
    LOG_ERROR("Player fired with no ammo (c)" + name);
    return false;
  }
  if (stack->mCount == 0)
  {
    LOG_ERROR("Player fired with no ammo (b)" + name);
    return false;
  }
  // Reached only with a stack that exists and holds at least one round, so the change of -1 has
  // something to take.
  player.ChangeAmmo(weapon.mAmmo, -1);
  return true;
}

// The damage of a melee blow from a weapon in that condition.
DamageData MeleeDamage(const MeleeAttack& attack, float condition)
{
  DamageData damage = attack.mAttackDamage;
  if (condition < kWornCondition)
  {
    // The factor 3 stretches the range 0.33 .. 0 to a wear of 0 .. 0.99. At condition 0.13 the
    // wear is 0.6, so piercing keeps 1 - 0.42 = 58% and blunt 1 - 0.24 = 76%: a worn edge loses
    // more than the weight behind it.
    float wear = (kWornCondition - condition) * 3.0f;
    damage.mPiercingDamage *= 1.0f - 0.7f * wear;
    damage.mBluntDamage *= 1.0f - 0.4f * wear;
  }
  return damage;
}

// Reads gWorldMap without a test, so the caller has to make sure there is a map first. Positions
// exactly on a bound count as inside.
bool InsideMap(Ipt3 position)
{
  const Fpt3& low = gWorldMap->mBoundsMin;
  const Fpt3& high = gWorldMap->mBoundsMax;
  Fpt3 p(float(position.mX), float(position.mY), float(position.mZ));
  return p.mX >= low.mX && p.mY >= low.mY && p.mZ >= low.mZ && p.mX <= high.mX && p.mY <= high.mY &&
         p.mZ <= high.mZ;
}

// Without a model the radius is 0, and the target's position itself must then lie within the
// attack's range.
float ModelRadius(const Model* model, float scale)
{
  return model != nullptr ? model->mBounds.mRadius * scale : 0.0f;
}
} // namespace

bool User::MayAttack() const
{
  // Both attack handlers dereference mPlayer on the strength of this test. Attacks are also
  // refused as long as mPendingCorrections is not back to 0.
  return mPendingCorrections == 0 && mPlayer != nullptr && mPlayer->mAlive;
}

void User::ReceiveProjectileFire(PacketData& message)
{
  ProjectileFirePacket packet;
  if (Decode(message, packet) < 0 || !MayAttack())
    return;
  WeaponObject* weapon = mPlayer->FindWeapon(packet.mWeaponInvID);
  const WeaponData* type = nullptr;
  const AttackMode* attack = weapon != nullptr ? PrimaryAttack(*weapon, type) : nullptr;
  Matrix muzzle;
  // The order matters. A non-null attack vouches for the weapon, its type and its magazine, which
  // the later terms dereference. TakeRound stands last because it spends the round: a request
  // refused for its muzzle or reach costs no ammunition.
  if (attack == nullptr || attack->mAttackType != AttackMode::eProjectileAttack ||
      !MuzzleTransform(packet.mRotation, packet.mMuzzle, muzzle) || !mPlayer->IsWithinReach(packet.mMuzzle, 0.0f) ||
      !TakeRound(*mPlayer, *weapon, *type->GetMagazine(), mName))
    return;
  mPlayer->Count(&PlayerStatBlock::mBulletsFired);
  // Kept from before Wear, so the message to the others and the projectile below both carry the
  // condition the shot was fired with.
  float condition = weapon->mCondition;
  CombatMessages::Shot shot{type->mIndex, packet.mSpreadSeed, {}, packet.mMuzzle, packet.mShooterVelocity,
                            weapon->mAmmo.Packed(), mAccountId, condition};
  std::copy(std::begin(packet.mRotation), std::end(packet.mRotation), shot.mRotation);
  mManager.SendToOthers(this, CombatMessages::Encode(shot), 3);
  Wear(*mPlayer, *weapon, *type);
  // By now the round is spent, the weapon worn and the others told; without a projectile manager
  // the shot just has no projectile on the server.
  if (gProjectiles != nullptr)
  {
    ObjectRef shooter;
    shooter.Set(ObjectRef::ePlayer, mPlayer);
    gProjectiles->FireWeapon(weapon->mAmmo, uint32_t(type->mIndex), muzzle, packet.mShooterVelocity,
                             uint32_t(packet.mSpreadSeed), shooter, ShotLatency(packet.mClientClock), condition);
  }
  mPlayer->ChangeEndurance(-attack->mEnduranceFired);
}

void User::ReceiveMeleeAttack(PacketData& message)
{
  MeleeAttackPacket packet;
  if (Decode(message, packet) < 0 || !MayAttack())
    return;
  WeaponObject* weapon = mPlayer->FindWeapon(packet.mWeaponInvID);
  const WeaponData* type = nullptr;
  const AttackMode* attack = weapon != nullptr ? PrimaryAttack(*weapon, type) : nullptr;
  // The swing must start within the player's own reach, with nothing added; the attack's range
  // only counts for what is struck.
  if (attack == nullptr || attack->mAttackType != AttackMode::eMeleeAttack ||
      !mPlayer->IsWithinReach(packet.mOrigin, 0.0f))
    return;
  // A tired player still swings: the swing takes what endurance is left.
  mPlayer->Count(&PlayerStatBlock::mMeleeSwings);
  // Charged before hit and miss part ways, so a swing through the air costs the same as one that
  // lands.
  mPlayer->ChangeEndurance(-attack->mEnduranceFired);
  CombatMessages::Swing swing;
  swing.mAttacker = mAccountId;
  swing.mWeaponType = type->mIndex;
  swing.mOrigin = packet.mOrigin;
  swing.mDirection = packet.mDirection;
  swing.mHit = packet.mHit;
  // A miss is sent on at once and leaves the weapon's condition alone. A hit is sent on by
  // StrikeVoxel or StrikeTarget, and only after their own reach check.
  if (!packet.mHit)
  {
    mManager.SendToOthers(this, CombatMessages::Encode(swing), 3);
    return;
  }
  // The weapon wears for a reported hit even if the strike is refused below. As this comes before
  // MeleeDamage, the blow is reckoned with the condition after the wear, unlike a shot.
  Wear(*mPlayer, *weapon, *type);
  swing.mKind = packet.mHitKind;
  swing.mHitPoint = packet.mHitPoint;
  // The cast holds because the attack type was checked to be eMeleeAttack above.
  const auto& melee = static_cast<const MeleeAttack&>(*attack);
  if (packet.mHitKind == CombatMessages::eHitVoxel)
    StrikeVoxel(packet, melee, swing);
  else
    StrikeTarget(packet, melee, MeleeDamage(melee, weapon->mCondition), swing);
}

void User::StrikeVoxel(const MeleeAttackPacket& packet, const MeleeAttack& attack, CombatMessages::Swing& swing)
{
  Fpt3 position(float(packet.mVoxel.mX), float(packet.mVoxel.mY), float(packet.mVoxel.mZ));
  // The null test on gWorldMap has to precede InsideMap, which dereferences it. The reach allows
  // one cell more than the attack's range, as the position stands for a whole voxel.
  if (gWorldMap == nullptr || gVoxelTree == nullptr || !InsideMap(packet.mVoxel) ||
      !mPlayer->IsWithinReach(position, attack.mAttackRange + kVoxelRadius))
    return;
  // Read before the voxel is cleared, so the others learn what was struck. They are told of the
  // swing even when the voxel turns out too hard to clear.
  uint32_t value = gVoxelTree->GetVoxelAt(packet.mVoxel);
  swing.mVoxel = packet.mVoxel;
  swing.mVoxelValue = int32_t(value);
  mManager.SendToOthers(this, CombatMessages::Encode(swing), 3);
  // Value 0 is what a cleared voxel holds and has no material. A value past the material list
  // gives null too, and both leave the voxel as it is.
  const MaterialData* material =
    value != 0 && gMaterials != nullptr && value < gMaterials->GetMaterialCount() ? gMaterials->GetMaterial(value) : nullptr;
  if (material == nullptr || material->mMiningLevel > kSoftestMiningLevel)
    return;
  gVoxelTree->UpdateAround(packet.mVoxel, 2);
  gVoxelTree->SetVoxelAt(packet.mVoxel, 0);
}

void User::StrikeTarget(const MeleeAttackPacket& packet, const MeleeAttack& attack, const DamageData& damage,
                        CombatMessages::Swing& swing)
{
  swing.mTarget = packet.mTargetID;
  swing.mHitData = packet.mHitData;
  ObjectRef attacker;
  attacker.Set(ObjectRef::ePlayer, mPlayer);
  // The target's radius widens the range so that a big target can be struck at its edge: range 4
  // and radius 3 allow 7 to its position.
  auto inReach = [&](Fpt3 position, float radius) { return mPlayer->IsWithinReach(position, attack.mAttackRange + radius); };
  // Each case looks up the target, checks its reach, tells the others and only then does the
  // damage, so the swing goes out ahead of what the damage sends. A missing or distant target ends
  // the strike without a message.
  switch (packet.mHitKind)
  {
  case CombatMessages::eHitObject:
    if (Object* object = gObjects != nullptr ? gObjects->FindObject(packet.mTargetID) : nullptr;
        object != nullptr && inReach(object->Position(), ModelRadius(object->mModel, object->mScale)))
    {
      mManager.SendToOthers(this, CombatMessages::Encode(swing), 3);
      object->DamageObject(damage, attacker);
    }
    break;
  case CombatMessages::eHitPlayer:
    // Whether the target is alive is not asked here: DamagePlayer ignores the dead, though the
    // swing is still shown. Players count at scale 1.
    if (User* target = mManager.FindUserById(packet.mTargetID);
        target != nullptr && target->mPlayer != nullptr &&
        inReach(target->mPlayer->GetPosition(), ModelRadius(target->mAvatar.mModel, 1.0f)))
    {
      mManager.SendToOthers(this, CombatMessages::Encode(swing), 3);
      target->DamagePlayer(damage, attacker, true);
    }
    break;
  case CombatMessages::eHitNPC:
    if (NPC* npc = gServerNPCs != nullptr ? gServerNPCs->FindNPC(uint32_t(packet.mTargetID)) : nullptr;
        npc != nullptr && inReach(npc->Position(), ModelRadius(npc->mDeformer.mModel, npc->mScale)))
    {
      mManager.SendToOthers(this, CombatMessages::Encode(swing), 3);
      npc->Damage(damage, attacker, true);
    }
    break;
  // The kind comes from the client, so a value outside the three above is dropped.
  default:
    break;
  }
}
