#pragma once
// The client's physics: one Bullet dynamics world holding the local player's capsule and the
// static bodies that terrain regions, placed cubes and world objects add to it. The world steps
// in fixed sub-steps of 1/60 s (at most 10 a frame); after each sub-step the player's ground
// contacts are read into the movement state and the player's movement step runs (while the hold
// time lasts, the player is kept still instead).
//
// Bodies are tagged by Bullet's user index: the player and world objects 2, terrain and placed
// cubes 1. The player is in filter group 2 colliding with group 1; every other body is added by
// its owner in group 1 colliding with group 2, so world bodies meet the player and not each other.
//
// Bullet's allocations go to the vertex-data pool (which locks around each one), since workers
// build terrain and cube shapes too; InstallAllocator must run before the first Bullet object of
// the process, and the hooks stay for the rest of it.
//
// One global instance. Stepping and every query run on the main thread.

#include "Client/World/MovementState.h"
#include "Shared/Network/Callback.h"

#include <cstddef>
#include <memory>

class btBroadphaseInterface;
class btCollisionConfiguration;
class btCollisionDispatcher;
class btConstraintSolver;
class btDiscreteDynamicsWorld;
class btDynamicsWorld;
class btCollisionShape;
class btMotionState;
class btPersistentManifold;
class btRigidBody;

class PhysicsWorld
{
public:
  enum BodyTag
  {
    eStaticBody = 1, // terrain regions and placed cubes
    eMovingBody = 2, // the player and world objects
  };
  enum FilterGroup
  {
    eWorldGroup = 1,
    ePlayerGroup = 2,
  };

  static constexpr float kGravity = -70.0f;
  static constexpr float kFixedStep = 1.0f / 60.0f;
  static constexpr int kMaxSubSteps = 10;
  static constexpr float kPlayerRadius = 1.6f;
  static constexpr float kPlayerCylinderHeight = 2.09f;
  // From the body's centre to the bottom of the capsule.
  static constexpr float kPlayerHalfHeight = 2.645f;
  static constexpr float kPlayerStartHeight = 50.0f;
  // A first contact after longer in the air than this is a landing.
  static constexpr float kLandingAirTime = 0.3f;
  // Below this hold time the player moves.
  static constexpr float kHoldOver = 0.01f;

  // Routes Bullet's allocations to the vertex-data pool; later calls do nothing.
  static void InstallAllocator();
  static void* Allocate(size_t size);
  static void Free(void* pointer);

  // Builds the world and adds the player body. The allocator must be installed.
  PhysicsWorld();
  // Removes the player body, then deletes everything in the reverse order of building.
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // The frame's step of dt seconds (its sub-steps run the tick), then the grapple's key flags
  // are cleared.
  void Calc(float dt);

  // True for a contact of the player (first body) with terrain or a placed cube (second).
  static bool IsGroundContact(const btPersistentManifold& manifold);

  btDiscreteDynamicsWorld& World() { return *mWorld; }
  btRigidBody& PlayerBody() { return *mPlayerBody; }

  MovementState mMovement;
  float mHalfHeight = kPlayerHalfHeight;
  // The player's movement for one sub-step (movement state, step seconds); the local player
  // installs it; until then contacts are read and the body moves as its velocity says.
  Callback<void(MovementState& movement, float step)> mPlayerTick;
  // Clears the grapple's key flags (retract, winch up, winch down) after each frame's step.
  Callback<void()> mClearGrappleKeys;

private:
  static void TickThunk(btDynamicsWorld* world, float step);
  void OnTick(float step);

  std::unique_ptr<btBroadphaseInterface> mBroadphase;
  std::unique_ptr<btCollisionConfiguration> mConfiguration;
  std::unique_ptr<btCollisionDispatcher> mDispatcher;
  std::unique_ptr<btConstraintSolver> mSolver;
  std::unique_ptr<btDiscreteDynamicsWorld> mWorld;
  std::unique_ptr<btCollisionShape> mPlayerShape;
  std::unique_ptr<btMotionState> mPlayerMotion;
  std::unique_ptr<btRigidBody> mPlayerBody;
};

// The physics world; null before start-up creates it and after shutdown.
extern PhysicsWorld* gPhysicsWorld;
