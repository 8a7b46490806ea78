/*
 * Runs the Bullet simulation around the local player's capsule. Calc advances the world, and after
 * a sub-step Bullet calls TickThunk, which hands over to OnTick. That reads the dispatcher's
 * manifolds into mMovement, then either goes on to the player's movement callback or holds the
 * body still. InstallAllocator has to come first, because memory taken from one allocator must not
 * be given back to another.
 */
#include "Client/World/PhysicsWorld.h"

#include "Shared/Foundation/MemoryPool.h"

#include <btBulletDynamicsCommon.h>

#include <atomic>
#include <cstdint>
#include <limits>

PhysicsWorld* gPhysicsWorld = nullptr;

void PhysicsWorld::InstallAllocator()
{
  static std::atomic<bool> installed{false};
  if (!installed.exchange(true))
    btAlignedAllocSetCustom(&PhysicsWorld::Allocate, &PhysicsWorld::Free);
}

void* PhysicsWorld::Allocate(size_t size)
{
  // The pool takes a 32-bit size. Without this test the cast below would wrap, and a request for 4
  // GiB + 16 bytes would get a 16-byte block.
  if (size > std::numeric_limits<uint32_t>::max())
    return nullptr;
  return MemoryPool::VertexData().Allocate<uint8_t>(uint32_t(size));
}

void PhysicsWorld::Free(void* pointer)
{
  MemoryPool::VertexData().Free(static_cast<uint8_t*>(pointer));
}

PhysicsWorld::PhysicsWorld()
{
  mBroadphase = std::make_unique<btDbvtBroadphase>();
  mConfiguration = std::make_unique<btDefaultCollisionConfiguration>();
  mDispatcher = std::make_unique<btCollisionDispatcher>(mConfiguration.get());
  mSolver = std::make_unique<btSequentialImpulseConstraintSolver>();
  mWorld = std::make_unique<btDiscreteDynamicsWorld>(
    mDispatcher.get(), mBroadphase.get(), mSolver.get(), mConfiguration.get());
  mWorld->setGravity(btVector3(0, 0, kGravity));
  mWorld->setInternalTickCallback(&PhysicsWorld::TickThunk, this, false);
  mWorld->setForceUpdateAllAabbs(false);

  btTransform start;
  start.setIdentity();
  start.setOrigin(btVector3(0, 0, kPlayerStartHeight));
  mPlayerMotion = std::make_unique<btDefaultMotionState>(start);
  auto capsule = std::make_unique<btCapsuleShapeZ>(kPlayerRadius, kPlayerCylinderHeight);
  constexpr float kPlayerMass = 1.0f;
  btVector3 inertia(0, 0, 0);
  capsule->calculateLocalInertia(kPlayerMass, inertia);
  btRigidBody::btRigidBodyConstructionInfo info(kPlayerMass, mPlayerMotion.get(), capsule.get(), inertia);
  mPlayerShape = std::move(capsule);
  mPlayerBody = std::make_unique<btRigidBody>(info);
  // The player never sleeps, never turns, and falls only as its movement step says.
  mPlayerBody->setSleepingThresholds(0, 0);
  mPlayerBody->setAngularFactor(0);
  mPlayerBody->setUserIndex(eMovingBody);
  mPlayerBody->setUserPointer(nullptr);
  mPlayerBody->setFriction(0.02f);
  mPlayerBody->setRollingFriction(0.01f);
  mPlayerBody->setRestitution(0.1f);
  mPlayerBody->setDamping(0, 0);
  mWorld->addRigidBody(mPlayerBody.get(), ePlayerGroup, eWorldGroup);
  // Adding a body with mass gives it the world's gravity, so this zero has to come after
  // addRigidBody or the -70 would apply.
  mPlayerBody->setGravity(btVector3(0, 0, 0));
}

PhysicsWorld::~PhysicsWorld()
{
  mWorld->removeRigidBody(mPlayerBody.get());
  mPlayerBody.reset();
  mPlayerShape.reset();
  mPlayerMotion.reset();
  mWorld.reset();
  mSolver.reset();
  mDispatcher.reset();
  mConfiguration.reset();
  mBroadphase.reset();
}

void PhysicsWorld::Calc(float dt)
{
  // Bullet drops time beyond the sub-step limit: a 0.25 s frame is worth about 15 sub-steps, runs
  // 10 and loses the rest. A frame shorter than the step may run none, and mMovement then keeps
  // its previous contacts.
  mWorld->stepSimulation(dt, kMaxSubSteps, kFixedStep);
  if (mClearGrappleKeys.IsSet() == 0)
    mClearGrappleKeys();
}

bool PhysicsWorld::IsGroundContact(const btPersistentManifold& manifold)
{
  return manifold.getBody0()->getUserIndex() == eMovingBody && manifold.getBody1()->getUserIndex() == eStaticBody;
}

void PhysicsWorld::TickThunk(btDynamicsWorld* world, float step)
{
  static_cast<PhysicsWorld*>(world->getWorldUserInfo())->OnTick(step);
}

void PhysicsWorld::OnTick(float step)
{
  MovementState& movement = mMovement;
  movement.mGroundContact = false;
  const int manifolds = mDispatcher->getNumManifolds();
  for (int m = 0; m < manifolds; ++m)
  {
    const btPersistentManifold& manifold = *mDispatcher->getManifoldByIndexInternal(m);
    if (!IsGroundContact(manifold))
      continue;
    for (int p = 0; p < manifold.getNumContacts(); ++p)
    {
      // The normal points from the second body, the terrain, towards the player.
      const btVector3& normal = manifold.getContactPoint(p).m_normalWorldOnB;
      movement.mContactNormal = Fpt3(normal.x(), normal.y(), normal.z());
      movement.mContactNormals.push_back({movement.mContactNormal, 0.0f});
      // Air time has to be tested before it is zeroed below. With several contact points, the
      // first sees the old value and the later ones see 0.
      if (movement.mAirTime > kLandingAirTime)
        movement.mLanded = true;
      movement.mGroundContact = true;
      movement.mAirTime = 0.0f;
    }
  }
  if (movement.mHoldTime < kHoldOver)
  {
    if (mPlayerTick.IsSet() == 0)
      mPlayerTick(movement, step);
  }
  else
  {
    mPlayerBody->setLinearVelocity(btVector3(0, 0, 0));
    movement.mVelocity = Fpt3(0, 0, 0);
  }
  // Counted after the movement step, which therefore sees the air time up to the previous
  // sub-step.
  if (!movement.mGroundContact)
    movement.mAirTime += step;
}
