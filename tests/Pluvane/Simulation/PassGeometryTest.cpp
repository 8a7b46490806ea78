/*
 * Checks the quads and lines that the simulation's passes draw, without a device. Each test builds
 * the geometry for a small map into a vertex batch, follows the recorded start indices to the
 * vertices, and converts clip-space positions back to texels to see which ones are covered. The
 * preview quad is the exception: its positions are window pixels and are compared as they are.
 */
#include "Client/Render/VertexBatch.h"
#include "Pluvane/Graphics/BatchGeometry.h"
#include "Pluvane/Simulation/PassGeometry.h"

#include <cmath>

#include <gtest/gtest.h>

using Pluvane::BatchVertex;
using Pluvane::PassGeometry;
using Pluvane::ReadVertex;

namespace
{
// Clip-space x or y of a vertex as a texel position along that axis (y counts down from the top).
float TexelX(float x, int width)
{
  // Clip -1 to 1 becomes 0 to width: -0.5 on a width of 4 is texel position 1.
  return (x + 1.0f) * 0.5f * float(width);
}
float TexelY(float y, int height)
{
  // Clip y points up while rows count down, hence the flip: 0.5 on a height of 4 is position 1,
  // and -1 is the bottom edge, 4.
  return (1.0f - y) * 0.5f * float(height);
}

// The texels whose centres lie inside [from, to) along one axis.
std::vector<int> CoveredTexels(float from, float to, int size)
{
  // The two ends may come in either order. From 1 to 3 on a size of 4, the centres 1.5 and 2.5 lie
  // inside, giving texels 1 and 2.
  std::vector<int> texels;
  for (int i = 0; i < size; ++i)
    if (float(i) + 0.5f >= std::min(from, to) && float(i) + 0.5f < std::max(from, to))
      texels.push_back(i);
  return texels;
}

// Keeps the batch together with its geometry, because the geometry's members are start positions
// in this batch's index list.
struct Built
{
  VertexBatch mBatch;
  PassGeometry mGeometry;
  Built(int width, int height) { mGeometry.Build(mBatch, width, height); }
  // The quad's corner vertex and its far corner vertex.
  std::pair<BatchVertex, BatchVertex> Quad(uint32_t start) const
  {
    // A quad's indices run 0, 1, 2, 3, 2, 1, so the fourth one names the corner opposite the
    // first. This holds for quad starts only; a line has just two indices.
    return {ReadVertex(mBatch, mBatch.mIndices[start]), ReadVertex(mBatch, mBatch.mIndices[start + 3])};
  }
};
} // namespace

TEST(PassGeometryTest, TheInteriorQuadOfAFourTexelMapCoversTexelsOneAndTwoWithTexelCoordinates)
{
  Built built(4, 4);
  auto [corner, far] = built.Quad(built.mGeometry.mInterior);
  EXPECT_EQ(CoveredTexels(TexelX(corner.mX, 4), TexelX(far.mX, 4), 4), (std::vector<int>{1, 2}));
  EXPECT_EQ(CoveredTexels(TexelY(corner.mY, 4), TexelY(far.mY, 4), 4), (std::vector<int>{1, 2}));
  EXPECT_FLOAT_EQ(corner.mU, 1.0f);
  EXPECT_FLOAT_EQ(corner.mV, 1.0f);
  EXPECT_FLOAT_EQ(far.mU, 3.0f);
  EXPECT_FLOAT_EQ(far.mV, 3.0f);
  // Texture coordinates run one texel per texel, so a texel centre reads i + 0.5.
  EXPECT_FLOAT_EQ((far.mU - corner.mU) / (TexelX(far.mX, 4) - TexelX(corner.mX, 4)), 1.0f);
}

