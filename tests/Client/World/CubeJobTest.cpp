/*
 * Checks the path from cube edits to collision: a mesh request queues a job on the thread pool,
 * the job builds the faces, and the finished mesh puts a static body into the physics world. The
 * tests mix edits, deletions and running jobs, then count the world's collision objects to find
 * bodies that are missing or left over. The player's own body is part of that count, so an empty
 * tree gives 1.
 */
#include "Client/World/CubeJob.h"
#include "Client/World/CubeOctTree.h"
#include "Client/World/CubeTreeFixture.h"
#include "Client/World/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
class CubeJobTest : public testing::Test
{
public:
  CubeJobTest()
  {
    // The allocator goes in before the first Bullet object is made, so that memory is not taken
    // from one allocator and given back to another.
    PhysicsWorld::InstallAllocator();
    mPhysics = std::make_unique<PhysicsWorld>();
    mPhysics->mMovement.mHoldTime = 0.0f;
    mPhysics->mPlayerTick = decltype(mPhysics->mPlayerTick)::Bind<&CubeJobTest::Fall>(this);
    mTree = std::make_unique<CubeOctTree>(mPhysics.get());
    EXPECT_EQ(mPool.Start(2), 2);
  }
  // The pool stops first so that no job is still working on the tree, and the tree goes while the
  // physics world that holds its bodies still exists.
  ~CubeJobTest() override
  {
    mPool.Shutdown();
    mTree.reset();
  }

  // Stands in for the player's movement and applies only gravity, v += g * step, so the capsule's
  // fall depends on nothing but the bodies below it.
  void Fall(MovementState&, float step)
  {
    btRigidBody& body = mPhysics->PlayerBody();
    body.setLinearVelocity(body.getLinearVelocity() + btVector3(0, 0, PhysicsWorld::kGravity * step));
  }

protected:
  int CollisionObjects() { return mPhysics->World().getNumCollisionObjects(); }
  // The first body in the world that is not the player's.
  const btCollisionObject* FirstWorldBody()
  {
    btCollisionObjectArray& bodies = mPhysics->World().getCollisionObjectArray();
    for (int i = 0; i < bodies.size(); ++i)
      if (bodies[i] != &mPhysics->PlayerBody())
        return bodies[i];
    return nullptr;
  }
  float PlayerHeight() { return mPhysics->PlayerBody().getWorldTransform().getOrigin().z(); }

  ThreadPool mPool;
  std::unique_ptr<PhysicsWorld> mPhysics;
  std::unique_ptr<CubeOctTree> mTree;
};
} // namespace

TEST_F(CubeJobTest, JobBuildsTheFacesAndPutsTheBodyIntoTheWorld)
{
  mTree->AddCube(Fpt3(1, 1, 1), 2.0f, 3);
  mTree->AddCube(Fpt3(3, 1, 1), 2.0f, 3);
  RequestAllMeshes(*mTree, mPool);
  ASSERT_TRUE(FinishMeshJobs(*mTree, mPool));
  CubeMesh* mesh = nullptr;
  ForEachMeshNode(*mTree, [&](CubeOctTreeNode& node, Fpt3) { mesh = node.mMesh.get(); });
  ASSERT_NE(mesh, nullptr);
  // Two cubes have 12 faces and lose the 2 where they touch: 10 faces of 4 vertices and 6 indices.
  EXPECT_EQ(mesh->mVertices.size(), 40u);
  EXPECT_EQ(mesh->mIndices.size(), 60u);
  EXPECT_TRUE(mesh->mMeshCurrent);
  EXPECT_EQ(mesh->mVersion, 1u);
  EXPECT_EQ(CollisionObjects(), 2); // the player and the mesh
  // A static world body made as terrain's are: it meets the player only and never simulates.
  const btCollisionObject* body = FirstWorldBody();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->getUserIndex(), PhysicsWorld::eStaticBody);
  EXPECT_EQ(body->getActivationState(), 5);
  EXPECT_FLOAT_EQ(body->getRestitution(), 0.5f);
  EXPECT_FLOAT_EQ(body->getFriction(), 0.5f);
  EXPECT_EQ(body->getBroadphaseHandle()->m_collisionFilterGroup, PhysicsWorld::eWorldGroup);
  EXPECT_EQ(body->getBroadphaseHandle()->m_collisionFilterMask, PhysicsWorld::ePlayerGroup);

  // A current mesh is not built again; an edit asks for one more build, which replaces the body.
  mTree->RequestMesh(*mesh->mNode, mesh->mCentre, mesh->mHalfExtent, mPool);
  EXPECT_FALSE(mesh->mJobPending);
  mTree->RemoveCube(Fpt3(3, 1, 1), 2.0f);
  EXPECT_FALSE(mesh->mMeshCurrent);
  mTree->RequestMesh(*mesh->mNode, mesh->mCentre, mesh->mHalfExtent, mPool);
  ASSERT_TRUE(FinishMeshJobs(*mTree, mPool));
  EXPECT_EQ(mesh->mVertices.size(), 24u);
  EXPECT_EQ(mesh->mVersion, 2u);
  // Still the player and one mesh: the rebuilt body took the old one's place and was not added
  // beside it.
  EXPECT_EQ(CollisionObjects(), 2);
}

