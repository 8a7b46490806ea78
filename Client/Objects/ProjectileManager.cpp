/*
 * Flies projectiles from the shot to their end. FireWeapon makes one projectile per pellet, and
 * Calc moves each along a ray cast over its step until it strikes something or its life runs out.
 * A strike ends an ordinary projectile, while a grapple hook stays anchored for as long as what it
 * struck remains. Grapples point straight at their hook projectile, so those pointers must be
 * cleared through ReleaseHooks before a projectile is deleted.
 */
#include "Client/Objects/ProjectileManager.h"

#include "Client/Models/RenderModel.h"
#include "Client/Objects/Grapple.h"
#include "Client/Objects/Object.h"
#include "Client/Objects/WorldRayCast.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Players/EntityManager.h"
#include "Client/Render/RenderDevice.h"
#include "Client/World/CubeOctTree.h"
#include "Client/World/VoxelOctree.h"
#include "Shared/Content/AmmoSubType.h"
#include "Shared/Content/AttackMode.h"
#include "Shared/Content/WeaponData.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Model/Model.h"
#include "Shared/World/BallisticDrag.h"
#include "Shared/World/CubeBlast.h"
#include "Shared/World/MuzzleTransform.h"
#include "Shared/World/PelletSpread.h"

#include <algorithm>

ProjectileManager* gProjectiles = nullptr;

namespace
{
// Voxel values above this are solid; 1 to 4 are water.
constexpr uint32_t kLastWater = 4;

// Looks at the weapon's first attack only. Its type must be tested before the cast, which does no
// check of its own.
const ProjectileAttack* ProjectileAttackOf(int32_t weaponType)
{
  const WeaponData* weapon = gWeapons != nullptr && weaponType >= 0 ? gWeapons->GetWeapon(uint32_t(weaponType)) : nullptr;
  if (weapon == nullptr || weapon->mAttacks.IsEmpty() ||
      weapon->mAttacks[0].mAttackType != AttackMode::eProjectileAttack)
    return nullptr;
  return static_cast<const ProjectileAttack*>(&weapon->mAttacks[0]);
}

// Negative indices are refused before the casts, which would turn -1 into 4294967295. The sub-type
// has an index of its own in gWeapons; the ammunition type only has to exist.
const AmmoSubType* SubTypeOf(AmmoRef ammo)
{
  if (gWeapons == nullptr || ammo.mType < 0 || ammo.mSubType < 0 || gWeapons->GetAmmo(uint32_t(ammo.mType)) == nullptr)
    return nullptr;
  return gWeapons->GetAmmoSubType(uint32_t(ammo.mSubType));
}

bool IsWater(const RayHit& hit)
{
  return hit.mKind == eRayHitVoxel && hit.mReference.mMaterial >= 1 && hit.mReference.mMaterial <= kLastWater;
}

bool IsCharacter(RayHitKind kind)
{
  return kind == eRayHitPlayer || kind == eRayHitNPC || kind == eRayHitLocalPlayer;
}

// The grapple of the shooter: the local player's for its own shots, the other player's entity's.
Grapple* ShootersGrapple(const Projectile& projectile)
{
  if (projectile.mShooter.GetKind() == ObjectRef::eLocalPlayer)
    return gLocalPlayer != nullptr ? &gLocalPlayer->mGrapple : nullptr;
  Entity* entity = projectile.mShooter.Get<Entity>(ObjectRef::ePlayer);
  return entity != nullptr ? &entity->mGrapple : nullptr;
}
} // namespace

ProjectileManager::ProjectileManager(const NoiseVolume& noise)
    : mNoise(noise)
{
}

ProjectileManager::~ProjectileManager()
{
  for (const std::unique_ptr<Projectile>& projectile : mProjectiles)
    ReleaseHooks(*projectile);
}

void ProjectileManager::Initialize()
{
  // The render model was created from the old model, so it goes before that model is replaced.
  mBulletRender.reset();
  mBulletModel = std::make_unique<Model>();
  mBulletModel->mBuildCollisionShapes = false;
  mBulletModel->LoadModel(kBulletModel);
  // Without a device the model is still loaded, but Render then draws nothing.
  if (gDevice == nullptr)
    return;
  mBulletRender = std::make_unique<RenderModel>();
  mBulletRender->Create(*mBulletModel, false);
}

