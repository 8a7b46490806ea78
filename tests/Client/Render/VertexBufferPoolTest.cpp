#include "Client/Render/BoxelRenderer.h"
#include "Client/Render/CompiledShader.h"
#include "Client/Render/MergedChunkMesh.h"
#include "Client/Render/VertexBufferPool.h"
#include "RenderEnvironment.h"

#include <gtest/gtest.h>

namespace
{
class PoolTest : public testing::Test
{
protected:
  void SetUp() override
  {
    if (!std::getenv("DISPLAY"))
      GTEST_SKIP() << "needs a display";
    mEnvironment.PrepareFolder();
    ASSERT_EQ(mEnvironment.Start(), 0) << mEnvironment.Log().Text();
  }
  void TearDown() override { mEnvironment.Stop(); }

  static void Fill(VertexBatch& batch, uint32_t vertices, uint32_t indices)
  {
    batch.mVertices.assign(size_t(vertices) * kVertexFormatStrides[batch.mFormat], 0);
    batch.mIndices.assign(indices, 0);
    batch.mVertexCount = vertices;
    batch.mIndexCount = indices;
  }

  RenderEnvironment mEnvironment;
};

// A chunk whose layers hold `count` vertices each, numbered from 0, and water only when asked.
class TestChunk : public ChunkMeshSource
{
public:
  TestChunk(uint32_t count, bool water) : mCount(count), mWater(water)
  {
    mBytes.assign(size_t(count) * 28, 1);
    for (uint32_t i = 0; i < count; ++i)
      mIndices.push_back(i);
  }
  ChunkLayerData Layer(ChunkLayer layer) const override
  {
    if (layer == eChunkWater && !mWater)
      return {};
    return {mBytes.data(), mCount, mIndices.data(), mCount};
  }

private:
  uint32_t mCount;
  bool mWater;
  std::vector<uint8_t> mBytes;
  std::vector<uint32_t> mIndices;
};
} // namespace

TEST_F(PoolTest, FormatsWithoutVerticesGetNoBuffers)
{
  VertexBatch* empty = gVertexBufferPool->CreateBatch(eVertexFormatWorldQuad);
  ASSERT_EQ(gVertexBufferPool->Upload(), 0);
  for (int32_t format = 0; format < eVertexFormatCount; ++format)
  {
    EXPECT_EQ(gVertexBufferPool->VertexCapacity(format), 0u);
    EXPECT_EQ(gVertexBufferPool->IndexCapacity(format), 0u);
  }
  EXPECT_EQ(gVertexBufferPool->CreateBatch(eVertexFormatCount), nullptr);
  gVertexBufferPool->FreeBatch(empty);
}

TEST_F(PoolTest, BuffersGrowByHalfAgainAndNeverShrink)
{
  VertexBatch* batch = gVertexBufferPool->CreateBatch(eVertexFormatGui);
  Fill(*batch, 3, 3);
  ASSERT_EQ(gVertexBufferPool->Upload(), 0);
  EXPECT_EQ(gVertexBufferPool->VertexCapacity(eVertexFormatGui), 4u);
  EXPECT_EQ(gVertexBufferPool->IndexCapacity(eVertexFormatGui), 4u);
  Fill(*batch, 10, 1);
  ASSERT_EQ(gVertexBufferPool->Upload(), 0);
  EXPECT_EQ(gVertexBufferPool->VertexCapacity(eVertexFormatGui), 15u);
  EXPECT_EQ(gVertexBufferPool->IndexCapacity(eVertexFormatGui), 4u);
  Fill(*batch, 1, 1);
  ASSERT_EQ(gVertexBufferPool->Upload(), 0);
  EXPECT_EQ(gVertexBufferPool->VertexCapacity(eVertexFormatGui), 15u);
  gVertexBufferPool->FreeBatch(batch);
}

TEST_F(PoolTest, FreeingABatchMovesTheLastIntoItsPlaceAndTheNextUploadRenumbers)
{
  VertexBatch* a = gVertexBufferPool->CreateBatch(eVertexFormatGui);
  VertexBatch* b = gVertexBufferPool->CreateBatch(eVertexFormatGui);
  VertexBatch* c = gVertexBufferPool->CreateBatch(eVertexFormatGui);
  Fill(*a, 4, 6);
  Fill(*b, 8, 12);
  Fill(*c, 2, 3);
  ASSERT_EQ(gVertexBufferPool->Upload(), 0);
  EXPECT_EQ(c->mBaseVertex, 12u);
  EXPECT_EQ(c->mBaseIndex, 18u);
  gVertexBufferPool->FreeBatch(a);
  const auto& batches = gVertexBufferPool->Batches(eVertexFormatGui);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0].get(), c);
  ASSERT_EQ(gVertexBufferPool->Upload(), 0);
  EXPECT_EQ(c->mBaseVertex, 0u);
  EXPECT_EQ(b->mBaseVertex, 2u);
  EXPECT_EQ(b->mBaseIndex, 3u);
  gVertexBufferPool->FreeBatch(b);
  gVertexBufferPool->FreeBatch(c);
  EXPECT_EQ(mEnvironment.GfxErrors(), 0u);
}

TEST(MergedChunkMeshTest, LaterChunksIndicesCountOnFromTheVerticesBeforeThem)
{
  TestChunk first(3, false);
  TestChunk second(2, false);
  std::vector<const ChunkMeshSource*> chunks = {&first, nullptr, &second};
  std::vector<uint8_t> vertices;
  std::vector<uint32_t> indices;
  MergedChunkMesh::MergeLayer(chunks, eChunkLayer1, vertices, indices);
  EXPECT_EQ(vertices.size(), 5u * 28);
  EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
}

TEST_F(PoolTest, AMergedMeshWithoutWaterDrawsNoWaterAndAGoneChunkSplitsTheRun)
{
  TestChunk a(3, false);
  TestChunk b(6, false);
  TestChunk c(3, false);
  MergedChunkMesh mesh;
  mesh.mChunks = {&a, &b, &c};
  EXPECT_TRUE(mesh.mGrassCurrent);
  ASSERT_EQ(mesh.Build(), 0);
  EXPECT_FALSE(mesh.mGrassCurrent);
  EXPECT_FALSE(mesh.LayerBuffers(eChunkWater).mVertexBuffer);
  EXPECT_EQ(mesh.LayerBuffers(eChunkLayer0).mIndexCount, 12u);

  GfxTexture* target = gDevice->BackBuffer();
  gDevice->SetRenderTargets({&target, 1}, nullptr);
  Graphics& g = mEnvironment.Renderer();
  ASSERT_EQ(g.InitShaders(), 0);
  gDevice->SetVertexShader(g.GetBoxelRenderer()->mVertexShader->mShader.get());
  uint64_t draws = gDevice->DrawCount();
  mesh.DrawWater();
  EXPECT_EQ(gDevice->DrawCount(), draws);
  mesh.DrawLayer0();
  EXPECT_EQ(gDevice->DrawCount(), draws + 1);
  mesh.mChunks[1] = nullptr;
  mesh.DrawLayer0();
  EXPECT_EQ(gDevice->DrawCount(), draws + 3) << "one draw on each side of the chunk that is gone";
  mesh.ReleaseBuffers();
  EXPECT_FALSE(mesh.LayerBuffers(eChunkLayer0).mVertexBuffer);
}
