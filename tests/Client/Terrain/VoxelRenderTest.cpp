#include "Support/TestConsole.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/MergedChunkMesh.h"
#include "Client/Terrain/VoxelRender.h"
#include "Client/World/WorldMap.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Support/LogCapture.h"
#include "TerrainTestWorld.h"

#include <gtest/gtest.h>

namespace
{
uint32_t FlatGround(Ipt3 cell) { return cell.mZ < 12 ? 6 : 0; }

class VoxelRenderTest : public testing::Test
{
protected:
  void SetUp() override
  {
    mMap.mBoundsMin = Fpt3(-4000, -4000, -4000);
    mMap.mBoundsMax = Fpt3(4000, 4000, 4000);
    gVoxelOctree = mWorld.mTree.get();
    gThreadPool = &mWorld.mPool;
    gWorldMap = &mMap;
    gGraphics = &mGraphics;
    gConsole = &mConsole;
    gPhysicsWorld = mWorld.mPhysics.get();
  }
  void TearDown() override
  {
    gVoxelOctree = nullptr;
    gThreadPool = nullptr;
    gWorldMap = nullptr;
    gGraphics = nullptr;
    gConsole = nullptr;
    gPhysicsWorld = nullptr;
  }

  std::unique_ptr<VoxelRender> MakeRender(int branchesPerFrame, int headroom = 0)
  {
    mSettings.SetInt("Branches Per Frame", branchesPerFrame);
    mSettings.SetInt("Video Ram Headroom", headroom);
    return std::make_unique<VoxelRender>(mSettings);
  }
  // One frame for each octant box around the camera.
  static void ScheduleAllOctants(VoxelRender& render)
  {
    for (int octant = 0; octant < 8; ++octant)
      render.ScheduleMeshing();
  }
  size_t ConsoleLinesWith(const std::string& text) const
  {
    size_t count = 0;
    for (const std::string& line : mConsole.History())
      count += line.find(text) != std::string::npos;
    return count;
  }

