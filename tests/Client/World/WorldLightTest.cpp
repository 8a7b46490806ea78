// The lights of the terrain's render chunks and of the placed-cube meshes: which cells a light
// added later reaches, and which lights a cell made later picks up.

#include "Client/Lights/Light.h"
#include "Client/Lights/LightManager.h"
#include "Client/World/CubeOctTree.h"
#include "Client/World/CubeTreeFixture.h"
#include "Client/World/VoxelChunkData.h"
#include "Client/World/VoxelOctree.h"
#include "Client/World/WorldMap.h"
#include "Support/ChunkFill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>

namespace
{
class WorldLightTest : public testing::Test
{
protected:
  WorldLightTest() { gLightManager = &mLights; }
  ~WorldLightTest() override { gLightManager = nullptr; }

  Light& MakeLight(Fpt3 position, float distance)
  {
    Light& light = mLightStore.emplace_back();
    light.mPosition = position;
    light.SetDistance(distance, 0.01f);
    return light;
  }
  // A chunk whose first cell is the origin (cells), stored in the tree.
  void AddChunk(VoxelOctree& tree, Ipt3 origin)
  {
    VoxelChunkData* record = VoxelChunkData::Create();
    record->mVoxels.mOrigin = origin;
    FillChunkCells(record->mVoxels, [](Ipt3) { return 1u; });
    record->mPosition = origin + Ipt3(8, 8, 8);
    if (tree.SetChunkData(record))
      VoxelChunkData::Destroy(record);
  }
  static const VoxelOcttreeBranch& RenderChunk(VoxelOctree& tree, Ipt3 cell)
  {
    const VoxelOcttreeBranch* branch = tree.FindBranchAtLevel(cell, VoxelOcttreeBranch::kRenderChunkLevel);
    EXPECT_NE(branch, nullptr);
    return *branch;
  }
  static bool Holds(const LightList& list, const Light& light)
  {
    return std::find(list.begin(), list.end(), &light) != list.end();
  }

  LightManager mLights;
  std::deque<Light> mLightStore;
};

TEST_F(WorldLightTest, ALightReachesTheRenderChunksInItsBox)
{
  WorldMap map;
  VoxelOctree tree(&map);
  mLights.AddListener(LightManager::Listener::Bind<&VoxelOctree::AddLight>(&tree));
  // Render chunks of 64 cells (128 units): [0, 128) and [128, 256) along x.
  AddChunk(tree, Ipt3(0, 0, 0));
  AddChunk(tree, Ipt3(64, 0, 0));
  struct Case
  {
    Fpt3 mPosition;
    float mDistance;
    bool mFirst;
    bool mSecond;
  };
  const Case cases[] = {
    {{60, 60, 60}, 10, true, false},
    {{120, 60, 60}, 10, true, true},   // its box crosses x = 128
    {{200, 60, 60}, 10, false, true},
    {{60, 60, 300}, 10, false, false}, // above both
    {{-500, 60, 60}, 1e30f, true, true},
  };
  for (const Case& c : cases)
  {
    Light& light = MakeLight(c.mPosition, c.mDistance);
    light.Enable();
    EXPECT_EQ(Holds(RenderChunk(tree, Ipt3(8, 8, 8)).mLights, light), c.mFirst) << c.mPosition.mX;
    EXPECT_EQ(Holds(RenderChunk(tree, Ipt3(72, 8, 8)).mLights, light), c.mSecond) << c.mPosition.mX;
    light.Disable();
  }
}

TEST_F(WorldLightTest, ARenderChunkMadeAfterALightPicksItUp)
{
  WorldMap map;
  VoxelOctree tree(&map);
  Light& light = MakeLight(Fpt3(300, 300, 300), 50.0f);
  light.Enable();
  // Centre 320 units: 64 + 50 reaches it from 300.
  AddChunk(tree, Ipt3(144, 144, 144));
  AddChunk(tree, Ipt3(1024, 144, 144));
  EXPECT_TRUE(Holds(RenderChunk(tree, Ipt3(150, 150, 150)).mLights, light));
  EXPECT_FALSE(Holds(RenderChunk(tree, Ipt3(1030, 150, 150)).mLights, light));
}

TEST_F(WorldLightTest, PlacedCubeMeshesTakeTheLightsThatReachThem)
{
  CubeOctTree tree;
  mLights.AddListener(LightManager::Listener::Bind<&CubeOctTree::OnLightAdded>(&tree));
  Light& early = MakeLight(Fpt3(70, 1, 1), 10.0f);
  early.Enable();
  // Meshes of 128 units from 0 and from 128 along x.
  tree.AddCube(Fpt3(1, 1, 1), 2.0f, 1);
  tree.AddCube(Fpt3(129, 1, 1), 2.0f, 1);
  std::vector<CubeMesh*> meshes;
  ForEachMeshNode(tree, [&](CubeOctTreeNode& node, Fpt3 centre) {
    node.mMesh.reset(new CubeMesh(&node, centre, CubeOctTree::kMeshHalfExtent));
    meshes.push_back(node.mMesh.get());
  });
  ASSERT_EQ(meshes.size(), 2u);
  std::sort(meshes.begin(), meshes.end(), [](CubeMesh* a, CubeMesh* b) { return a->mCentre.mX < b->mCentre.mX; });
  // A new mesh: centres at most distance + 64 apart on every axis (64 and 192 from 70).
  EXPECT_TRUE(Holds(meshes[0]->mLights, early));
  EXPECT_FALSE(Holds(meshes[1]->mLights, early));

  Light& late = MakeLight(Fpt3(200, 1, 1), 5.0f);
  late.Enable();
  EXPECT_FALSE(Holds(meshes[0]->mLights, late));
  EXPECT_TRUE(Holds(meshes[1]->mLights, late));

  // A mesh that goes lets its lights go at once.
  tree.RemoveCube(Fpt3(129, 1, 1), 2.0f);
  EXPECT_EQ(late.HoldingLists().size(), 0u);
  EXPECT_EQ(early.HoldingLists().size(), 1u);
}
} // namespace
