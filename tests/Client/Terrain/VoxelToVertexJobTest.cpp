#include "Support/LogCapture.h"
#include "TerrainTestWorld.h"

#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include <gtest/gtest.h>

namespace VoxelToVertexJobTests
{

namespace
{
// The region centred on cell (16, 16, 16): cells 0 to 31, its block 8 cells wider on every side.
const Ipt3 kRegionCell(16, 16, 16);
const Ipt3 kLowChunk(-16, -16, -16);
const Ipt3 kHighChunk(32, 32, 32);

uint32_t FlatGround(Ipt3 cell) { return cell.mZ < 12 ? 6 : 0; }
// Ground whose material rises along x + y: every surface point takes a material of its own, so
// every triangle is blended.
uint32_t SlopedMaterialGround(Ipt3 cell) { return cell.mZ < 12 ? 5 + uint32_t(cell.mX + cell.mY + 64) : 0; }

class VoxelToVertexJobTest : public testing::Test
{
protected:
  VoxelOcttreeBranch& Region() { return mWorld.Region(kRegionCell); }
  const VoxelChunkData* Record() { return Region().mData; }

  TerrainTestWorld mWorld;
};

TEST_F(VoxelToVertexJobTest, FinishedRegionHoldsItsLayersAndBody)
{
  mWorld.AddChunks(kLowChunk, kHighChunk, FlatGround);
  int bodies = mWorld.BodiesInWorld();
  mWorld.Mesh(Region(), mWorld.mWorker);
  ASSERT_TRUE(Record());
  EXPECT_EQ(Record()->mMesh.mLayer0Indices.size(), 3u * 2048);
  EXPECT_EQ(Record()->mMesh.mLayer0Vertices.size(), 1089u);
  EXPECT_TRUE(Record()->mMesh.mLayer1Indices.empty());
  ASSERT_TRUE(Record()->mCollision.HasBody());
  EXPECT_EQ(mWorld.BodiesInWorld(), bodies + 1);
  EXPECT_EQ(Record()->mCollision.Body()->getUserIndex(), PhysicsWorld::eStaticBody);
  EXPECT_EQ(Record()->mCollision.Body()->getActivationState(), 5);
  EXPECT_FALSE(Region().mQueued);
  // The region's render chunk merges again, and the way down to it is flagged.
  EXPECT_TRUE(Region().mParent->mRebuildMesh);
  for (const VoxelOcttreeBranch* branch = &Region(); branch; branch = branch->mParent)
    EXPECT_TRUE(branch->mRebuildBelow) << branch->mLevel;

  // The player lands on it: a ray down from above hits the ground at z = 2 x 12.
  btVector3 from(20, 20, 100), to(20, 20, -100);
  btCollisionWorld::ClosestRayResultCallback hit(from, to);
  hit.m_collisionFilterGroup = PhysicsWorld::ePlayerGroup;
  mWorld.mPhysics->World().rayTest(from, to, hit);
  ASSERT_TRUE(hit.hasHit());
  EXPECT_NEAR(hit.m_hitPointWorld.z(), 24.0f, 0.01f);
}

TEST_F(VoxelToVertexJobTest, NewMeshReplacesTheOldBodyAndEmptyRegionHasNone)
{
  mWorld.AddChunks(kLowChunk, kHighChunk, FlatGround);
  int bodies = mWorld.BodiesInWorld();
  mWorld.Mesh(Region(), mWorld.mWorker);
  mWorld.Mesh(Region(), mWorld.mWorker);
  EXPECT_EQ(mWorld.BodiesInWorld(), bodies + 1);

  mWorld.AddChunks(kLowChunk, kHighChunk, [](Ipt3) { return 0u; });
  mWorld.Mesh(Region(), mWorld.mWorker);
  EXPECT_EQ(mWorld.BodiesInWorld(), bodies);
  EXPECT_FALSE(Record()->mCollision.HasBody());
  EXPECT_TRUE(Record()->mMesh.mLayer0Vertices.empty());
  EXPECT_TRUE(Record()->mMesh.mWaterVertices.empty());
}

TEST_F(VoxelToVertexJobTest, AllBlendedRegionCollidesThroughItsSecondMesh)
{
  mWorld.AddChunks(kLowChunk, kHighChunk, SlopedMaterialGround);
  mWorld.Mesh(Region(), mWorld.mWorker);
  ASSERT_TRUE(Record()->mCollision.HasBody());
  EXPECT_TRUE(Record()->mMesh.mLayer0Indices.empty());
  const btTriangleIndexVertexArray& triangles = *Record()->mCollision.Triangles();
  ASSERT_EQ(triangles.getIndexedMeshArray().size(), 2);
  EXPECT_EQ(triangles.getIndexedMeshArray()[0].m_numTriangles, 0);
  EXPECT_EQ(triangles.getIndexedMeshArray()[0].m_numVertices, int(Record()->mMesh.mLayer0Vertices.size()));
  EXPECT_EQ(triangles.getIndexedMeshArray()[1].m_numTriangles, 2048);
  EXPECT_EQ(triangles.getIndexedMeshArray()[1].m_vertexStride, 28);
}

// Voxels that arrive while the job runs make its result stale: the region keeps its old mesh and
// is collected again.
TEST_F(VoxelToVertexJobTest, RegionChangedMeanwhileKeepsItsMeshAndIsPendingAgain)
{
  mWorld.AddChunks(kLowChunk, kHighChunk, FlatGround);
  mWorld.Mesh(Region(), mWorld.mWorker);
  const void* layer0 = Record()->mMesh.mLayer0Vertices.data();
  const btRigidBody* body = Record()->mCollision.Body();
  for (VoxelOcttreeBranch* branch = &Region(); branch; branch = branch->mParent)
    branch->mPending = false;

  std::unique_ptr<VoxelToVertexJob> job = mWorld.Mesh(Region(), mWorld.mWorker, false);
  Region().mDirty = true;
  job->Finish();
  EXPECT_EQ(Record()->mMesh.mLayer0Vertices.data(), layer0);
  EXPECT_EQ(Record()->mCollision.Body(), body);
  EXPECT_FALSE(Region().mQueued);
  for (const VoxelOcttreeBranch* branch = &Region(); branch; branch = branch->mParent)
    EXPECT_TRUE(branch->mPending) << branch->mLevel;
}

// Two jobs on one worker use the same reserved buffers.
TEST_F(VoxelToVertexJobTest, JobsOnOneWorkerReuseItsBuffers)
{
  mWorld.AddChunks(kLowChunk, kHighChunk, FlatGround);
  mWorld.Mesh(Region(), mWorld.mWorker);
  size_t buffers = mWorld.mWorker.mBuffers.FreeCount();
  uint64_t committed = mWorld.mWorker.mBuffers.CommittedBytes();
  EXPECT_GE(buffers, 7u);
  mWorld.Mesh(Region(), mWorld.mWorker);
  EXPECT_EQ(mWorld.mWorker.mBuffers.FreeCount(), buffers);
  EXPECT_EQ(mWorld.mWorker.mBuffers.CommittedBytes(), committed);
}

// A hostile checkerboard would pass a buffer's reservation: the job drops its result with the
// overflow line, and the region keeps what it had.
TEST_F(VoxelToVertexJobTest, OverflowingRegionKeepsItsLastMesh)
{
  LogCapture log;
  mWorld.AddChunks(kLowChunk, kHighChunk, FlatGround);
  mWorld.Mesh(Region(), mWorld.mWorker);
  mWorld.AddChunks(kLowChunk, kHighChunk, [](Ipt3 c) {
    return (c.mX + c.mY + c.mZ) % 2 ? 0u : 5u + uint32_t(c.mX + 2 * c.mY + 3 * c.mZ) % 11;
  });
  std::unique_ptr<VoxelToVertexJob> job = mWorld.Mesh(Region(), mWorld.mWorker);
  EXPECT_TRUE(job->Overflowed());
  EXPECT_TRUE(log.Contains("Buffer overflow: new size exceeds reserved size"));
  EXPECT_EQ(Record()->mMesh.mLayer0Indices.size(), 3u * 2048);
  EXPECT_TRUE(Record()->mCollision.HasBody());
  EXPECT_FALSE(Region().mQueued);
}
} // namespace

} // namespace VoxelToVertexJobTests
