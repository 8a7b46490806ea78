/*
 * Drives the player's physics world with chosen frame times and checks sub-step counts, falling,
 * holding, landing and what counts as ground. The fixture binds its own Tick as the movement step,
 * so Calc calls back into the test, which counts the calls and applies gravity by hand; the
 * landing test installs a LocalPlayer instead. A Floor supplies the surface to fall on, and its
 * tag separates terrain from world objects. Floors and players are locals of a test, so they are
 * destroyed before the fixture's world.
 */
#include "Client/Objects/Grapple.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/World/PhysicsWorld.h"
#include "Shared/Foundation/MemoryPool.h"

#include <btBulletDynamicsCommon.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Sums over the size classes, so comparing two calls reveals a leaked block whatever its size.
int64_t VertexPoolBlocksInUse()
{
  int64_t blocks = 0;
  for (int sizeClass = 0; sizeClass < MemoryPool::kClassCount; ++sizeClass)
    blocks += MemoryPool::VertexData().Counters(sizeClass).mNumberOfObjectsCurrentlyAllocated;
  return blocks;
}

// A static box whose top face is at z = 0, tagged and filtered as its owner would add it.
class Floor
{
public:
  Floor(btDiscreteDynamicsWorld& world, int tag, int group, int mask)
      : mWorld(world)
      , mShape(btVector3(100, 100, 5))
      , mBody(0, nullptr, &mShape)
  {
    btTransform at;
    at.setIdentity();
    // The half height is 5, so a centre at -5 puts the top at -5 + 5 = 0.
    at.setOrigin(btVector3(0, 0, -5));
    mBody.setWorldTransform(at);
    mBody.setUserIndex(tag);
    mWorld.addRigidBody(&mBody, group, mask);
  }
  // The world keeps a plain pointer to the body, which must be taken out before the body and its
  // shape are destroyed.
  ~Floor() { mWorld.removeRigidBody(&mBody); }

  btRigidBody& Body() { return mBody; }

private:
  btDiscreteDynamicsWorld& mWorld;
  // Declared before the body, which is built with its address, and so destroyed after it.
  btBoxShape mShape;
  btRigidBody mBody;
};

class PhysicsWorldTest : public testing::Test
{
public:
  PhysicsWorldTest()
  {
    // Must precede the first Bullet object, because memory taken from one allocator cannot be
    // returned to another.
    PhysicsWorld::InstallAllocator();
    mPhysics = std::make_unique<PhysicsWorld>();
    mPhysics->mPlayerTick = decltype(mPhysics->mPlayerTick)::Bind<&PhysicsWorldTest::Tick>(this);
    mGrapple.ClearKeysAfterSteps(*mPhysics);
    // While a hold time is left the movement step is not called, and Tick would count nothing.
    mPhysics->mMovement.mHoldTime = 0.0f;
  }

  // A movement step that only falls.
  void Tick(MovementState&, float step)
  {
    ++mTicks;
    btRigidBody& body = mPhysics->PlayerBody();
    body.setLinearVelocity(body.getLinearVelocity() + btVector3(0, 0, PhysicsWorld::kGravity * step));
  }
  // Holds the three grapple keys for this frame.
  void HoldGrappleKeys() { mGrapple.mRetract = mGrapple.mWinchUp = mGrapple.mWinchDown = true; }
  // True if any one key is held, so a false result proves that all three were cleared.
  bool GrappleKeysHeld() const { return mGrapple.mRetract || mGrapple.mWinchUp || mGrapple.mWinchDown; }

protected:
  float PlayerHeight() { return mPhysics->PlayerBody().getWorldTransform().getOrigin().z(); }

  // Falls from the start height for up to three seconds of sub-steps.
  void Fall()
  {
    // Without ground contact this runs all 180 sub-steps, which is 3 seconds at 1/60 second each.
    for (int frame = 0; frame < 180 && !mPhysics->mMovement.mGroundContact; ++frame)
      mPhysics->Calc(PhysicsWorld::kFixedStep);
  }

  // Declared before mPhysics so that it outlives the world that clears its keys.
  Grapple mGrapple;
  std::unique_ptr<PhysicsWorld> mPhysics;
  int mTicks = 0;
};
} // namespace

TEST_F(PhysicsWorldTest, BulletAllocatesFromTheVertexPoolAndGivesItAllBack)
{
  mPhysics.reset();
  const int64_t before = VertexPoolBlocksInUse();
  auto physics = std::make_unique<PhysicsWorld>();
  EXPECT_GT(VertexPoolBlocksInUse(), before);
  physics.reset();
  EXPECT_EQ(VertexPoolBlocksInUse(), before);
}

