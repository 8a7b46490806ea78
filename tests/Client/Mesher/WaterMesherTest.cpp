#include "Client/Mesher/BufferPool.h"
#include "Client/Mesher/WaterMesher.h"
#include "Support/TerrainBlocks.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace WaterMesherTests
{

namespace
{
// Block index (x, y, z) -> voxel, everything else air.
struct Voxel
{
  int mX, mY, mZ;
  int mValue;
};

struct WaterCase
{
  const char* mName;
  std::vector<Voxel> mVoxels;
  size_t mVertices;
  size_t mTriangles;
  // Heights (cells above the region origin) that some vertex must have.
  std::vector<float> mHeights;
};

// A region origin of zero keeps heights readable: world z = 2 (z - 8 + h).
const WaterCase kCases[] = {
  {"dry", {{20, 20, 20, 0}, {20, 20, 19, 9}}, 0, 0, {}},
  // Four squares around the column, one wet corner each: a shared corner and two new edge vertices each.
  {"full voxel sits 0.6 up", {{20, 20, 20, 4}}, 9, 4, {12.6f, 11.6f}},
  {"level 1 sits just below its base", {{20, 20, 20, 1}}, 9, 4, {11.85f}},
  // The shared square is a diagonal pair and makes nothing.
  {"diagonal pair", {{20, 20, 20, 4}, {21, 21, 20, 4}}, 14, 6, {12.6f}},
  // The lower voxel of a stack is covered: only the upper layer is surfaced.
  {"stacked column", {{20, 20, 20, 4}, {20, 20, 21, 4}}, 9, 4, {13.6f, 12.6f}},
  // Two by two: a case-15 square in the middle, sides of two wet corners, corners of one.
  {"two by two pool", {{20, 20, 20, 4}, {21, 20, 20, 4}, {20, 21, 20, 4}, {21, 21, 20, 4}}, 20, 14, {12.6f}},
  // The right column's water lies two layers down and still joins, sloping the square.
  {"corner two layers down", {{20, 20, 20, 4}, {21, 20, 18, 4}}, 18, 10, {12.6f, 11.6f, 10.6f, 9.6f}},
};

class WaterMesherTest : public testing::TestWithParam<WaterCase>
{
protected:
  void Mesh(const std::vector<Voxel>& voxels)
  {
    TerrainBlockBytes block = MakeTerrainBlock([](int, int, int) { return 0; });
    for (const Voxel& v : voxels)
      block[size_t(v.mX + 48 * v.mY + 2304 * v.mZ)] = uint8_t(v.mValue);
    ASSERT_TRUE(BuildWaterMesh(block.data(), mVertices, mIndices, mCache, Fpt3()));
  }

  BufferPool mPool;
  PoolBuffer<MeshVertex> mVertices{mPool};
  PoolBuffer<uint32_t> mIndices{mPool};
  PoolBuffer<int32_t> mCache{mPool};
};

TEST_P(WaterMesherTest, SurfaceHasItsShape)
{
  const WaterCase& c = GetParam();
  Mesh(c.mVoxels);
  EXPECT_EQ(mVertices.Size(), c.mVertices);
  ASSERT_EQ(mIndices.Size(), 3 * c.mTriangles);
  std::set<float> heights;
  for (size_t i = 0; i < mVertices.Size(); ++i)
  {
    EXPECT_EQ(mVertices[i].mNormal, Fpt3(0.0f, 0.0f, 1.0f));
    heights.insert(mVertices[i].mPosition.mZ / 2.0f);
  }
  for (float height : c.mHeights)
    EXPECT_TRUE(std::any_of(heights.begin(), heights.end(), [&](float h) { return std::abs(h - height) < 1e-4f; }))
      << height;
  for (size_t t = 0; t < c.mTriangles; ++t)
  {
    const Fpt3& a = mVertices[mIndices[3 * t]].mPosition;
    const Fpt3& b = mVertices[mIndices[3 * t + 1]].mPosition;
    const Fpt3& d = mVertices[mIndices[3 * t + 2]].mPosition;
    EXPECT_GT((b - a).CrossProduct(d - a).mZ, 0.0f) << "triangle " << t << " is not counter-clockwise from above";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WaterMesherTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<WaterCase>& info) {
                           std::string name = info.param.mName;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

// New vertices are numbered after those already in the array, and each call starts a fresh cache.
TEST_F(WaterMesherTest, AppendsAfterExistingVertices)
{
  Mesh({{20, 20, 20, 4}});
  Mesh({{20, 20, 20, 4}});
  EXPECT_EQ(mVertices.Size(), 18u);
  ASSERT_EQ(mIndices.Size(), 24u);
  for (size_t i = 12; i < 24; ++i)
    EXPECT_GE(mIndices[i], 9u);
}
} // namespace

} // namespace WaterMesherTests