  TerrainTestWorld mWorld;
  WorldMap mMap;
  Graphics mGraphics;
  TestConsole mConsole;
  SettingsFile mSettings;
};

TEST_F(VoxelRenderTest, QueueMergesNearestFirstAndNewEntriesFirstOnTies)
{
  VoxelOcttreeBranch* tags = reinterpret_cast<VoxelOcttreeBranch*>(alignof(VoxelOcttreeBranch));
  std::deque<BranchDistance> queue{{tags + 1, 1.0f}, {tags + 4, 4.0f}, {tags + 9, 9.0f}};
  std::vector<BranchDistance> found{{tags + 19, 9.0f}, {tags + 10, 0.0f}, {tags + 14, 4.0f}};
  VoxelRender::MergeIntoQueue(queue, found);
  std::vector<VoxelOcttreeBranch*> order;
  for (const BranchDistance& entry : queue)
    order.push_back(entry.mBranch);
  EXPECT_EQ(order, (std::vector<VoxelOcttreeBranch*>{tags + 10, tags + 1, tags + 14, tags + 4, tags + 19, tags + 9}));
}

// However many regions wait, a short pool queue above the setting stops the hand-out: with 0 (or
// a negative setting, read as 0) one job goes out while the pool holds none.
TEST_F(VoxelRenderTest, BranchesPerFrameLimitsTheHandOut)
{
  struct Case
  {
    int mSetting;
    size_t mJobs;
  };
  for (Case c : {Case{-3, 1}, Case{0, 1}, Case{2, 3}})
  {
    TerrainTestWorld world;
    world.AddChunks(Ipt3(-64, -64, -16), Ipt3(48, 48, 16), FlatGround);
    gVoxelOctree = world.mTree.get();
    gThreadPool = &world.mPool;
    std::unique_ptr<VoxelRender> render = MakeRender(c.mSetting);
    ScheduleAllOctants(*render);
    EXPECT_EQ(world.mPool.GetPendingCount(), c.mJobs) << c.mSetting;
    EXPECT_GT(render->Queue().size(), 10u) << c.mSetting;
    for (size_t i = 1; i < render->Queue().size(); ++i)
      EXPECT_LE(render->Queue()[i - 1].mDistanceSquared, render->Queue()[i].mDistanceSquared);
    world.mPool.Shutdown();
  }
}

// A region is queued once every neighbour its chunks need has arrived, and only once.
TEST_F(VoxelRenderTest, RegionWaitsForTheNeighboursItsChunksNeed)
{
  const uint32_t selfAndPlusX = (1u << 13) | (1u << 14);
  mWorld.AddChunk(Ipt3(0, 0, 0), FlatGround, selfAndPlusX);
  std::unique_ptr<VoxelRender> render = MakeRender(0);
  ScheduleAllOctants(*render);
  VoxelOcttreeBranch& region = mWorld.Region(Ipt3(16, 16, 16));
  EXPECT_FALSE(region.mQueued);

  mWorld.AddChunk(Ipt3(16, 0, 0), FlatGround, 0);
  ScheduleAllOctants(*render);
  EXPECT_TRUE(region.mQueued);
  size_t queued = render->Queue().size() + mWorld.mPool.GetPendingCount();
  region.mDirty = true;
  mWorld.mTree->MarkDirty(Ipt3(0, 0, 0), Ipt3(1, 1, 1), VoxelOcttreeBranch::kRegionLevel);
  ScheduleAllOctants(*render);
  EXPECT_EQ(render->Queue().size() + mWorld.mPool.GetPendingCount(), queued);
}

// Regions within 16 units of the map's edge are not meshed; their dirt is dropped.
TEST_F(VoxelRenderTest, RegionAtTheMapEdgeIsDroppedNotMeshed)
{
  mMap.mBoundsMin = Fpt3(0, 0, 0);
  mMap.mBoundsMax = Fpt3(40, 4000, 4000);
  mWorld.AddChunks(Ipt3(0, 0, 0), Ipt3(16, 16, 16), FlatGround);
  std::unique_ptr<VoxelRender> render = MakeRender(50);
  ScheduleAllOctants(*render);
  VoxelOcttreeBranch& region = mWorld.Region(Ipt3(16, 16, 16));
  EXPECT_EQ(mWorld.mPool.GetPendingCount(), 0u);
  EXPECT_TRUE(render->Queue().empty());
  EXPECT_FALSE(region.mQueued);
  EXPECT_FALSE(region.mDirty);
  EXPECT_EQ(render->FreeJobCount(), 1u);
}

// Video memory that no release can free: the range is cut 50 at a time down to its floor, written
// to the settings, and the player is told once.
TEST_F(VoxelRenderTest, VideoMemoryShortageCutsTheRangeToItsFloor)
{
  mGraphics.mVideoMemory = 64;
  mGraphics.mViewingRange = 120.0f;
  std::unique_ptr<VoxelRender> render = MakeRender(0, 1 << 30);
  render->CheckMemory();
  EXPECT_EQ(mGraphics.mViewingRange, 50.0f);
  EXPECT_EQ(mGraphics.mViewingRangeSquared, 2500.0f);
  EXPECT_EQ(mSettings.GetFloat("Viewing Range"), 50.0f);
  EXPECT_EQ(ConsoleLinesWith("Viewing range reduced to 50 due to lack of video ram"), 1u);
  render->CheckMemory();
  EXPECT_EQ(mGraphics.mViewingRange, 50.0f);
  EXPECT_EQ(ConsoleLinesWith("due to lack of video ram"), 1u);
}

// Terrain past 1.3 times the cut range holds the video memory: one cut of 50 frees it.
TEST_F(VoxelRenderTest, VideoMemoryShortageCutsOnceWhenTheCutFreesEnough)
{
  mGraphics.mVideoMemory = 64;
  mGraphics.mCamera.mPos = Fpt3();
  // A render chunk from 640 to 768 units along x: inside 1.3 x 500, outside 1.3 x 450.
  VoxelOcttreeBranch* chunk = mWorld.mTree->FindOrCreateBranch(Ipt3(340, 8, 8), VoxelOcttreeBranch::kRenderChunkLevel);
  ASSERT_EQ(chunk->mLevel, VoxelOcttreeBranch::kRenderChunkLevel);
  chunk->mMesh = std::make_unique<MergedChunkMesh>();
  // 32 bytes a grass vertex: about 122 MiB against 64 MiB of video memory.
  chunk->mMesh->mGrass.mVertexCount = 4000000;
  std::unique_ptr<VoxelRender> render = MakeRender(0);
  render->CheckMemory();
  EXPECT_EQ(mGraphics.mViewingRange, 450.0f);
  EXPECT_EQ(mSettings.GetFloat("Viewing Range"), 450.0f);
  EXPECT_EQ(chunk->mMesh->mGrass.mVertexCount, 0u);
  EXPECT_EQ(ConsoleLinesWith("Viewing range reduced to 450 due to lack of video ram"), 1u);
}

TEST(VoxelRenderTextureTest, NormalMapNamesGoBeforeTheExtensionAndNamesWithoutOneAreRefused)
{
  struct Case
  {
    const char* mName;
    bool mValid;
    const char* mNormal;
  };
  const Case cases[] = {
    {"Textures\\Terrain\\Stone.dds", true, "Textures\\Terrain\\Stone_Normal.dds"},
    {"rock.dds", true, "rock_Normal.dds"},
    // The last '.', 'd' or 's' counts, whatever follows it.
    {"grass.png", true, "gr_Normalass.png"},
    {"Stone", false, ""},
    {"Coal", false, ""},
    {"ds", false, ""},
    {"", false, ""},
  };
  for (const Case& c : cases)
  {
    std::string normal;
    EXPECT_EQ(VoxelRender::NormalMapName(c.mName, normal), c.mValid) << c.mName;
    if (c.mValid)
    {
      EXPECT_EQ(normal, c.mNormal) << c.mName;
    }
  }
}

TEST(VoxelRenderTextureTest, TextureQualityOutOfRangeIsClampedToTheSliceSizes)
{
  const std::pair<int, uint32_t> cases[] = {{-1, 1024}, {0, 1024}, {1, 512}, {2, 256}, {3, 128}, {7, 128}};
  for (const auto& [quality, size] : cases)
    EXPECT_EQ(VoxelRender::TerrainTextureSize(quality), size) << quality;
}

TEST_F(VoxelRenderTest, SystemMemoryShortageCutsOnceAndRaisesTheLimit)
{
  LogCapture log;
  mGraphics.mVideoMemory = 4096;
  std::unique_ptr<VoxelRender> render = MakeRender(0);
  render->SetSystemMemoryLimit(1);
  render->CheckMemory();
  EXPECT_EQ(mGraphics.mViewingRange, 450.0f);
  EXPECT_EQ(render->SystemMemoryLimit(), 1 + VoxelRender::kSystemMemoryStep);
  EXPECT_EQ(ConsoleLinesWith("Viewing range reduced to 450 due to lack of system memory"), 1u);
  EXPECT_TRUE(log.Contains("Viewing range reduced to 450 due to lack of system memory"));
  EXPECT_TRUE(log.Contains("Memory pool info dump: "));
  EXPECT_TRUE(log.Contains("Thread safe Memory pool info dump: "));
  EXPECT_FALSE(mSettings.GetFloatEx("Viewing Range", mGraphics.mFloraRange));
}

// Far from the camera a region gives up its arrays and body and waits, dirty, to be meshed again.
TEST_F(VoxelRenderTest, FarRegionsFreeTheirMeshesAndWait)
{
  mWorld.AddChunks(Ipt3(-16, -16, -16), Ipt3(32, 32, 32), FlatGround);
  VoxelOcttreeBranch& region = mWorld.Region(Ipt3(16, 16, 16));
  int bodies = mWorld.BodiesInWorld();
  mWorld.Mesh(region, mWorld.mWorker);
  ASSERT_EQ(mWorld.BodiesInWorld(), bodies + 1);
  mGraphics.mVideoMemory = 4096;
  mGraphics.mCamera.mPos = Fpt3(3000.0f, 0.0f, 0.0f);
  std::unique_ptr<VoxelRender> render = MakeRender(0);
  render->CheckMemory();
  EXPECT_EQ(mWorld.BodiesInWorld(), bodies);
  EXPECT_TRUE(region.mData->mMesh.mLayer0Vertices.empty());
  EXPECT_TRUE(region.mDirty);
  EXPECT_TRUE(mWorld.mTree->mPending);
}
} // namespace
