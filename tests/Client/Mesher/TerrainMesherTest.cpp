/*
 * Checks the terrain mesher from voxels to finished layers. Most tests mesh a whole block through
 * MeshedBlock and inspect its output: layer 0 holds shared vertices with one material each, layer
 * 1 separate vertices that blend three. The last two run the surface stages by hand, building the
 * edge table first, then generating points, then choosing materials or relaxing and clamping,
 * because they look at points that the finished layers no longer show.
 */
#include "Client/Mesher/CubeEdgeTable.h"
#include "Client/Mesher/SurfaceMesher.h"
#include "MesherFixture.h"

#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

namespace
{
Fpt3 HalfNormal(const uint16_t* half) { return Fpt3(HalfToFloat(half[0]), HalfToFloat(half[1]), HalfToFloat(half[2])); }

// The voxel sample at block index (x, y, z) in world units.
Fpt3 SampleAt(int x, int y, int z)
{
  // Samples are 2 units apart and index 24 lies at world 0, so index 20 is at (20 - 24) * 2 = -8.
  return (Fpt3(float(x), float(y), float(z)) + Fpt3(MeshedBlock::kOrigin, MeshedBlock::kOrigin, MeshedBlock::kOrigin)) *
         2.0f;
}

TEST(TerrainMesherTest, UniformBlocksMakeNoSurface)
{
  // With one value throughout there is no border between solid and air, whatever the value.
  for (int value : {0, 3, 5, 200})
  {
    MeshedBlock meshed(MakeTerrainBlock([=](int, int, int) { return value; }));
    ASSERT_TRUE(meshed.mMeshed) << value;
    EXPECT_EQ(meshed.mMesh->mPoints.Size(), 0u) << value;
    EXPECT_EQ(meshed.Layers().mLayer0Vertices.Size(), 0u) << value;
    EXPECT_EQ(meshed.Layer0Triangles() + meshed.Layer1Triangles(), 0u) << value;
  }
}

// One solid voxel, seen by the surface as the unit cube above its sample: twelve layer-0 triangles of its material, closed (every edge used once in each
// direction) and facing away from it.
TEST(TerrainMesherTest, SingleVoxelIsWrappedInTwelveOutwardTriangles)
{
  MeshedBlock meshed(MakeTerrainBlock([](int x, int y, int z) { return x == 20 && y == 21 && z == 22 ? 77 : 0; }));
  ASSERT_TRUE(meshed.mMeshed);
  const TerrainLayerBuffers& layers = meshed.Layers();
  ASSERT_EQ(meshed.Layer0Triangles(), 12u);
  EXPECT_EQ(meshed.Layer1Triangles(), 0u);
  EXPECT_EQ(layers.mLayer0Vertices.Size(), 8u);
  // The cube starts at its sample, (-8, -6, -4), and is 2 units wide, so its centre is one unit
  // further along each axis.
  Fpt3 centre = SampleAt(20, 21, 22) + Fpt3(1.0f, 1.0f, 1.0f);
  std::map<std::pair<uint32_t, uint32_t>, int> edges;
  for (size_t t = 0; t < 12; ++t)
  {
    const uint32_t* corner = &layers.mLayer0Indices[3 * t];
    const TerrainVertex& a = layers.mLayer0Vertices[corner[0]];
    const TerrainVertex& b = layers.mLayer0Vertices[corner[1]];
    const TerrainVertex& c = layers.mLayer0Vertices[corner[2]];
    Fpt3 faceNormal = (b.mPosition - a.mPosition).CrossProduct(c.mPosition - a.mPosition);
    Fpt3 middle = (a.mPosition + b.mPosition + c.mPosition) * (1.0f / 3.0f);
    // The winding gives the face normal, which must point the same way as the line from the centre
    // to the triangle.
    EXPECT_GT(faceNormal.Dot(middle - centre), 0.0f) << "triangle " << t;
    for (const TerrainVertex* v : {&a, &b, &c})
    {
      EXPECT_EQ(v->mMaterial, 77);
      EXPECT_GT(HalfNormal(v->mNormal).Dot(v->mPosition - centre), 0.0f) << "triangle " << t;
    }
    // Edges are stored with their direction. Two neighbours wound alike run along their common
    // edge in opposite directions, so a hole or a flipped triangle leaves an edge without its
    // reverse.
    for (int i = 0; i < 3; ++i)
      ++edges[{corner[i], corner[(i + 1) % 3]}];
  }
  for (const auto& [edge, count] : edges)
  {
    EXPECT_EQ(count, 1);
    EXPECT_EQ(edges.count({edge.second, edge.first}), 1u);
  }
}

TEST(TerrainMesherTest, FlatGroundIsOneSheetAtItsHeight)
{
  MeshedBlock meshed(FlatGroundBlock(20, 9));
  ASSERT_TRUE(meshed.mMeshed);
  const TerrainLayerBuffers& layers = meshed.Layers();
  // 32 x 32 cells of two triangles are 2048, and their shared corners are 33 x 33 = 1089 vertices.
  EXPECT_EQ(meshed.Layer0Triangles(), 2048u);
  EXPECT_EQ(meshed.Layer1Triangles(), 0u);
  ASSERT_EQ(layers.mLayer0Vertices.Size(), 1089u);
  float height = SampleAt(0, 0, 20).mZ;
  for (size_t i = 0; i < layers.mLayer0Vertices.Size(); ++i)
  {
    const TerrainVertex& vertex = layers.mLayer0Vertices[i];
    EXPECT_FLOAT_EQ(vertex.mPosition.mZ, height) << i;
    EXPECT_EQ(vertex.mMaterial, 9);
    Fpt3 normal = HalfNormal(vertex.mNormal);
    EXPECT_NEAR(normal.mZ, 1.0f, 1e-3f) << i;
  }
  // The sheet spans the region's 32 cells, from one border to the other.
  float low = SampleAt(8, 0, 0).mX, high = SampleAt(40, 0, 0).mX;
  // The borders are at -32 and 32; the slack of one unit is half a cell.
  for (size_t i = 0; i < layers.mLayer0Vertices.Size(); ++i)
  {
    EXPECT_GE(layers.mLayer0Vertices[i].mPosition.mX, low - 1.0f);
    EXPECT_LE(layers.mLayer0Vertices[i].mPosition.mX, high + 1.0f);
  }
}

// Ground of material 5 for x below 24 and 11 from there: the seam's triangles are blended.
TEST(TerrainMesherTest, MaterialSeamIsBlendedWithOneHotWeights)
{
  MeshedBlock meshed(MakeTerrainBlock([](int x, int, int z) { return z < 20 ? (x < 24 ? 5 : 11) : 0; }));
  ASSERT_TRUE(meshed.mMeshed);
  const TerrainLayerBuffers& layers = meshed.Layers();
  ASSERT_GT(meshed.Layer1Triangles(), 0u);
  // Blended triangles share no vertices, since each corner needs weights of its own.
  EXPECT_EQ(layers.mLayer1Vertices.Size(), layers.mLayer1Indices.Size());
  // The seam only moves triangles from one layer to the other; the total is that of flat ground.
  EXPECT_EQ(meshed.Layer0Triangles() + meshed.Layer1Triangles(), 2048u);
  std::set<std::tuple<float, float, float>> layer0Positions;
  for (size_t i = 0; i < layers.mLayer0Vertices.Size(); ++i)
  {
    Fpt3 p = layers.mLayer0Vertices[i].mPosition;
    layer0Positions.insert({p.mX, p.mY, p.mZ});
  }
  for (size_t t = 0; t < meshed.Layer1Triangles(); ++t)
  {
    std::set<int> materials;
    for (int corner = 0; corner < 3; ++corner)
    {
      ASSERT_EQ(layers.mLayer1Indices[3 * t + corner], 3 * t + corner);
      const TerrainBlendVertex& vertex = layers.mLayer1Vertices[3 * t + corner];
      const TerrainBlendVertex& first = layers.mLayer1Vertices[3 * t];
      for (int i = 0; i < 3; ++i)
      {
        // Corner 1, for example, has the weights 0, 255, 0, so each corner shows its own material
        // fully and the blend comes from interpolating between them.
        EXPECT_EQ(vertex.mWeights[i], i == corner ? 255 : 0);
        // The three corners must list the same materials in the same order, or the interpolated
        // weights would refer to different ones.
        EXPECT_EQ(vertex.mMaterials[i], first.mMaterials[i]);
        materials.insert(vertex.mMaterials[i]);
      }
      EXPECT_EQ(vertex.mMaterials[3], 0);
      EXPECT_EQ(vertex.mWeights[3], 0);
      EXPECT_EQ(HalfToFloat(vertex.mNormal[3]), 0.0f);
      // The positions are compared exactly: a blended corner that was off by a rounding error
      // would open a crack against layer 0.
      EXPECT_EQ(layer0Positions.count({vertex.mPosition.mX, vertex.mPosition.mY, vertex.mPosition.mZ}), 1u);
    }
    // Both materials occur in every blended triangle, so none lies wholly on one side of the seam.
    EXPECT_EQ(materials, (std::set<int>{5, 11}));
  }
}

struct MaterialCase
{
  // Bit 0 of the index steps along x, bit 1 along y and bit 2 along z, so corner 5 is voxel (21,
  // 20, 21).
  uint8_t mCorners[8];
  uint32_t mExpected;
};

// The most frequent solid value of the cell's corners wins, the larger one on a tie.
TEST(TerrainMesherTest, PointTakesTheCommonestSolidOfItsCorners)
{
  // In the second case 5 and 6 tie at two each and the larger wins; in the third four 5s beat
  // three 9s. In the fourth 4 occurs three times, but values below 5 do not count as solid, which
  // leaves the single 7.
  const MaterialCase cases[] = {
    {{5, 5, 6, 6, 6, 0, 0, 0}, 6},
    {{5, 5, 6, 6, 0, 0, 0, 0}, 6},
    {{9, 9, 9, 5, 5, 5, 5, 0}, 5},
    {{7, 1, 2, 3, 4, 4, 4, 0}, 7},
    {{250, 8, 8, 0, 0, 0, 0, 0}, 8},
  };
  for (const MaterialCase& c : cases)
  {
    // The cell with max corner (21, 21, 21); corners enumerated x fastest, then y, then z.
    TerrainBlockBytes block = MakeTerrainBlock([](int, int, int) { return 0; });
    for (int k = 0; k < 8; ++k)
      block[size_t(TerrainBlock::Index(20 + (k & 1), 20 + (k >> 1 & 1), 20 + (k >> 2)))] = c.mCorners[k];
    BufferPool pool;
    PoolBuffer<SurfacePoint> points(pool);
    PoolBuffer<int32_t> indexMap(pool);
    BuildCubeEdgeTable();
    ASSERT_TRUE(GenerateSurfacePoints(block.data(), points, indexMap, Fpt3()));
    ChooseSurfaceMaterials(block.data(), points);
    // The map is indexed by the cell's max corner and gives the number of its point; a negative
    // number means the cell has none.
    int32_t number = indexMap[size_t(TerrainBlock::Index(21, 21, 21))];
    ASSERT_GE(number, 0);
    EXPECT_EQ(points[size_t(number)].mMaterial, c.mExpected) << int(c.mCorners[0]);
  }
}

// Six clamped passes keep every point within half a cell of where it started; neighbours link both
// ways.
TEST(TerrainMesherTest, ClampedRelaxationStaysWithinHalfACell)
{
  TerrainBlockBytes block = RollingGroundBlock(3);
  BufferPool pool;
  PoolBuffer<SurfacePoint> points(pool);
  PoolBuffer<int32_t> indexMap(pool);
  BuildCubeEdgeTable();
  Fpt3 origin(-24.0f, 40.0f, -8.0f);
  ASSERT_TRUE(GenerateSurfacePoints(block.data(), points, indexMap, origin));
  // Makes sure the checks below run over a real surface and not over an empty array.
  ASSERT_GT(points.Size(), 1000u);
  for (int pass = 0; pass < kClampedRelaxPasses; ++pass)
  {
    RelaxSurfacePoints(points);
    // Clamping follows each relaxation, so the next pass starts from points already back within
    // their limits.
    ClampSurfacePoints(points, origin);
  }
  float moved = 0.0f;
  for (size_t i = 0; i < points.Size(); ++i)
  {
    const SurfacePoint& p = points[i];
    // A point starts at its cell's coordinates plus the origin, still in cell units, so the 0.5
    // below is half a cell.
    Fpt3 start = Fpt3(p.mCellX, p.mCellY, p.mCellZ) + origin;
    Fpt3 offset = p.mPosition - start;
    for (float d : {offset.mX, offset.mY, offset.mZ})
    {
      EXPECT_LE(std::fabs(d), 0.5f) << i;
      moved = std::max(moved, std::fabs(d));
    }
    for (int face = 0; face < 6; ++face)
    {
      int32_t neighbour = p.mNeighbours[face];
      // Opposite faces differ only in the lowest bit: 0 and 1 are +x and -x, 4 and 5 are +z and
      // -z. The neighbour across a face must therefore name this point under face ^ 1.
      EXPECT_TRUE(neighbour < 0 || points[size_t(neighbour)].mNeighbours[face ^ 1] == int32_t(i)) << i;
    }
  }
  // Points that never moved would pass the limit too, so at least one must have shifted
  // noticeably.
  EXPECT_GT(moved, 0.1f);
}
} // namespace
