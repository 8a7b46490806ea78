/*
 * Launches projectiles and moves them through the world until they strike, stick or run out of
 * life. FireWeapon creates the pellets of a shot and, given a latency, lets CatchUp fly each one
 * through past ticks; Calc steps those not yet attached. Both go through StepProjectile, which ray
 * casts the path and hands a hit to Strike for terrain, direct and explosion damage. A true result
 * from StepProjectile or Strike tells the caller to remove the projectile. The body, branch and
 * player lists are filled by Calc and given to ray casts only while mInCalc is set.
 */
#include "Server/Combat/ProjectileManager.h"

#include "Server/Combat/WorldRayCast.h"
#include "Server/Cubes/CubeOctTree.h"
#include "Server/Engine/GameClock.h"
#include "Server/NPCs/ServerNPCManager.h"
#include "Server/Objects/ObjectManager.h"
#include "Server/Players/Player.h"
#include "Server/Users/User.h"
#include "Server/Users/UserManager.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Content/AmmoData.h"
#include "Shared/Content/AmmoSubType.h"
#include "Shared/Content/AttackMode.h"
#include "Shared/Content/WeaponData.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/Random.h"
#include "Shared/Model/Model.h"
#include "Shared/Protocol/CombatMessages.h"
#include "Shared/World/BallisticDrag.h"
#include "Shared/World/CubeBlast.h"
#include "Shared/World/PelletSpread.h"

#include <algorithm>
#include <cmath>

ProjectileManager* gProjectiles = nullptr;