void ProjectileManager::FireWeapon(AmmoRef ammo, int32_t weaponType, const Matrix& shot, Fpt3 shooterVelocity,
                                   int32_t seed, const ObjectRef& shooter, float condition)
{
  const ProjectileAttack* attack = ProjectileAttackOf(weaponType);
  const AmmoSubType* sub = SubTypeOf(ammo);
  if (attack == nullptr || sub == nullptr)
  {
    LOG_WARNING("No projectile attack or ammunition for weapon type " + std::to_string(weaponType) +
                " and ammunition " + std::to_string(ammo.mType) + "/" + std::to_string(ammo.mSubType));
    return;
  }
  // A count of zero or less flies nothing, since the loop below never starts.
  int32_t count = sub->mProjectileCount;
  if (count > kMostPelletsPerShot)
  {
    LOG_WARNING("A shot of " + std::to_string(count) + " pellets flies " + std::to_string(kMostPelletsPerShot));
    count = kMostPelletsPerShot;
  }
  // Speeds multiply and spreads add before wear is applied: ammunition speed 200 with an attack
  // factor of 1.5 gives 300, and spreads of 0.5 and 0.1 give 0.6.
  PelletSpread::Ballistics flight = PelletSpread::Worn(
    {sub->mSpeed * attack->mProjectileSpeed, attack->mSpread + sub->mMinSpread}, attack->mSpread, condition);
  // One generator serves the whole shot, so each pellet's direction depends on the seed and on its
  // place in the loop.
  PelletSpread pellets(uint32_t(seed), flight.mSpread);
  const bool addShooterSpeed = GameRules::Instance().mProjectilesUseWeaponSpeed;
  for (int32_t pellet = 0; pellet < count; ++pellet)
  {
    // Tested for each pellet, so a shot can be flown in part: if the limit is met at pellet 3 of
    // 8, three fly and the log reports 5.
    if (mProjectiles.size() >= kMostProjectiles)
    {
      LOG_WARNING("Projectile limit reached: " + std::to_string(count - pellet) + " pellets of a shot not flown");
      return;
    }
    auto projectile = std::make_unique<Projectile>();
    projectile->mTransform = shot;
    projectile->mTransform.mPos = shot.mPos + shot.mForward * kMuzzleOffset;
    projectile->mVelocity = PelletSpread::InShotFrame(shot, pellets.Next()) * flight.mSpeed;
    if (addShooterSpeed)
      projectile->mVelocity += shooterVelocity;
    projectile->mShooter = shooter;
    projectile->mAmmo = ammo;
    projectile->mGrapple = sub->mGrapple;
    // The grapple may keep this address because moving the unique_ptr into the list does not move
    // the projectile itself.
    if (projectile->mGrapple)
      Hook(*projectile);
    mProjectiles.push_back(std::move(projectile));
  }
}

void ProjectileManager::FireOtherPlayersShot(Entity& shooter, const CombatMessages::Shot& shot)
{
  Matrix muzzle;
  if (!MuzzleTransform(shot.mRotation, shot.mMuzzle, muzzle))
  {
    LOG_WARNING("A shot of player " + std::to_string(shooter.mUserId) + " has no direction");
    return;
  }
  ObjectRef player;
  player.Set(ObjectRef::ePlayer, &shooter);
  // A condition outside 0 .. 1 is no weapon's; the server flies the weapon's own.
  FireWeapon(AmmoRef::FromPacked(shot.mAmmo), shot.mWeaponType, muzzle, shot.mShooterVelocity, shot.mSeed, player,
             std::clamp(shot.mCondition, 0.0f, 1.0f));
}

void ProjectileManager::Hook(Projectile& projectile)
{
  Grapple* grapple = ShootersGrapple(projectile);
  if (grapple == nullptr)
    return;
  // Only the local player's winch is checked; another player's hook is accepted as fired.
  // gLocalPlayer cannot be null here, because ShootersGrapple would have returned null.
  if (projectile.mShooter.GetKind() == ObjectRef::eLocalPlayer && Grapple::WornWinch(gLocalPlayer->mInventory) == nullptr)
    return;
  // Replaces any earlier hook, which is then no longer current and starts to age if it is
  // anchored.
  grapple->mHook = &projectile;
}

void ProjectileManager::Calc(float dt)
{
  for (size_t i = 0; i < mProjectiles.size();)
  {
    // Remove puts the last projectile at i, so i advances only when nothing was removed; otherwise
    // the one moved in would miss its step.
    if (MoveProjectile(*mProjectiles[i], dt))
      Remove(i);
    else
      ++i;
  }
}

// True means the projectile is finished and Calc must remove it.
bool ProjectileManager::MoveProjectile(Projectile& projectile, float dt)
{
  if (!projectile.mAttached)
    return StepProjectile(projectile, dt) || projectile.mLife < 0.0f;
  // A hook its shooter still holds does not age.
  if (!IsCurrentHook(projectile))
    projectile.mLife -= dt;
  return !AnchorHolds(projectile) || projectile.mLife < 0.0f;
}

bool ProjectileManager::StepProjectile(Projectile& projectile, float dt)
{
  const GameRules& rules = GameRules::Instance();
  // Drag and gravity change the velocity first, and the new velocity then sets both the end point
  // and the ray, so the path tested is the path flown.
  projectile.mVelocity.ApplyDrag(BallisticDrag::AtSpeed(projectile.mVelocity.Length()) * rules.mBulletDrag, dt);
  projectile.mVelocity.mZ -= dt * rules.mBulletGravity;
  projectile.mLife -= dt;
  // The step's path is set before water slows the projectile.
  const Fpt3 end = projectile.Position() + projectile.mVelocity * dt;
  mHits.clear();
  RayCastWorld(projectile.Position(), projectile.mVelocity, dt, mHits, true, true);
  // The first hit that is neither water nor the shooter decides the step, so this relies on the
  // hits being in order along the path.
  for (const RayHit& hit : mHits)
  {
    if (IsWater(hit))
    {
      // Each water hit slows the projectile for the time it needs to cross one unit, at most
      // kWaterDrag: at 50 units per second that is 0.02 seconds, if the cap is not lower. The cap
      // also covers a speed of zero, where the quotient is infinite.
      const float speed = projectile.mVelocity.Length();
      projectile.mVelocity.ApplyDrag(kWaterDrag, std::min(1.0f / speed, kWaterDrag));
      continue;
    }
    if (IsShooter(projectile, hit))
      continue;
    return Strike(projectile, hit);
  }
  projectile.mTransform.mPos = end;
  return false;
}