TEST(PassGeometryTest, PiecesFollowOneAnotherAsQuadsOfSixIndicesAndLinesOfTwo)
{
  Built built(8, 6);
  const PassGeometry& g = built.mGeometry;
  // Two quads of 6 indices take 0 to 11, four lines of 2 take 12 to 19, and the preview quad ends
  // at 26. The vertices add up to 4 + 4 + 4 x 2 + 4 = 20.
  EXPECT_EQ(g.mInterior, 0u);
  EXPECT_EQ(g.mFull, 6u);
  EXPECT_EQ(g.mTop, 12u);
  EXPECT_EQ(g.mBottom, 14u);
  EXPECT_EQ(g.mRight, 16u);
  EXPECT_EQ(g.mLeft, 18u);
  EXPECT_EQ(g.mPreview, 20u);
  EXPECT_EQ(built.mBatch.mIndexCount, 26u);
  EXPECT_EQ(built.mBatch.mVertexCount, 20u);
  EXPECT_EQ(built.mBatch.mVertices.size(), 20u * 20u);
  // Quads: 0, 1, 2, 3, 2, 1 from their first vertex.
  const std::vector<uint32_t> full(built.mBatch.mIndices.begin() + 6, built.mBatch.mIndices.begin() + 12);
  // Indices count from the start of the batch, not of the piece: the interior quad has vertices 0
  // to 3, so this one begins at 4.
  EXPECT_EQ(full, (std::vector<uint32_t>{4, 5, 6, 7, 6, 5}));
  auto [corner, far] = built.Quad(g.mFull);
  EXPECT_FLOAT_EQ(corner.mX, -1.0f);
  EXPECT_FLOAT_EQ(corner.mY, 1.0f);
  EXPECT_FLOAT_EQ(far.mX, 1.0f);
  EXPECT_FLOAT_EQ(far.mY, -1.0f);
  auto [origin, size] = built.Quad(g.mPreview);
  EXPECT_FLOAT_EQ(origin.mX, 0.0f);
  EXPECT_FLOAT_EQ(size.mX, 8.0f);
  EXPECT_FLOAT_EQ(size.mY, 6.0f);
  for (uint32_t i = 0; i < built.mBatch.mVertexCount; ++i)
    EXPECT_FLOAT_EQ(ReadVertex(built.mBatch, i).mZ, 0.1f);
}

TEST(PassGeometryTest, BorderLinesRunThroughTheCentresOfTheOuterRowsAndColumnsPastBothEnds)
{
  const int width = 8;
  const int height = 6;
  Built built(width, height);
  const PassGeometry& g = built.mGeometry;
  auto line = [&](uint32_t start) {
    return std::pair{ReadVertex(built.mBatch, built.mBatch.mIndices[start]),
                     ReadVertex(built.mBatch, built.mBatch.mIndices[start + 1])};
  };
  // Also used for columns, where mRow is the expected x position.
  struct Row
  {
    uint32_t mStart;
    float mRow;
  };
  // With a height of 6 the bottom line must lie at 5.5, the centre of row 5.
  for (Row row : {Row{g.mTop, 0.5f}, Row{g.mBottom, float(height) - 0.5f}})
  {
    auto [a, b] = line(row.mStart);
    EXPECT_FLOAT_EQ(TexelY(a.mY, height), row.mRow);
    EXPECT_FLOAT_EQ(TexelY(b.mY, height), row.mRow);
    // The first vertex must lie left of the first texel's centre and the second right of the last
    // one's (7.5 here), so that the line spans the corner texels too.
    EXPECT_LT(TexelX(a.mX, width), 0.5f);
    EXPECT_GT(TexelX(b.mX, width), float(width) - 0.5f);
  }
  // The same check turned on its side: the first vertex lies above the top row's centre, the
  // second below the bottom row's.
  for (Row column : {Row{g.mRight, float(width) - 0.5f}, Row{g.mLeft, 0.5f}})
  {
    auto [a, b] = line(column.mStart);
    EXPECT_FLOAT_EQ(TexelX(a.mX, width), column.mRow);
    EXPECT_FLOAT_EQ(TexelX(b.mX, width), column.mRow);
    EXPECT_LT(TexelY(a.mY, height), 0.5f);
    EXPECT_GT(TexelY(b.mY, height), float(height) - 0.5f);
  }
}
