/*
 * Checks, without starting a device, which index each quad gets, where its corners lie and how a
 * wrong index is refused. A quad takes four vertices and six indices and is named by its first
 * index. The vertices live in a batch borrowed from the pool, so the pool has to outlive the
 * quads.
 */
#include "Client/Render/WorldQuadBatch.h"

#include "Client/Render/VertexBufferPool.h"
#include "Client/Render/VertexFormat.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
void ExpectVertex(const WorldQuadVertex& v, Fpt3 position, Fpt3 normal, float u, float vv)
{
  EXPECT_EQ(v.mPosition, position);
  EXPECT_EQ(v.mNormal, normal);
  EXPECT_EQ(v.mU, u);
  EXPECT_EQ(v.mV, vv);
}
} // namespace

TEST(WorldQuadBatchTest, AddedQuadsLieFlatFacingUpWithTheirTextureCornersAndNameTheirFirstIndex)
{
  VertexBufferPool pool;
  WorldQuadBatch quads(pool);
  EXPECT_EQ(pool.Batches(eVertexFormatWorldQuad).size(), 1u);
  EXPECT_EQ(quads.AddQuad(0, 0, 200, 200, 0, 0, 1, 1, -1000), 0u);
  // From (10, 20), 30 wide and 40 high reaches x = 40 and y = 60. The second quad starts at index
  // 6, but its first vertex is 4.
  EXPECT_EQ(quads.AddQuad(10, 20, 30, 40, 0, 1, 1, 0, 5), 6u);
  const Fpt3 up(0, 0, 1);
  ExpectVertex(quads.Vertex(4), Fpt3(10, 20, 5), up, 0, 1);
  ExpectVertex(quads.Vertex(5), Fpt3(40, 20, 5), up, 1, 1);
  ExpectVertex(quads.Vertex(6), Fpt3(10, 60, 5), up, 0, 0);
  ExpectVertex(quads.Vertex(7), Fpt3(40, 60, 5), up, 1, 0);
  const VertexBatch& batch = quads.Batch();
  EXPECT_EQ(batch.mVertexCount, 8u);
  EXPECT_EQ(batch.mVertices.size(), 8u * 32u);
  EXPECT_EQ(batch.mIndices, (std::vector<uint32_t>{0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5}));
  EXPECT_EQ(quads.QuadCount(), 2u);
}

TEST(WorldQuadBatchTest, SetQuadScalesTheCallersAxesAndCentresTheQuadFacingX)
{
  VertexBufferPool pool;
  WorldQuadBatch quads(pool);
  quads.AddQuad(0, 0, 1, 1, 0, 0, 1, 1, 0);
  uint32_t reserved = quads.ReserveQuad();
  ASSERT_EQ(reserved, 6u);
  Fpt3 a(1, 0, 0), b(0, 1, 0);
  // Both axes are passed by reference and come back scaled. They act as half extents, so x runs
  // from 5 - 3 = 2 to 5 + 3 = 8 and y from 3 to 7.
  ASSERT_TRUE(quads.SetQuad(reserved, Fpt3(5, 5, 5), a, b, 2, 3, 0, 0, 1, 1));
  // Axis A takes the second scale, axis B the first.
  EXPECT_EQ(a, Fpt3(3, 0, 0));
  EXPECT_EQ(b, Fpt3(0, 2, 0));
  const Fpt3 facing(1, 0, 0);
  ExpectVertex(quads.Vertex(4), Fpt3(2, 3, 5), facing, 0, 0);
  ExpectVertex(quads.Vertex(5), Fpt3(8, 3, 5), facing, 1, 0);
  ExpectVertex(quads.Vertex(6), Fpt3(2, 7, 5), facing, 0, 1);
  ExpectVertex(quads.Vertex(7), Fpt3(8, 7, 5), facing, 1, 1);
}

TEST(WorldQuadBatchTest, AnIndexNoAppendReturnedIsRefusedAndLogged)
{
  LogCapture log;
  VertexBufferPool pool;
  WorldQuadBatch quads(pool);
  quads.AddQuad(0, 0, 1, 1, 0, 0, 1, 1, 0);
  const std::vector<uint8_t> before = quads.Batch().mVertices;
  // 3 lies inside the first quad, 6 is where a next quad would start and 600 is far past the end.
  // Both calls refuse each one, which makes 3 * 2 = 6 log lines.
  for (uint32_t index : {3u, 6u, 600u})
  {
    Fpt3 a(1, 0, 0), b(0, 1, 0);
    EXPECT_FALSE(quads.SetQuad(index, Fpt3(), a, b, 1, 1, 0, 0, 1, 1)) << index;
    quads.DrawQuad(index);
  }
  EXPECT_EQ(quads.Batch().mVertices, before);
  EXPECT_EQ(log.Count("World quad batch: no quad starts at index"), 6u);
}

TEST(WorldQuadBatchTest, TheBatchGoesBackToThePoolWithTheQuads)
{
  VertexBufferPool pool;
  {
    // The inner scope destroys the quads while the pool still lives, so the check below sees what
    // they gave back.
    WorldQuadBatch quads(pool);
    quads.AddQuad(0, 0, 1, 1, 0, 0, 1, 1, 0);
  }
  EXPECT_TRUE(pool.Batches(eVertexFormatWorldQuad).empty());
}