TEST_F(CubeJobTest, MeshDeletedWhileItsJobWaitsIsFreedByTheJob)
{
  mTree->AddCube(Fpt3(1, 1, 1), 2.0f, 3);
  RequestAllMeshes(*mTree, mPool);
  // The node and its mesh go before the job ran: the job ends without touching either.
  mTree->RemoveCube(Fpt3(1, 1, 1), 2.0f);
  for (int frame = 0; frame < 50; ++frame)
    mPool.Update();
  // Stopping the pool before counting rules out a job that adds its body afterwards.
  mPool.Shutdown();
  EXPECT_EQ(CollisionObjects(), 1);
}

TEST_F(CubeJobTest, EditsWhileJobsRunLeaveNoBodyBehind)
{
  for (int round = 0; round < 20; ++round)
  {
    for (int i = 0; i < 16; ++i)
      mTree->AddCube(Fpt3(float(i) * 130.0f + 1.0f, 1, 1), 2.0f, 1);
    RequestAllMeshes(*mTree, mPool);
    mPool.Update();
    // Removing every second cube after a single pool update lets the deletions meet jobs at
    // different stages. The 8 odd cubes remain, which is the mesh count expected below.
    for (int i = 0; i < 16; i += 2)
      mTree->RemoveCube(Fpt3(float(i) * 130.0f + 1.0f, 1, 1), 2.0f);
    mPool.Update();
  }
  RequestAllMeshes(*mTree, mPool);
  ASSERT_TRUE(FinishMeshJobs(*mTree, mPool));
  mPool.Shutdown();
  int meshes = 0;
  ForEachMeshNode(*mTree, [&](CubeOctTreeNode& node, Fpt3) { meshes += node.mMesh && node.mMesh->HasCollision(); });
  EXPECT_EQ(meshes, 8);
  EXPECT_EQ(CollisionObjects(), 1 + meshes);
  mTree.reset();
  EXPECT_EQ(CollisionObjects(), 1);
}

TEST_F(CubeJobTest, PlayerCapsuleFallsOntoPlacedCubesAndRestsOnThem)
{
  // The player starts above the origin, where four 128-unit meshes meet: one cube each.
  for (float x : {-8.0f, 8.0f})
    for (float y : {-8.0f, 8.0f})
      mTree->AddCube(Fpt3(x, y, 8.0f), 16.0f, 2);
  RequestAllMeshes(*mTree, mPool);
  ASSERT_TRUE(FinishMeshJobs(*mTree, mPool));
  // The player and one body for each of the four meshes.
  EXPECT_EQ(CollisionObjects(), 5);
  for (int frame = 0; frame < 180; ++frame)
    mPhysics->Calc(PhysicsWorld::kFixedStep);
  EXPECT_TRUE(mPhysics->mMovement.mGroundContact);
  // The cubes are centred at z 8 with edge 16, so their tops are at 16 and the resting capsule's
  // centre is half its height above that.
  EXPECT_NEAR(PlayerHeight(), 16.0f + mPhysics->mHalfHeight, 0.1f);
}
