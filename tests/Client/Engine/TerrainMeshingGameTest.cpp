// The terrain a single-player server streams, meshed by the client's workers as it arrives.
#include "Support/MapSources.h"
#include "Support/SinglePlayerHarness.h"

#include "Client/Render/Graphics.h"
#include "Client/Terrain/VoxelRender.h"
#include "Client/World/PhysicsWorld.h"
#include "Client/World/VoxelChunkData.h"
#include "Client/World/VoxelOctree.h"
#include "Client/World/WorldMap.h"

#include <btBulletDynamicsCommon.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
std::vector<VoxelOcttreeBranch*> Branches(int level)
{
  std::vector<VoxelOcttreeBranch*> branches;
  gVoxelOctree->CollectLevel(branches, level);
  return branches;
}

// Every chunk of the region has the neighbours the server said it has.
bool Complete(const VoxelOcttreeBranch& region)
{
  for (const VoxelOcttreeBranch* leaf : region.mChildren)
    if (leaf && !leaf->mValidDataNeighbors)
      return false;
  return true;
}

bool InsideMapEdge(const VoxelOcttreeBranch& region)
{
  const float margin = VoxelRender::kMapEdgeMargin;
  const Fpt3 centre(float(region.mCentre.mX) * 2, float(region.mCentre.mY) * 2, float(region.mCentre.mZ) * 2);
  const Fpt3 low = gWorldMap->mBoundsMin, high = gWorldMap->mBoundsMax;
  return low.mX + margin <= centre.mX && centre.mX <= high.mX - margin && low.mY + margin <= centre.mY &&
         centre.mY <= high.mY - margin && low.mZ + margin <= centre.mZ && centre.mZ <= high.mZ - margin;
}

bool Meshed(const VoxelOcttreeBranch& region) { return region.mData && !region.mDirty && !region.mQueued; }

bool InPhysicsWorld(const btRigidBody* body)
{
  const btCollisionObjectArray& objects = gPhysicsWorld->World().getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i)
    if (objects[i] == body)
      return true;
  return false;
}

// Runs until the stream has rested for two seconds and every ready region is meshed.
bool RunUntilMeshed(SinglePlayerHarness& game)
{
  size_t leaves = 0;
  auto changed = std::chrono::steady_clock::now();
  return game.RunUntil([&] {
    size_t now = Branches(VoxelOcttreeBranch::kChunkLevel).size();
    if (now != leaves)
    {
      leaves = now;
      changed = std::chrono::steady_clock::now();
    }
    if (leaves == 0 || std::chrono::steady_clock::now() - changed < std::chrono::seconds(2))
      return false;
    std::vector<VoxelOcttreeBranch*> regions = Branches(VoxelOcttreeBranch::kRegionLevel);
    return std::all_of(regions.begin(), regions.end(), [](const VoxelOcttreeBranch* region) {
      return !Complete(*region) || !InsideMapEdge(*region) || Meshed(*region);
    });
  });
}
} // namespace

TEST(TerrainMeshingGameTest, EveryReadyRegionIsMeshedWithItsBodyInThePhysicsWorld)
{
  SinglePlayerHarness game;
  // A map of 128 units: the regions next to its middle lie inside its edge.
  TestWorld::WriteSources(game.Home().Path(), TestWorld::MakeSources(128, 128), TestWorld::SettingsText(128, 128, 1024));
  ASSERT_EQ(game.Initialize(), 0);
  game.StartNewGame();
  ASSERT_TRUE(game.RunUntilInGame()) << game.Home().Read("Vostrel.log");
  // The camera hangs above the middle of the map.
  const Fpt3 middle = (gWorldMap->mBoundsMin + gWorldMap->mBoundsMax) * 0.5f;
  gGraphics->mCamera.mPos =
    Fpt3(middle.mX, middle.mY, float(gWorldMap->GetColumnHeight(int32_t(middle.mX), int32_t(middle.mY)) + 20));
  ASSERT_TRUE(RunUntilMeshed(game)) << game.Home().Read("Vostrel.log");

  size_t meshed = 0, bodies = 0;
  for (const VoxelOcttreeBranch* region : Branches(VoxelOcttreeBranch::kRegionLevel))
  {
    if (!region->mData)
    {
      EXPECT_TRUE(!Complete(*region) || !InsideMapEdge(*region));
      continue;
    }
    ++meshed;
    EXPECT_TRUE(InsideMapEdge(*region));
    const VoxelChunkData& record = *region->mData;
    EXPECT_EQ(record.mCollision.HasBody(), record.mMesh.HasTriangles());
    if (record.mCollision.HasBody())
    {
      EXPECT_TRUE(InPhysicsWorld(record.mCollision.Body()));
      ++bodies;
    }
  }
  EXPECT_GT(meshed, 0u);
  EXPECT_GT(bodies, 0u);
  EXPECT_EQ(game.Home().Read("Vostrel.log").find("Buffer overflow"), std::string::npos);
}