// Without this test a shot could strike the player who fired it, as the ray starts close to the
// shooter.
bool ProjectileManager::IsShooter(const Projectile& projectile, const RayHit& hit)
{
  if (hit.mKind == eRayHitLocalPlayer)
    return projectile.mShooter.GetKind() == ObjectRef::eLocalPlayer;
  return hit.mKind == eRayHitPlayer && hit.mReference.mEntity != nullptr &&
         projectile.mShooter.Get<Entity>(ObjectRef::ePlayer) == hit.mReference.mEntity;
}

bool ProjectileManager::Strike(Projectile& projectile, const RayHit& hit)
{
  // Reported for hooks as well as bullets, and before the projectile is changed, so the listener
  // still sees its flight position; the struck point is passed separately. The material is 0 for
  // anything but a voxel.
  if (mExplosion.IsSet() == 0)
    mExplosion(projectile, hit.mPoint, IsCharacter(hit.mKind), hit.mKind == eRayHitVoxel ? hit.mReference.mMaterial : 0);
  if (!projectile.mGrapple)
    return true;
  switch (hit.mKind)
  {
  case eRayHitObject:
    projectile.mAnchor.Set(ObjectRef::eObject, hit.mReference.mObject);
    break;
  case eRayHitVoxel:
    projectile.mStuckInTerrain = true;
    projectile.mAnchorCell = hit.mCell;
    break;
  case eRayHitCube:
    projectile.mStuckInCube = true;
    break;
  default:
    // A hook finds no hold on a character or any other kind of hit, and ends like a bullet.
    return true;
  }
  projectile.mAttached = true;
  // For a cube this point is also the anchor: AnchorHolds asks the cube tree about the
  // projectile's position.
  projectile.mTransform.mPos = hit.mPoint;
  return false;
}

bool ProjectileManager::IsCurrentHook(const Projectile& projectile)
{
  const Grapple* grapple = ShootersGrapple(projectile);
  return grapple != nullptr && grapple->mHook == &projectile;
}

bool ProjectileManager::AnchorHolds(const Projectile& projectile)
{
  // The world is asked again on each Calc, so a hook lets go once its voxel is dug out or turns to
  // water, its cube is gone or its object has died. A missing tree counts as a lost anchor.
  if (projectile.mStuckInTerrain)
  {
    Ipt3 cell = projectile.mAnchorCell;
    return gVoxelOctree != nullptr && gVoxelOctree->GetVoxel(cell) > kLastWater;
  }
  if (projectile.mStuckInCube)
    return gCubeOctTree != nullptr && gCubeOctTree->IsSolid(projectile.Position());
  return projectile.mAnchor.Get<Object>(ObjectRef::eObject) != nullptr;
}

// Searches every grapple instead of following mShooter, so it also works when that reference is
// already empty.
void ProjectileManager::ReleaseHooks(const Projectile& projectile)
{
  if (gLocalPlayer != nullptr && gLocalPlayer->mGrapple.mHook == &projectile)
    gLocalPlayer->mGrapple.mHook = nullptr;
  if (gEntities == nullptr)
    return;
  for (const std::unique_ptr<Entity>& entity : gEntities->mEntities)
    if (entity->mGrapple.mHook == &projectile)
      entity->mGrapple.mHook = nullptr;
}

void ProjectileManager::Remove(size_t index)
{
  // Must come first, because the assignment below deletes the projectile unless it is the last
  // one, which pop_back deletes. The projectile moved into its place keeps its address, so a
  // grapple pointing at it stays valid.
  ReleaseHooks(*mProjectiles[index]);
  mProjectiles[index] = std::move(mProjectiles.back());
  mProjectiles.pop_back();
}

int ProjectileManager::Render()
{
  if (!mBulletRender)
    return 0;
  // Anchored hooks are drawn with the same model as bullets in flight.
  for (const std::unique_ptr<Projectile>& projectile : mProjectiles)
    mBulletRender->Render(projectile->mTransform, 0);
  return 0;
}

void ProjectileManager::DamageCubes(int32_t extent, float strength, Fpt3 position)
{
  // Carves placed cubes only; voxels are not touched here, and without a cube tree nothing
  // happens.
  if (gCubeOctTree != nullptr)
    CubeBlast(extent, strength, position).Carve(*gCubeOctTree, mNoise);
}
