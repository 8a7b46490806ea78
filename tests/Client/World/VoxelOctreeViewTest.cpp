#include "Client/Render/ChunkMeshSource.h"
#include "Client/Render/Frustum.h"
#include "Client/Render/MergedChunkMesh.h"
#include "Client/Render/RenderDevice.h"
#include "Client/World/VoxelOctree.h"
#include "Support/GfxTestDevice.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace VoxelOctreeViewTests
{
namespace
{
constexpr float kPi = 3.14159265f;

// One triangle at a point, in the terrain layer and, when asked, in the water layer.
class OneTriangleChunk : public ChunkMeshSource
{
public:
  OneTriangleChunk(Fpt3 at, bool water) : mWater(water)
  {
    const float position[3] = {at.mX, at.mY, at.mZ};
    for (int layer = 0; layer < eChunkLayerCount; ++layer)
    {
      mVertices[layer].assign(3 * MergedChunkMesh::kLayerStrides[layer], 0);
      for (size_t vertex = 0; vertex < 3; ++vertex)
        std::memcpy(&mVertices[layer][vertex * MergedChunkMesh::kLayerStrides[layer]], position, sizeof(position));
    }
  }
  ChunkLayerData Layer(ChunkLayer layer) const override
  {
    if (layer == eChunkLayer1 || (layer == eChunkWater && !mWater))
      return {};
    return {mVertices[layer].data(), 3, mIndices.data(), 3};
  }

private:
  bool mWater;
  std::array<std::vector<uint8_t>, eChunkLayerCount> mVertices;
  std::array<uint32_t, 3> mIndices{0, 1, 2};
};

// Render chunks (64 cells, 128 units a side) with merged meshes, seen from the origin looking
// along +z with 90 degrees of view.
class VoxelOctreeViewTest : public testing::Test
{
protected:
  void SetUp() override
  {
    mDevice.Open();
    if (IsSkipped())
      return;
    gDevice = &mDevice.Device();
    mFrustum.Construct(1000.0f, Matrix::Perspective(kPi / 2.0f, 1.0f, 1.0f, 1000.0f), Matrix());
  }
  void TearDown() override
  {
    mTree.reset();
    mChunks.clear();
    gDevice = nullptr;
  }

  // The render chunk that holds the point, with the point's triangle.
  void AddRenderChunk(Fpt3 at, bool water)
  {
    mChunks.push_back(std::make_unique<OneTriangleChunk>(at, water));
    const Ipt3 cell(int32_t(std::floor(at.mX / 2)), int32_t(std::floor(at.mY / 2)), int32_t(std::floor(at.mZ / 2)));
    VoxelOcttreeBranch* branch = mTree->FindOrCreateBranch(cell, VoxelOcttreeBranch::kRenderChunkLevel);
    ASSERT_EQ(branch->mLevel, VoxelOcttreeBranch::kRenderChunkLevel);
    branch->mMesh = std::make_unique<MergedChunkMesh>();
    branch->mMesh->mChunks = {mChunks.back().get()};
    ASSERT_EQ(branch->mMesh->Build(), 0);
  }

  GfxTestDevice mDevice;
  Frustum mFrustum;
  std::vector<std::unique_ptr<OneTriangleChunk>> mChunks;
  std::unique_ptr<VoxelOctree> mTree = std::make_unique<VoxelOctree>(nullptr);
};
} // namespace

// The water layer is in view only where a render chunk the frustum holds within the limit has
// water triangles in view: what lies behind the camera, beyond the limit, outside the view in a
// chunk that reaches into it, or holds only ground does not count.
TEST_F(VoxelOctreeViewTest, TheWaterLayerIsInViewOnlyWhereAChunkInViewAndInRangeHoldsWaterInView)
{
  struct Chunk
  {
    Fpt3 mTriangle;
    bool mWater;
  };
  // In three render chunks: ahead, 212 units away; aside, 85 units away to the left; behind.
  const Fpt3 ahead(64, 64, 192);
  const Fpt3 aside(-40, 40, 64);
  const Fpt3 behind(64, 64, -192);
  // In the chunk aside, left of the view.
  const Fpt3 asideOutOfView(-120, 64, 10);
  struct Case
  {
    const char* mName;
    std::vector<Chunk> mChunks;
    float mLimit;
    bool mWaterInView;
  };
  const Case cases[] = {
    {"water ahead", {{ahead, true}}, 500.0f, true},
    {"water behind", {{behind, true}}, 500.0f, false},
    {"ground ahead", {{ahead, false}}, 500.0f, false},
    {"water ahead beyond the limit", {{ahead, true}}, 200.0f, false},
    {"water in a chunk in view, out of the view", {{asideOutOfView, true}}, 500.0f, false},
    {"ground ahead, water behind", {{ahead, false}, {behind, true}}, 500.0f, false},
    {"ground ahead, water aside", {{ahead, false}, {aside, true}}, 500.0f, true},
    {"water aside within the limit, ground ahead beyond it", {{ahead, false}, {aside, true}}, 200.0f, true},
  };
  for (const Case& c : cases)
  {
    mTree = std::make_unique<VoxelOctree>(nullptr);
    for (const Chunk& chunk : c.mChunks)
      AddRenderChunk(chunk.mTriangle, chunk.mWater);
    const float limitSquared = c.mLimit * c.mLimit;
    EXPECT_EQ(mTree->HasLayerInView(mFrustum, eChunkWater, Fpt3(), limitSquared), c.mWaterInView) << c.mName;
    EXPECT_FALSE(mTree->HasLayerInView(mFrustum, eChunkLayer1, Fpt3(), limitSquared)) << c.mName;
  }
}
} // namespace VoxelOctreeViewTests