TEST_F(PhysicsWorldTest, LongFrameRunsTenSubStepsAndShortOneMayRunNone)
{
  HoldGrappleKeys();
  // Half a second would be 30 sub-steps, but one call runs at most 10.
  mPhysics->Calc(0.5f);
  EXPECT_EQ(mTicks, 10);
  EXPECT_FALSE(GrappleKeysHeld()) << "the keys count for the frame they were held in";
  // 10 sub-steps of falling from rest at 70 units per second squared.
  const float simulated = 10 * PhysicsWorld::kFixedStep;
  // The formula gives 0.97 units for 1/6 second. Changing the velocity once per sub-step shifts
  // that by about 0.1, hence the tolerance.
  EXPECT_NEAR(PhysicsWorld::kPlayerStartHeight - PlayerHeight(), 0.5f * 70.0f * simulated * simulated, 0.2f);
  EXPECT_NEAR(mPhysics->mMovement.mAirTime, simulated, 1e-4f);

  // Bullet carries unsimulated time into the next frame, so a new world is needed to be sure that
  // 0.01 seconds stays below one sub-step.
  PhysicsWorld fresh;
  fresh.mPlayerTick = decltype(fresh.mPlayerTick)::Bind<&PhysicsWorldTest::Tick>(this);
  mGrapple.ClearKeysAfterSteps(fresh);
  fresh.mMovement.mHoldTime = 0.0f;
  const int ticksBefore = mTicks;
  HoldGrappleKeys();
  fresh.Calc(0.01f);
  EXPECT_EQ(mTicks, ticksBefore);
  EXPECT_EQ(fresh.mMovement.mAirTime, 0.0f);
  EXPECT_FALSE(GrappleKeysHeld()) << "also after a frame without a sub-step";
}

TEST_F(PhysicsWorldTest, HeldPlayerStaysStill)
{
  mPhysics->mMovement.mHoldTime = MovementState::kInitialHoldTime;
  mPhysics->mMovement.mVelocity = Fpt3(1, 2, 3);
  mPhysics->PlayerBody().setLinearVelocity(btVector3(0, 0, -30));
  mPhysics->Calc(0.1f);
  EXPECT_EQ(mTicks, 0);
  EXPECT_EQ(mPhysics->PlayerBody().getLinearVelocity(), btVector3(0, 0, 0));
  EXPECT_EQ(mPhysics->mMovement.mVelocity, Fpt3(0, 0, 0));
  // The velocity it had carried it through the first sub-step only.
  EXPECT_NEAR(PlayerHeight(), PhysicsWorld::kPlayerStartHeight - 30 * PhysicsWorld::kFixedStep, 1e-3f);
  const float held = PlayerHeight();
  mPhysics->Calc(0.1f);
  EXPECT_FLOAT_EQ(PlayerHeight(), held);
}

// With the program's own movement step: the player falls, its ground spring catches it and keeps
// the feet hovering just above the terrain, the body's origin 3.555 above them.
TEST_F(PhysicsWorldTest, FallOntoTerrainLandsAndRestsOnIt)
{
  Floor floor(mPhysics->World(), PhysicsWorld::eStaticBody, PhysicsWorld::eWorldGroup, PhysicsWorld::ePlayerGroup);
  LocalPlayer player;
  player.Install(mPhysics.get(), nullptr);
  // Falling 40 units at 70 per second squared takes about 1.07 seconds, well within Fall's limit.
  player.SetPosition(Fpt3(0, 0, 40));
  Fall();
  const MovementState& movement = mPhysics->mMovement;
  ASSERT_TRUE(movement.mGroundContact);
  EXPECT_TRUE(movement.mLanded);
  EXPECT_EQ(movement.mAirTime, 0.0f);
  EXPECT_GT(movement.mContactNormal.mZ, 0.9f);
  // Calling back() on an empty container is undefined, so a failure here has to end the test.
  ASSERT_FALSE(movement.mContactNormals.empty());
  EXPECT_EQ(movement.mContactNormals.back().mW, 0.0f);
  for (int frame = 0; frame < 120; ++frame)
    mPhysics->Calc(PhysicsWorld::kFixedStep);
  EXPECT_NEAR(PlayerHeight(), LocalPlayer::kBodyAboveFeet, 0.1f);
  EXPECT_NEAR(player.mPosition.mZ, 0.0f, 0.1f);
}

TEST_F(PhysicsWorldTest, StandingOnAWorldObjectIsNoGroundContact)
{
  // The same box as in the landing test; only the tag differs.
  Floor object(mPhysics->World(), PhysicsWorld::eMovingBody, PhysicsWorld::eWorldGroup, PhysicsWorld::ePlayerGroup);
  Fall();
  EXPECT_FALSE(mPhysics->mMovement.mGroundContact);
  EXPECT_FALSE(mPhysics->mMovement.mLanded);
  // No contact ends Fall early, so nearly the full 3 seconds count as air time.
  EXPECT_GT(mPhysics->mMovement.mAirTime, 2.9f);
  // The object still holds the player up.
  EXPECT_NEAR(PlayerHeight(), mPhysics->mHalfHeight, 0.1f);
}

TEST_F(PhysicsWorldTest, OnlyThePlayerFirstAndTerrainSecondIsGround)
{
  Floor terrain(mPhysics->World(), PhysicsWorld::eStaticBody, PhysicsWorld::eWorldGroup, PhysicsWorld::ePlayerGroup);
  Floor object(mPhysics->World(), PhysicsWorld::eMovingBody, PhysicsWorld::eWorldGroup, PhysicsWorld::ePlayerGroup);
  btRigidBody& player = mPhysics->PlayerBody();
  // These manifolds are built by hand and hold no contact points, so the answer depends on the
  // order of the bodies and on the tag. No sub-step runs, so the overlapping floors do not matter.
  EXPECT_TRUE(PhysicsWorld::IsGroundContact(btPersistentManifold(&player, &terrain.Body(), 0, 0.04f, 0.04f)));
  EXPECT_FALSE(PhysicsWorld::IsGroundContact(btPersistentManifold(&terrain.Body(), &player, 0, 0.04f, 0.04f)));
  EXPECT_FALSE(PhysicsWorld::IsGroundContact(btPersistentManifold(&player, &object.Body(), 0, 0.04f, 0.04f)));
}