namespace
{
// Blasts on terrain: noise of this frequency, persistence and octaves shapes the sphere.
constexpr float kBlastFrequency = 2.0f;
constexpr float kBlastPersistence = 0.7f;
constexpr int kBlastOctaves = 4;

const AmmoSubType* SubTypeOf(AmmoRef ammo)
{
  return gWeapons != nullptr && ammo.mSubType >= 0 ? gWeapons->GetAmmoSubType(uint32_t(ammo.mSubType)) : nullptr;
}

const AmmoData* AmmoTypeOf(AmmoRef ammo)
{
  return gWeapons != nullptr && ammo.mType >= 0 ? gWeapons->GetAmmo(uint32_t(ammo.mType)) : nullptr;
}

const ProjectileAttack* ProjectileAttackOf(const WeaponData* weapon)
{
  // Only the weapon's first attack is considered; the cast below relies on mAttackType naming the
  // object's real type.
  if (weapon == nullptr || weapon->mAttacks.IsEmpty() ||
      weapon->mAttacks[0].mAttackType != AttackMode::eProjectileAttack)
    return nullptr;
  return static_cast<const ProjectileAttack*>(&weapon->mAttacks[0]);
}

// Milliseconds from `from` to `to` on the 32-bit clock of the NPC manager's ring.
int32_t ClockDifference(int32_t to, int32_t from)
{
  // Unsigned subtraction wraps, so a clock that rolls over still gives the short way round: from
  // 2147483640 to -2147483640 is 16 ms.
  return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

// Who NPCs and objects hold responsible: the shooter while it is in the game, else nobody.
ObjectRef Attacker(const Projectile& projectile)
{
  const Player* shooter = projectile.mShooter.Get<Player>(ObjectRef::ePlayer);
  return shooter != nullptr && shooter->mUser != nullptr ? projectile.mShooter : ObjectRef();
}

// The bounds of the deformer's playing animation, else its model's.
const ModelBounds* CurrentBounds(const Deformer& deformer)
{
  const Model* model = deformer.mModel;
  if (model == nullptr)
    return nullptr;
  int32_t animation = deformer.mCurrent.mAnimation;
  if (animation >= 0 && size_t(animation) < model->mAnimations.size())
    return &model->mAnimations[size_t(animation)].mBounds;
  return &model->mBounds;
}

// The squared distance from the centre to the box placed at the position.
float SquaredDistance(Fpt3 centre, const ModelBounds& box, Fpt3 position)
{
  // The nearest point of the span is c clamped to it, so a centre inside adds 0, while c = 5
  // against 7 to 9 adds 4.
  auto axis = [](float c, float low, float high) {
    float nearest = c < low ? low : std::min(c, high);
    return (c - nearest) * (c - nearest);
  };
  Fpt3 low = box.mMin + position;
  Fpt3 high = box.mMax + position;
  return axis(centre.mX, low.mX, high.mX) + axis(centre.mY, low.mY, high.mY) + axis(centre.mZ, low.mZ, high.mZ);
}

// The blast's damage at that squared distance, or none beyond the range.
bool BlastDamage(float squared, float range, float strength, DamageData& damage)
{
  // Negated so that a NaN distance counts as out of range too; a zero range refuses everything, so
  // the division below never sees one.
  if (!(squared < range * range))
    return false;
  // Within one unit the full strength applies; beyond that it falls off linearly: range 10 and
  // strength 100 give 50 at distance 5.
  float value = squared <= 1.0f ? strength : (1.0f - std::sqrt(squared) / range) * strength;
  damage = DamageData(0.0f, value, 1.0f, 2.0f);
  return true;
}

// The blast's box around the cell lies inside the map on every axis.
bool BlastInsideMap(Ipt3 cell, int32_t radius)
{
  const Fpt3 low(float(cell.mX - radius), float(cell.mY - radius), float(cell.mZ - radius));
  const Fpt3 high(float(cell.mX + radius), float(cell.mY + radius), float(cell.mZ + radius));
  const Fpt3& min = gWorldMap->mBoundsMin;
  const Fpt3& max = gWorldMap->mBoundsMax;
  return high.mX <= max.mX && high.mY <= max.mY && high.mZ <= max.mZ && low.mX >= min.mX && low.mY >= min.mY &&
         low.mZ >= min.mZ;
}
} // namespace

void ProjectileManager::FireWeapon(AmmoRef ammo, uint32_t weaponType, const Matrix& muzzle, Fpt3 shooterVelocity,
                                   uint32_t seed, const ObjectRef& shooter, int32_t latency, float condition)
{
  const WeaponData* weapon = gWeapons != nullptr ? gWeapons->GetWeapon(weaponType) : nullptr;
  const ProjectileAttack* attack = ProjectileAttackOf(weapon);
  const AmmoSubType* sub = SubTypeOf(ammo);
  if (attack == nullptr || sub == nullptr)
  {
    LOG_WARNING("No projectile attack or ammunition for weapon type " + std::to_string(weaponType));
    return;
  }
  PelletSpread::Ballistics shot =
    PelletSpread::Worn({sub->mSpeed * attack->mProjectileSpeed, attack->mSpread + sub->mMinSpread}, attack->mSpread,
                       condition);
  PelletSpread pellets(seed, shot.mSpread);
  bool addShooterSpeed = GameRules::Instance().mProjectilesUseWeaponSpeed;
  for (int32_t pellet = 0; pellet < sub->mProjectileCount; ++pellet)
  {
    auto projectile = std::make_unique<Projectile>();
    projectile->mModelView = muzzle;
    projectile->mModelView.mPos = muzzle.mPos + muzzle.mForward * kMuzzleOffset;
    projectile->mVelocity = PelletSpread::InShotFrame(muzzle, pellets.Next()) * shot.mSpeed;
    if (addShooterSpeed)
      projectile->mVelocity += shooterVelocity;
    projectile->mShooter = shooter;
    projectile->mAmmo = ammo;
    projectile->mGrapple = sub->mGrapple;
    mProjectiles.push_back(std::move(projectile));
    // Must follow the push: CatchUp works on the last projectile in the list and may already
    // remove it.
    if (latency != 0)
      CatchUp(latency);
  }
}

void ProjectileManager::Calc(float dt)
{
  if (mProjectiles.empty())
    return;
  mBodies.Take();
  mBranches.Take();
  mPlayers.Take();
  // Outside this loop the lists may hold pointers to NPCs or users since freed, so StepProjectile
  // passes null instead.
  mInCalc = true;
  // No increment here: Remove moves the last projectile into slot i, which must be visited next.
  // Projectiles appended during the loop are stepped in the same pass.
  for (size_t i = 0; i < mProjectiles.size();)
  {
    Projectile& projectile = *mProjectiles[i];
    // A hook that holds is not stepped but still ages, so it goes when its life runs out.
    bool finished = !projectile.mAttached && StepProjectile(projectile, dt, -1);
    projectile.mLifeTime -= dt;
    if (projectile.mLifeTime < 0.0f || finished)
      Remove(i);
    else
      ++i;
  }
  mInCalc = false;
}

// Flies the newest projectile from about gGameClock - latency up to the newest recorded tick. The
// first loop walks back to a tick older than that view, the second steps forward again over the
// recorded intervals. With ticks at 100, 150, 200 and 250 and a view of 170, the search stops at
// 150 with back = 2, and the steps run 150 to 200 and 200 to 250.
void ProjectileManager::CatchUp(int32_t latency)
{
  int32_t newest = 0;
  if (mProjectiles.empty() || gServerNPCs == nullptr || !gServerNPCs->NewestTick(newest))
    return;
  const int32_t size = ServerNPCManager::kClockHistorySize;
  const int32_t view = static_cast<int32_t>(gGameClock - latency);
  int32_t found = -1;
  int32_t back = 0;
  for (; back < kMostTicksBack; ++back)
  {
    int32_t tick = (newest - back + size) % size;
    int32_t clock = 0;
    if (gServerNPCs->TickClock(tick, clock) && ClockDifference(view, clock) > 0)
    {
      found = tick;
      break;
    }
  }
  // No tick old enough within kMostTicksBack means no catch-up at all; back == 0 means the newest
  // tick already precedes the view, leaving nothing to replay.
  if (found < 0 || back == 0)
    return;
  const size_t index = mProjectiles.size() - 1;
  Projectile& projectile = *mProjectiles[index];
  for (int32_t d = found; back-- > 0;)
  {
    int32_t next = (d + 1) % size;
    int32_t from = 0;
    int32_t to = 0;
    gServerNPCs->TickClock(d, from);
    gServerNPCs->TickClock(next, to);
    float dt = float(ClockDifference(to, from)) / 1000.0f;
    bool finished = !projectile.mAttached && StepProjectile(projectile, dt, d);
    projectile.mLifeTime -= dt;
    if (projectile.mLifeTime < 0.0f || finished)
    {
      Remove(index);
      return;
    }
    d = next;
  }
}

bool ProjectileManager::StepProjectile(Projectile& projectile, float dt, int32_t tick)
{
  const AmmoSubType* sub = SubTypeOf(projectile.mAmmo);
  const AmmoData* ammo = AmmoTypeOf(projectile.mAmmo);
  if (sub == nullptr || ammo == nullptr)
    return true;
  const GameRules& rules = GameRules::Instance();
  Fpt3 before = projectile.mVelocity;
  projectile.mVelocity.ApplyDrag(BallisticDrag::AtSpeed(before.Length()) * rules.mBulletDrag, dt);
  projectile.mVelocity.mZ -= dt * rules.mBulletGravity;
  projectile.mLifeTime -= dt;
  Fpt3 end = projectile.mModelView.mPos + projectile.mVelocity * dt;

  std::vector<RayHit>& hits = mHits;
  hits.clear();
  RayCastWorld(projectile.mModelView.mPos, projectile.mVelocity, dt, hits, tick, mInCalc ? &mBodies : nullptr,
               mInCalc ? &mBranches : nullptr, mInCalc ? &mPlayers : nullptr);
  const Player* shooter = projectile.mShooter.Get<Player>(ObjectRef::ePlayer);
  for (size_t i = 0; i < hits.size(); ++i)
  {
    // A copy: the damage a strike deals may run scripts that fire again and reuse the list.
    const RayHit hit = hits[i];
    if (hit.mKind == RayHit::ePlayer && hit.mPlayer == shooter)
      continue;
    if (hit.mKind == RayHit::eVoxel && hit.mMaterial <= WorldRayCast::kLastWater)
    {
      // 1 / speed is the time to cross one unit, 0.005 s at 200 units per second; the cap also
      // holds when the speed nears zero. Both velocities are slowed so that a later strike in this
      // step is weaker, while end keeps the distance already computed.
      float slowing = std::min(1.0f / projectile.mVelocity.Length(), kWaterDrag);
      projectile.mVelocity.ApplyDrag(kWaterDrag, slowing);
      before.ApplyDrag(kWaterDrag, slowing);
      continue;
    }
    return Strike(projectile, hit, before, *sub, *ammo);
  }
  projectile.mModelView.mPos = end;
  return false;
}

bool ProjectileManager::Strike(Projectile& projectile, const RayHit& hit, Fpt3 before, const AmmoSubType& sub,
                               const AmmoData& ammo)
{
  const GameRules& rules = GameRules::Instance();
  projectile.mModelView.mPos = hit.mPoint;
  float mass = sub.mBulletWeight * ammo.mBulletWeight;
  if (sub.mProjectileCount > 1)
    mass /= float(sub.mProjectileCount);
  // Blends the velocities from the start and end of the step by where the hit lies: a fraction of
  // 0.25 takes three quarters of the first and one quarter of the second.
  Fpt3 impact = before * (1.0f - hit.mFraction) + projectile.mVelocity * hit.mFraction;
  float power = rules.mBulletDamageScale * sub.mDamage * impact.Scaler() * mass;

  float terrain = rules.mPlayerVsTerrainDamage * sub.mTerrain;
  float blast = 0.0f;
  if (terrain > 0.0f)
  {
    float r = float(Random::Next()) / float(Random::kMax);
    // With power 200 and terrain 1 this is 10^0.3, about 2, plus 0 to 1 from the random part;
    // squaring r favours small additions.
    blast = std::pow(power * 0.05f * terrain, 0.3f) + r * r;
  }
  float explosiveMass = mass * sub.mExplosiveMassRatio;
  if (sub.mExplosive && terrain > 0.0f)
    blast = (explosiveMass * sub.mExplosiveRangeTerrain + blast) * terrain;
  // Compared as a float before the cast, so an oversized value becomes kMaxExtent and a NaN,
  // failing both tests, becomes 0. Below the cap the fraction is dropped, 2.7 giving 2.
  int32_t radius = blast >= float(CubeBlast::kMaxExtent) ? CubeBlast::kMaxExtent : blast > 0.0f ? int32_t(blast) : 0;
  ExplodeTerrain(radius, blast, hit);

  // What was struck directly gets the explosive damage added here, undiminished by distance;
  // ExplosionDamage passes over a struck NPC or object so that it is not counted twice.
  float piercing = power + (sub.mExplosive ? explosiveMass * sub.mExplosiveDamage : 0.0f);
  DamageData damage(piercing, 0.0f, sub.mArmor, sub.mPiercingDamage);
  if (hit.mKind == RayHit::ePlayer && hit.mPlayer->mUser != nullptr)
    hit.mPlayer->mUser->DamagePlayer(damage, projectile.mShooter, false);
  else if (hit.mKind == RayHit::eNPC)
    hit.mNPC->Damage(damage, Attacker(projectile), false);
  else if (hit.mKind == RayHit::eObject)
    hit.mObject->DamageObject(damage, Attacker(projectile));
  if (sub.mExplosive)
    ExplosionDamage(hit.mPoint, explosiveMass * sub.mExplosiveRange, explosiveMass * sub.mExplosiveDamage, projectile,
                    hit);

  if (!projectile.mGrapple)
    return true;
  // A hook holds on to objects, terrain and cubes; on a player or NPC it reaches the default case
  // and is removed.
  switch (hit.mKind)
  {
  case RayHit::eObject:
    projectile.mAttachedObject.Set(ObjectRef::eObject, hit.mObject);
    break;
  case RayHit::eVoxel:
    projectile.mStuckInTerrain = true;
    projectile.mStuckCell = hit.mCell;
    break;
  case RayHit::eCube:
    projectile.mStuckInCube = true;
    break;
  default:
    return true;
  }
  projectile.mAttached = true;
  projectile.mModelView.mPos = hit.mPoint;
  return false;
}

void ProjectileManager::ExplodeTerrain(int32_t radius, float strength, const RayHit& hit)
{
  radius = std::min(radius, CubeBlast::kMaxExtent);
  if (radius <= 0 || gWorldMap == nullptr || !BlastInsideMap(hit.mCell, radius))
    return;
  if (gCubeTree != nullptr)
    CubeBlast(radius, strength, hit.mPoint).Carve(*gCubeTree, gWorldMap->mNoise);
  if (gUsers != nullptr)
    gUsers->SendToAll(CombatMessages::Encode(CombatMessages::CubesDamaged{radius, strength, hit.mPoint}));
  if (gVoxelTree == nullptr || !gWorldMap->mNoise.IsBuilt())
    return;
  const Ipt3 centre = hit.mCell;
  const Ipt3 reach(radius, radius, radius);
  gVoxelTree->UpdateRegion(centre - reach, centre + reach);
  // The noise block spans the blast's 2r + 1 cells, but every other cell is tested, so only the
  // samples nearest its origin are read.
  const int32_t size = 2 * radius + 1;
  // Offsets from -r to r in steps of two make r + 1 samples per axis: radius 3 tests -3, -1, 1 and
  // 3.
  const size_t count = size_t(radius) + 1;
  mNoise.resize(count * count * count);
  gWorldMap->mNoise.FillFractalCorner(mNoise.data(), size, int(count), kBlastFrequency, kBlastPersistence,
                                      kBlastOctaves, centre.mX, centre.mY, centre.mZ);
  for (int32_t x = -radius, a = 0; x <= radius; x += 2, ++a)
    for (int32_t y = -radius, b = 0; y <= radius; y += 2, ++b)
      for (int32_t z = -radius, c = 0; z <= radius; z += 2, ++c)
      {
        float n = mNoise[size_t(a) + count * size_t(b) + count * count * size_t(c)];
        // Noise bends the sphere's radius: n = 0.2 at strength 4 gives 0.5 * 2 * 4 * 0.5 = 2,
        // while a low n is held at 0.1 * 4 * 0.5 = 0.2.
        float t = std::max(0.1f, (n + 0.3f) * 2.0f) * strength * 0.5f;
        if (!(float(x * x + y * y + z * z) < t * t))
          continue;
        Ipt3 world = centre + Ipt3(x, y, z);
        // Water and anything else up to kLastWater stays as it is; only higher materials become 0.
        if (gVoxelTree->GetVoxelAt(world) > WorldRayCast::kLastWater)
          gVoxelTree->SetVoxelAt(world, 0);
      }
  // Comes after the carving, so that objects are checked against the terrain as it now is.
  if (gObjects != nullptr)
    CheckSupportNear(Fpt3(float(centre.mX), float(centre.mY), float(centre.mZ)), strength);
}

void ProjectileManager::CheckSupportNear(Fpt3 centre, float radius)
{
  const Fpt3 reach(radius, radius, radius);
  // Reached from CatchUp as well, when the branch copy may be stale; FindInBox then walks the live
  // tree. Objects are not tested against the box themselves, so some outside it may be asked too.
  for (ObjectLooseOcttreeBranch* branch : mBranches.FindInBox(centre + reach, centre - reach))
    for (Object* object : branch->mObjects)
      object->CheckSupport();
}

void ProjectileManager::ExplosionDamage(Fpt3 centre, float range, float strength, const Projectile& projectile,
                                        const RayHit& hit)
{
  DamageData damage;
  ObjectRef attacker = Attacker(projectile);
  if (gServerNPCs != nullptr)
  {
    const std::vector<std::unique_ptr<NPC>>& npcs = gServerNPCs->NPCs();
    for (size_t i = 0; i < npcs.size(); ++i)
    {
      NPC& npc = *npcs[i];
      const ModelBounds* box = CurrentBounds(npc.mDeformer);
      if (!npc.mAlive || (hit.mKind == RayHit::eNPC && hit.mNPC == &npc) || box == nullptr)
        continue;
      if (BlastDamage(SquaredDistance(centre, *box, npc.Position()), range, strength, damage))
        npc.Damage(damage, attacker, false);
    }
  }
  if (gUsers != nullptr)
  {
    const std::vector<std::unique_ptr<User>>& users = gUsers->GetInGameUsers();
    for (size_t i = 0; i < users.size(); ++i)
    {
      User& user = *users[i];
      const ModelBounds* box = CurrentBounds(user.mAvatar);
      if (user.GetPlayer() == nullptr || box == nullptr)
        continue;
      if (BlastDamage(SquaredDistance(centre, *box, user.GetPlayer()->GetPosition()), range, strength, damage))
        user.DamagePlayer(damage, projectile.mShooter, false);
    }
  }
  if (gObjects == nullptr)
    return;
  std::vector<ObjectLooseOcttreeBranch*> branches;
  Fpt3 reach(range, range, range);
  gObjects->Root().FindInBox(branches, centre + reach, centre - reach);
  // Gathered first and damaged after, so that DamageObject does not run while a branch's object
  // list is being walked.
  std::vector<Object*> objects;
  for (ObjectLooseOcttreeBranch* branch : branches)
    for (Object* object : branch->mObjects)
      if (object->mModel != nullptr && !(hit.mKind == RayHit::eObject && hit.mObject == object))
        objects.push_back(object);
  for (Object* object : objects)
    if (BlastDamage(SquaredDistance(centre, object->mModel->mBounds, object->Position()), range, strength, damage))
      object->DamageObject(damage, attacker);
}

void ProjectileManager::Remove(size_t index)
{
  // Order is not kept: the last projectile fills the gap, and the assignment deletes the old one.
  // With index already last, the self-move leaves it in place and pop_back deletes it.
  mProjectiles[index] = std::move(mProjectiles.back());
  mProjectiles.pop_back();
}
