// The terrain a single-player server streams, meshed by the client's workers as it arrives.
#include "TerrainGame.h"

#include "Client/Render/Graphics.h"
#include "Client/World/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

#include <gtest/gtest.h>


namespace
{
using namespace TerrainGame;

// Compares by address, so only this very body counts, not another one of equal shape or position.
bool InPhysicsWorld(const btRigidBody* body)
{
  const btCollisionObjectArray& objects = gPhysicsWorld->World().getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i)
    if (objects[i] == body)
      return true;
  return false;
}
} // namespace

TEST(TerrainMeshingGameTest, EveryReadyRegionIsMeshedWithItsBodyInThePhysicsWorld)
{
  SinglePlayerHarness game;
  WriteMap(game);
  ASSERT_EQ(game.Initialize(), 0);
  game.StartNewGame();
  ASSERT_TRUE(game.RunUntilInGame()) << game.Home().Read("Vostrel.log");
  // The camera hangs above the middle of the map.
  const Fpt3 middle = (gWorldMap->mBoundsMin + gWorldMap->mBoundsMax) * 0.5f;
  // The column lookup takes whole coordinates, so the middle is truncated for it; a column height
  // of 50 puts the camera at z 70.
  gGraphics->mCamera.mPos =
    Fpt3(middle.mX, middle.mY, float(gWorldMap->GetColumnHeight(int32_t(middle.mX), int32_t(middle.mY)) + 20));
  ASSERT_TRUE(RunUntilMeshed(game)) << game.Home().Read("Vostrel.log");

  size_t meshed = 0, bodies = 0;
  for (const VoxelOcttreeBranch* region : Branches(VoxelOcttreeBranch::kRegionLevel))
  {
    // A region may lack data only if it is incomplete or not inside the map edge; a complete inner
    // one without data fails.
    if (!region->mData)
    {
      EXPECT_TRUE(!Complete(*region) || !InsideMapEdge(*region));
      continue;
    }
    ++meshed;
    EXPECT_TRUE(InsideMapEdge(*region));
    const VoxelChunkData& record = *region->mData;
    // Body and triangles must come together: a mesh without triangles must have no body.
    EXPECT_EQ(record.mCollision.HasBody(), record.mMesh.HasTriangles());
    if (record.mCollision.HasBody())
    {
      // Holding a body does not prove it was added to the world, so the world's own list is
      // searched.
      EXPECT_TRUE(InPhysicsWorld(record.mCollision.Body()));
      ++bodies;
    }
  }
  // Without these two counts the loop would pass even if no region had been meshed or none had a
  // body.
  EXPECT_GT(meshed, 0u);
  EXPECT_GT(bodies, 0u);
  EXPECT_EQ(game.Home().Read("Vostrel.log").find("Buffer overflow"), std::string::npos);
}
