#pragma once
// Every projectile the client knows of: the local player's shots and other players' shots the
// server announces, each pellet flown from the shot's seed exactly as the server flies it (so
// everyone sees the same pellets), under ballistic drag and gravity, cast against the world once
// a frame; grapple rounds become their shooter's hook where they strike. It also carves the placed
// cubes around the explosions the server announces, with the same noise the server carves with.
//
// Shots come from the network too: weapon and ammunition indices are checked, a shot flies at most
// kMostPelletsPerShot pellets and at most kMostProjectiles fly at once.
//
// One global instance (gProjectiles), created at start-up, initialised at each game start (the
// bullet model), stepped once per in-game frame. Main thread only.

#include "Client/Objects/Projectile.h"
#include "Client/Objects/RayHit.h"
#include "Shared/Network/Callback.h"
#include "Shared/Protocol/CombatMessages.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class Entity;
class Model;
class RenderModel;
class NoiseVolume;

class ProjectileManager
{
public:
  static constexpr const char* kBulletModel = "Bullet\\Bullet.tkel";
  // A new projectile starts this far along the shot's forward row.
  static constexpr float kMuzzleOffset = 2.0f;
  // Water slows a projectile per grid position it crosses.
  static constexpr float kWaterDrag = 0.01f;
  static constexpr int32_t kMostPelletsPerShot = 256;
  static constexpr size_t kMostProjectiles = 4096;

  // The noise the cube blasts read; it is built later in start-up, before any game.
  explicit ProjectileManager(const NoiseVolume& noise);
  // Every projectile leaves its grapple first.
  ~ProjectileManager();
  ProjectileManager(const ProjectileManager&) = delete;
  ProjectileManager& operator=(const ProjectileManager&) = delete;

  // At each game start: the bullet model, in place of an earlier game's. A missing model is in the
  // log; projectiles fly all the same.
  void Initialize();

  // The pellets of one shot (ammunition, weapon type, shot matrix with rows right, up, forward and
  // the muzzle, shooter velocity, spread seed, shooter, weapon condition before the shot). A
  // grapple round becomes the hook of another player's grapple, or of the local player's while a
  // winch is worn. An unknown weapon or ammunition fires nothing (logged).
  void FireWeapon(AmmoRef ammo, int32_t weaponType, const Matrix& shot, Fpt3 shooterVelocity, int32_t seed,
                  const ObjectRef& shooter, float condition);
  // Another player's shot as the server announced it (the connection's hook).
  void FireOtherPlayersShot(Entity& shooter, const CombatMessages::Shot& shot);

  // One frame: every projectile moves; those finished go (their hooks first).
  void Calc(float dt);
  // Draws every bullet with the bullet's render model. 0; a model draw reports no failure of its
  // own, so nothing below makes the result negative today.
  int Render();
  // The placed cubes an explosion carved on the server: cells within a noisy sphere of the strength
  // around the position, out to the extent.
  void DamageCubes(int32_t extent, float strength, Fpt3 position);

  // One flight step: drag, gravity, the world along the step; true when the projectile is finished.
  bool StepProjectile(Projectile& projectile, float dt);
  // One frame of a projectile, flying or anchored; true when it is to go.
  bool MoveProjectile(Projectile& projectile, float dt);

  const std::vector<std::unique_ptr<Projectile>>& Projectiles() const { return mProjectiles; }
  const Model* BulletModel() const { return mBulletModel.get(); }
  // The bullet model on the GPU, built with it at each game start; null without graphics.
  const RenderModel* BulletRender() const { return mBulletRender.get(); }

  // Where a projectile struck: the impact effects (projectile, point, a character was hit, the
  // voxel's material for terrain). Installed by the impact manager; until then no effect shows.
  Callback<void(const Projectile& projectile, Fpt3 point, bool character, uint32_t material)> mExplosion;

private:
  // The stopping hit of a step; true when the projectile is finished.
  bool Strike(Projectile& projectile, const RayHit& hit);
  // Whether the hit is the shooter's own body.
  static bool IsShooter(const Projectile& projectile, const RayHit& hit);
  // Whether the projectile is its shooter's current grapple hook.
  static bool IsCurrentHook(const Projectile& projectile);
  // Whether what an attached hook holds on to is still there.
  static bool AnchorHolds(const Projectile& projectile);
  // Makes the projectile the hook of its shooter's grapple, where it may be one.
  static void Hook(Projectile& projectile);
  // Clears every grapple holding the projectile, the local player's and every other player's.
  static void ReleaseHooks(const Projectile& projectile);
  // Deletes the projectile at the index; the last one takes its place.
  void Remove(size_t index);

  const NoiseVolume& mNoise;
  std::unique_ptr<Model> mBulletModel;
  std::unique_ptr<RenderModel> mBulletRender; // draws mBulletModel, so goes before it
  std::vector<std::unique_ptr<Projectile>> mProjectiles;
  std::vector<RayHit> mHits; // reused by each step
};

// The projectiles; null before start-up creates them and after shutdown.
extern ProjectileManager* gProjectiles;
