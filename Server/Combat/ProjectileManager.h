#pragma once
// Every bullet, pellet, explosive round and grapple hook players fire flies here, and the server
// decides what it hits: players, NPCs and world objects take damage through their own rules,
// terrain and placed cubes are blasted away, explosions hurt everything in range, and hooks
// that catch a wall, a cube or an object stay there. Shots are judged against the world the
// shooter saw: a new projectile first catches up through the ticks of the shooter's latency,
// with players and NPCs where they were then.
//
// One global instance (gProjectiles), created and deleted by the engine; Calc runs once per
// simulation step right after the users'. Nothing of it is saved. Engine thread only, under the
// engine lock.

#include "Server/Combat/NPCBodies.h"
#include "Server/Combat/ObjectBranches.h"
#include "Server/Combat/PlayerBodies.h"
#include "Server/Combat/Projectile.h"
#include "Server/Combat/RayHit.h"
#include "Shared/Content/AmmoRef.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"

#include <cstdint>
#include <memory>
#include <vector>

class AmmoData;
class AmmoSubType;

class ProjectileManager
{
public:
  // The new projectile starts this far along the muzzle's forward row.
  static constexpr float kMuzzleOffset = 2.0f;
  // Ticks CatchUp looks back at most.
  static constexpr int32_t kMostTicksBack = 99;
  // Water slows a projectile per unit cell it crosses.
  static constexpr float kWaterDrag = 0.01f;

  ProjectileManager() = default;
  ProjectileManager(const ProjectileManager&) = delete;
  ProjectileManager& operator=(const ProjectileManager&) = delete;

  // Launches the pellets of one shot from the muzzle (rows: right, up, forward, position). The
  // seed is the shooter's, so clients fly the same pellets; the condition is the weapon's before
  // this shot's wear; with a latency (ms) each pellet catches up through the ticks since the
  // shooter's view. A weapon type without a projectile attack, or ammunition the content lacks,
  // launches nothing (logged).
  void FireWeapon(AmmoRef ammo, uint32_t weaponType, const Matrix& muzzle, Fpt3 shooterVelocity, uint32_t seed,
                  const ObjectRef& shooter, int32_t latency, float condition);
  // One simulation step of every projectile; finished ones and those whose life ran out go.
  void Calc(float dt);
  // One move of a projectile along its path for dt, against the world at the tick of the NPC
  // manager's clock ring (-1: as it is now). True when the projectile is finished.
  bool StepProjectile(Projectile& projectile, float dt, int32_t tick);
  // Replays the newest projectile through the recorded ticks since gGameClock - latency.
  void CatchUp(int32_t latency);
  // Blasts terrain and placed cubes around the hit: radius in units (capped at
  // CubeBlast::kMaxExtent), strength shaping the noisy sphere. Nothing when the blast's box
  // reaches outside the map.
  void ExplodeTerrain(int32_t radius, float strength, const RayHit& hit);
  // Blast damage of strength falling off over range from the centre to every NPC, player and
  // world object in range, except the NPC or object the hit struck directly.
  void ExplosionDamage(Fpt3 centre, float range, float strength, const Projectile& projectile, const RayHit& hit);

  const std::vector<std::unique_ptr<Projectile>>& Projectiles() const { return mProjectiles; }

private:
  // The stopping hit of a step: damage, blasts, hooks. True when the projectile is finished.
  bool Strike(Projectile& projectile, const RayHit& hit, Fpt3 before, const AmmoSubType& sub, const AmmoData& ammo);
  // ObjectManager::CheckSupportInSphere through the copy of the object tree's branches.
  void CheckSupportNear(Fpt3 centre, float radius);
  // Deletes the projectile at the index; the last one takes its place.
  void Remove(size_t index);

  std::vector<std::unique_ptr<Projectile>> mProjectiles;
  // The NPCs, the object tree's branches and the players as Calc found them; used by the steps of
  // Calc only.
  NPCBodies mBodies;
  ObjectBranches mBranches;
  PlayerBodies mPlayers;
  bool mInCalc = false;
  // Reused by each step: the hits of its ray cast and a blast's noise samples.
  std::vector<RayHit> mHits;
  std::vector<float> mNoise;
};

extern ProjectileManager* gProjectiles;
