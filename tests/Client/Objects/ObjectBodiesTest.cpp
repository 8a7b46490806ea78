// World objects' collision bodies: which parts get one, where they are, and that the player's
// capsule stands on them.

#include "ClientObjectWorld.h"

#include <btBulletDynamicsCommon.h>

namespace
{
class ObjectBodiesTest : public ClientObjectTest
{
protected:
  // A movement step that only falls.
  void Tick(MovementState&, float step)
  {
    btRigidBody& body = mPhysics->PlayerBody();
    body.setLinearVelocity(body.getLinearVelocity() + btVector3(0, 0, PhysicsWorld::kGravity * step));
  }

  float PlayerHeight() { return mPhysics->PlayerBody().getWorldTransform().getOrigin().z(); }

  void FallFor(float seconds)
  {
    mPhysics->mPlayerTick = decltype(mPhysics->mPlayerTick)::Bind<&ObjectBodiesTest::Tick>(this);
    mPhysics->mMovement.mHoldTime = 0.0f;
    for (float t = 0; t < seconds; t += PhysicsWorld::kFixedStep)
      mPhysics->Calc(PhysicsWorld::kFixedStep);
  }

  // A 10 x 10 floor of the type's model at the height, under the player's start.
  Object* Floor(const std::string& type, float height)
  {
    Object* object = mObjects->CreateObject(Type(type));
    object->mScale = 10.0f;
    object->mModelView.mPos = Fpt3(-5, -5, height);
    return mObjects->NewObject(object) ? object : nullptr;
  }
};

TEST_F(ObjectBodiesTest, EveryCollidingPartGetsAStaticBodyTaggedAndFilteredForThePlayer)
{
  Object* box = Place("plain", Fpt3(1, 2, 3));
  Object* rock = Place("rock", Fpt3(4, 5, 6));
  ASSERT_TRUE(box && rock);
  ASSERT_EQ(box->mBodies.Count(), 1u);
  ASSERT_EQ(rock->mBodies.Count(), 2u);
  EXPECT_EQ(rock->mBodies.Body(1), nullptr); // the part says no, the model yes: the part wins
  for (btRigidBody* body : {box->mBodies.Body(0), rock->mBodies.Body(0)})
  {
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->getUserIndex(), PhysicsWorld::eMovingBody);
    EXPECT_EQ(body->getInvMass(), 0.0f);
    EXPECT_EQ(body->getActivationState(), DISABLE_SIMULATION);
    EXPECT_EQ(body->getFriction(), 0.5f);
    EXPECT_EQ(body->getBroadphaseHandle()->m_collisionFilterGroup, PhysicsWorld::eWorldGroup);
    EXPECT_EQ(body->getBroadphaseHandle()->m_collisionFilterMask, PhysicsWorld::ePlayerGroup);
  }
  btVector3 origin = rock->mBodies.Body(0)->getWorldTransform().getOrigin();
  EXPECT_EQ(origin, btVector3(4, 5, 6));
  int bodies = mPhysics->World().getNumCollisionObjects();
  mObjects.reset();
  gObjects = nullptr;
  EXPECT_EQ(mPhysics->World().getNumCollisionObjects(), bodies - 2);
}

TEST_F(ObjectBodiesTest, PlayerCapsuleRestsOnAnObject)
{
  ASSERT_NE(Floor("plain", 20.0f), nullptr);
  FallFor(2.0f);
  EXPECT_NEAR(PlayerHeight(), 20.0f + PhysicsWorld::kPlayerHalfHeight, 0.2f);
}

TEST_F(ObjectBodiesTest, PlayerFallsThroughAPartThatDoesNotCollide)
{
  // The rock's upper square (2 units up, scaled to 20) has no body; its lower one at 20 catches.
  ASSERT_NE(Floor("rock", 20.0f), nullptr);
  FallFor(2.0f);
  EXPECT_NEAR(PlayerHeight(), 20.0f + PhysicsWorld::kPlayerHalfHeight, 0.2f);
}

TEST_F(ObjectBodiesTest, BodiesFollowTheObjectAndItsPartMatrices)
{
  Object* rock = Place("rock", Fpt3(0, 0, 0));
  ASSERT_NE(rock, nullptr);
  rock->mModelView.mPos = Fpt3(10, 0, 0);
  Matrix lifted;
  lifted.mPos = Fpt3(0, 0, 3);
  rock->SetMeshAnimation(0, lifted);
  rock->UpdateCollisionBodies();
  EXPECT_EQ(rock->mBodies.Body(0)->getWorldTransform().getOrigin(), btVector3(10, 0, 3));
}
} // namespace
