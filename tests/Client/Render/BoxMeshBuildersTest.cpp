/*
 * Checks the vertex and index lists of two box builders without drawing anything. One appends the
 * faces picked by a bit mask to a unit cube around a point; the other spans a box between two
 * corners. Both are held to four vertices and six indices a face.
 */
#include "Client/Render/BoxMeshBuilders.h"

#include <gtest/gtest.h>

namespace
{
// The face normal a triangle winds towards, as seen from the side the normal points to.
Fpt3 WindingNormal(const std::vector<MeshVertex>& v, const std::vector<uint32_t>& i, size_t first)
{
  // The result is not normalized, so callers can rely only on its sign against a face normal.
  Fpt3 a = v[i[first]].mPosition;
  Fpt3 b = v[i[first + 1]].mPosition;
  Fpt3 c = v[i[first + 2]].mPosition;
  return (b - a).CrossProduct(c - a);
}
} // namespace

TEST(BoxMeshBuildersTest, NoFacesAddNothing)
{
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
  AddCubeFaces(vertices, indices, Fpt3(1, 2, 3), 0);
  EXPECT_TRUE(vertices.empty());
  EXPECT_TRUE(indices.empty());
}

TEST(BoxMeshBuildersTest, AllSixFacesNumberOnFromTheVerticesAlreadyThere)
{
  std::vector<MeshVertex> vertices(5);
  std::vector<uint32_t> indices;
  AddCubeFaces(vertices, indices, Fpt3(10, 20, 30), 63);
  ASSERT_EQ(vertices.size(), 5u + 24u);
  ASSERT_EQ(indices.size(), 36u);
  EXPECT_EQ(indices[0], 5u);
  // The sixth face starts at vertex 5 + 5 * 4 = 25, and its last index is its fourth corner, 28.
  EXPECT_EQ(indices[35], 5u + 23u);
  for (size_t v = 5; v < vertices.size(); ++v)
  {
    // Every corner lies on its face's plane, half a unit out along the normal.
    Fpt3 offset = vertices[v].mPosition - Fpt3(10, 20, 30);
    EXPECT_FLOAT_EQ(offset.Dot(vertices[v].mNormal), 0.5f);
  }
}

TEST(BoxMeshBuildersTest, FacesSkipNumbersOnlyForTheFacesTheyAdd)
{
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
  AddCubeFaces(vertices, indices, Fpt3(), (1 << 2) | (1 << 5)); // +z and -z
  ASSERT_EQ(vertices.size(), 8u);
  EXPECT_EQ(vertices[0].mNormal, Fpt3(0, 0, 1));
  EXPECT_EQ(vertices[4].mNormal, Fpt3(0, 0, -1));
  // The second face starts at 4, not at 5 * 4 = 20 as its bit would suggest.
  EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
}

TEST(BoxMeshBuildersTest, ABoxHasItsFacesInOrderWithOppositelyWoundTriangles)
{
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
  BuildBoxMesh(Fpt3(-1, -2, -3), Fpt3(1, 2, 3), vertices, indices);
  ASSERT_EQ(vertices.size(), 24u);
  ASSERT_EQ(indices.size(), 36u);
  // This order is not that of the AddCubeFaces mask, where +z is bit 2 and -z bit 5.
  const Fpt3 normals[6] = {{-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}};
  for (size_t face = 0; face < 6; ++face)
  {
    EXPECT_EQ(vertices[face * 4].mNormal, normals[face]) << "face " << face;
    for (size_t k = 0; k < 4; ++k)
      EXPECT_FLOAT_EQ(vertices[face * 4 + k].mPosition.Dot(normals[face]),
                      std::abs(Fpt3(1, 2, 3).Dot(normals[face])));
    // One triangle facing out and one facing in give dot products of opposite sign; a triangle
    // without area gives 0 and fails too.
    float first = WindingNormal(vertices, indices, face * 6).Dot(normals[face]);
    float second = WindingNormal(vertices, indices, face * 6 + 3).Dot(normals[face]);
    EXPECT_LT(first * second, 0.0f) << "face " << face;
  }
}
