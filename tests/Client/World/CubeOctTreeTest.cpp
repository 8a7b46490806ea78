#include "Client/World/CubeOctTree.h"
#include "Client/World/CubeTreeFixture.h"
#include "Shared/Foundation/HalfFloat.h"
#include "Shared/World/CubeTreeNode.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace
{
using UserMessages::CubesAddedPacket;
using UserMessages::CubesRemovedPacket;

CubesAddedPacket Added(int32_t material, float size, Fpt3 origin, Ipt3 grid = {})
{
  CubesAddedPacket message;
  message.mMaterial = material;
  message.mSize = size;
  message.mOrigin = origin;
  message.mGrid = grid;
  return message;
}

CubesRemovedPacket Removed(float size, Fpt3 origin, Ipt3 grid = {})
{
  CubesRemovedPacket message;
  message.mSize = size;
  message.mOrigin = origin;
  message.mGrid = grid;
  return message;
}

struct Faces
{
  std::vector<CubeVertex> mVertices;
  std::vector<uint32_t> mIndices;
};

Faces FacesOf(const CubeOctTree& tree, Fpt3 centre, float edge, int32_t material)
{
  Faces faces;
  tree.AppendCubeFaces(faces.mVertices, faces.mIndices, centre, edge, material);
  return faces;
}

// Gives every node 128 units across a mesh, so that edits meet meshes to mark and delete.
void GiveMeshes(CubeOctTree& tree)
{
  ForEachMeshNode(tree, [](CubeOctTreeNode& node, Fpt3 centre) {
    if (!node.mMesh)
      node.mMesh.reset(new CubeMesh(&node, centre, CubeOctTree::kMeshHalfExtent));
    node.mMesh->mMeshCurrent = true;
  });
}
} // namespace

// The server's tree is CubeTree over the plain node; the client's must write the same bytes
// after every edit, meshes and all.
TEST(ClientCubeOctTreeTest, StaysByteEqualWithTheServersTreeOverRandomEdits)
{
  CubeTree<PlainCubeNode> server;
  CubeOctTree client;
  std::mt19937 random(1234);
  std::uniform_int_distribution<int> cell(-6, 5);
  std::uniform_int_distribution<int> sizeShift(0, 6);
  std::uniform_int_distribution<int> material(0, 3);
  for (int edit = 0; edit < 1000; ++edit)
  {
    float size = float(1 << sizeShift(random));
    // Positions near the origin so that edits meet, split and merge each other's cubes.
    Fpt3 position(cell(random) * 2.0f + 0.5f, cell(random) * 2.0f + 0.5f, cell(random) * 2.0f + 0.5f);
    if (random() % 3 != 0)
    {
      int32_t m = material(random);
      ASSERT_EQ(server.AddCube(position, size, m), 0);
      client.AddCubes(Added(m, size, position));
    }
    else
    {
      server.RemoveCube(position, size);
      client.RemoveCubes(Removed(size, position));
    }
    if (edit % 50 == 0)
      GiveMeshes(client);
    ASSERT_EQ(TreeStream(client), TreeStream(server)) << "after edit " << edit;
  }
  // What the server sends, the client holds and writes back the same.
  PacketData sent;
  server.Write(sent);
  sent.mPosition = 0;
  CubeOctTree joined;
  ASSERT_EQ(joined.Read(sent), 0);
  EXPECT_EQ(TreeStream(joined), TreeStream(server));
}

TEST(ClientCubeOctTreeTest, GridMessagesPlaceAndRemoveEveryCubeOfTheGrid)
{
  CubeOctTree tree;
  tree.AddCubes(Added(7, 4.0f, Fpt3(2, 2, 2), Ipt3(2, 0, 1)));
  for (int i = 0; i <= 2; ++i)
    for (int k = 0; k <= 1; ++k)
      EXPECT_TRUE(tree.IsSolid(Fpt3(2.0f + 4.0f * float(i), 2, 2.0f + 4.0f * float(k)))) << i << "," << k;
  EXPECT_FALSE(tree.IsSolid(Fpt3(14, 2, 2)));
  EXPECT_FALSE(tree.IsSolid(Fpt3(2, 6, 2)));
  std::vector<CubeMaterialVolume> materials;
  tree.CollectMaterials(Fpt3(8, 8, 8), 16.0f, materials);
  ASSERT_EQ(materials.size(), 1u);
  EXPECT_FLOAT_EQ(materials[0].mVolume, 6 * 64.0f);

  tree.RemoveCubes(Removed(4.0f, Fpt3(2, 2, 2), Ipt3(2, 0, 1)));
  EXPECT_EQ(TreeStream(tree), (std::vector<uint8_t>{0, 0}));

  // A material the stream cannot hold (the server refuses it too): no cube, one line.
  LogCapture log;
  tree.AddCubes(Added(256, 1.0f, Fpt3(2, 2, 2), Ipt3(15, 15, 15)));
  EXPECT_EQ(TreeStream(tree), (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(log.Count("Cube material 256 is outside 0 to 255"), 1u);
}

TEST(ClientCubeOctTreeTest, OneCubeHasSixFacesOfFourVerticesInTheFixedWinding)
{
  CubeOctTree tree;
  tree.AddCube(Fpt3(1, 1, 1), 2.0f, 300);
  Faces faces = FacesOf(tree, Fpt3(1, 1, 1), 2.0f, 0x12345);
  ASSERT_EQ(faces.mVertices.size(), 24u);
  ASSERT_EQ(faces.mIndices.size(), 36u);
  for (uint32_t face = 0; face < 6; ++face)
  {
    const uint32_t j = face * 4;
    EXPECT_EQ(std::vector<uint32_t>(faces.mIndices.begin() + face * 6, faces.mIndices.begin() + face * 6 + 6),
              (std::vector<uint32_t>{j, j + 1, j + 2, j + 2, j + 1, j + 3}));
  }
  // -x first: its corners and normal; then +x's first corner; the material's low 16 bits.
  EXPECT_EQ(faces.mVertices[0].mPosition, Fpt3(0, 0, 0));
  EXPECT_EQ(faces.mVertices[1].mPosition, Fpt3(0, 0, 2));
  EXPECT_EQ(faces.mVertices[2].mPosition, Fpt3(0, 2, 0));
  EXPECT_EQ(faces.mVertices[3].mPosition, Fpt3(0, 2, 2));
  EXPECT_EQ(faces.mVertices[4].mPosition, Fpt3(2, 0, 0));
  EXPECT_EQ(faces.mVertices[5].mPosition, Fpt3(2, 2, 0));
  EXPECT_EQ(faces.mVertices[0].mNormal[0], FloatToHalf(-1.0f));
  EXPECT_EQ(faces.mVertices[0].mNormal[1], FloatToHalf(0.0f));
  EXPECT_EQ(faces.mVertices[20].mNormal[1], FloatToHalf(1.0f)); // +y last
  EXPECT_EQ(faces.mVertices[0].mMaterial, 0x2345);
}

TEST(ClientCubeOctTreeTest, FacesAgainstSolidCubesOfTheSameOrALargerSizeAreCulled)
{
  struct Case
  {
    const char* mName;
    std::vector<std::pair<Fpt3, float>> mNeighbours; // (position, size); materials differ, so nothing merges
    size_t mFaces;
  };
  const Case cases[] = {
    {"alone", {}, 6},
    {"a same-size neighbour on +x", {{Fpt3(3, 1, 1), 2.0f}}, 5},
    {"a larger neighbour below", {{Fpt3(1, 1, -1), 8.0f}}, 5},
    {"smaller cubes filling the +x neighbour cell", {{Fpt3(2.5f, 0.5f, 0.5f), 1.0f}, {Fpt3(2.5f, 1.5f, 0.5f), 1.0f},
                                                     {Fpt3(2.5f, 0.5f, 1.5f), 1.0f}, {Fpt3(2.5f, 1.5f, 1.5f), 1.0f},
                                                     {Fpt3(3.5f, 0.5f, 0.5f), 1.0f}, {Fpt3(3.5f, 1.5f, 0.5f), 1.0f},
                                                     {Fpt3(3.5f, 0.5f, 1.5f), 1.0f}, {Fpt3(3.5f, 1.5f, 1.5f), 1.0f}},
     6},
    {"neighbours on all six sides", {{Fpt3(-1, 1, 1), 2.0f}, {Fpt3(3, 1, 1), 2.0f}, {Fpt3(1, -1, 1), 2.0f},
                                     {Fpt3(1, 3, 1), 2.0f}, {Fpt3(1, 1, -1), 2.0f}, {Fpt3(1, 1, 3), 2.0f}},
     0},
  };
  for (const Case& each : cases)
  {
    CubeOctTree tree;
    tree.AddCube(Fpt3(1, 1, 1), 2.0f, 1);
    int32_t material = 2;
    for (const auto& [position, size] : each.mNeighbours)
      tree.AddCube(position, size, material++);
    Faces faces = FacesOf(tree, Fpt3(1, 1, 1), 2.0f, 1);
    EXPECT_EQ(faces.mVertices.size(), 4 * each.mFaces) << each.mName;
    EXPECT_EQ(faces.mIndices.size(), 6 * each.mFaces) << each.mName;
  }
}

TEST(ClientCubeOctTreeTest, TwoTouchingCubesShowTenFaces)
{
  CubeOctTree tree;
  tree.AddCube(Fpt3(1, 1, 1), 2.0f, 1);
  tree.AddCube(Fpt3(3, 1, 1), 2.0f, 2);
  ForEachMeshNode(tree, [&](CubeOctTreeNode& node, Fpt3 centre) {
    Faces faces;
    tree.BuildMesh(node, centre, CubeOctTree::kMeshHalfExtent, faces.mVertices, faces.mIndices);
    EXPECT_EQ(faces.mVertices.size(), 40u);
    EXPECT_EQ(faces.mIndices.size(), 60u);
  });
}

// A region's build looks neighbours up from the region's node where it can; it must keep exactly
// the faces that looking every neighbour up from the root keeps, on region borders too.
TEST(ClientCubeOctTreeTest, RegionBuildKeepsTheFacesOfRootLookUps)
{
  CubeOctTree tree;
  std::mt19937 random(99);
  std::uniform_int_distribution<int> coordinate(-140, 140);
  std::uniform_int_distribution<int> sizeShift(0, 5);
  for (int i = 0; i < 600; ++i)
    tree.AddCube(Fpt3(float(coordinate(random)) + 0.5f, float(coordinate(random)) + 0.5f, float(coordinate(random)) + 0.5f),
                 float(1 << sizeShift(random)), int32_t(random() % 3));
  int regions = 0;
  ForEachMeshNode(tree, [&](CubeOctTreeNode& node, Fpt3 centre) {
    ++regions;
    Faces built;
    tree.BuildMesh(node, centre, CubeOctTree::kMeshHalfExtent, built.mVertices, built.mIndices);
    Faces expected;
    std::function<void(const CubeOctTreeNode&, Fpt3, float)> each = [&](const CubeOctTreeNode& at, Fpt3 c, float half) {
      for (int i = 0; i < 8; ++i)
        if (at.IsLeaf(i))
          tree.AppendCubeFaces(expected.mVertices, expected.mIndices, CubeChildCentre(c, i, half * 0.5f), half,
                               at.Material(i));
        else if (at.Branch(i))
          each(*at.Branch(i), CubeChildCentre(c, i, half * 0.5f), half * 0.5f);
    };
    each(node, centre, CubeOctTree::kMeshHalfExtent);
    ASSERT_EQ(built.mVertices.size(), expected.mVertices.size());
    EXPECT_EQ(std::memcmp(built.mVertices.data(), expected.mVertices.data(), built.mVertices.size() * sizeof(CubeVertex)), 0);
    EXPECT_EQ(built.mIndices, expected.mIndices);
  });
  EXPECT_GE(regions, 27);
}

TEST(ClientCubeOctTreeTest, EditsMarkTheMeshesWhoseFacesMayChange)
{
  CubeOctTree tree;
  // Cubes in four meshes along +x: 0..128, 128..256, 256..384 and 384..512.
  for (float x : {1.0f, 129.0f, 257.0f, 261.0f, 385.0f})
    tree.AddCube(Fpt3(x, 1, 1), 2.0f, 1);
  GiveMeshes(tree);
  auto current = [&] {
    std::vector<bool> flags;
    ForEachMeshNode(tree, [&](CubeOctTreeNode& node, Fpt3) { flags.push_back(node.mMesh->mMeshCurrent); });
    return flags;
  };
  ASSERT_EQ(current(), (std::vector<bool>{true, true, true, true}));

  // Adding marks the mesh on the insertion path only.
  tree.AddCube(Fpt3(131, 1, 1), 2.0f, 1);
  std::vector<bool> afterAdd = current();
  EXPECT_EQ(std::count(afterAdd.begin(), afterAdd.end(), false), 1);
  GiveMeshes(tree);

  // Removing a cube on the 256 border marks both meshes beside the border.
  tree.RemoveCube(Fpt3(257, 1, 1), 2.0f);
  std::vector<bool> afterRemove = current();
  EXPECT_EQ(std::count(afterRemove.begin(), afterRemove.end(), false), 2);
}

TEST(ClientCubeOctTreeTest, DamagedGameStartTreeLeavesTheTreeEmpty)
{
  const std::vector<std::vector<uint8_t>> streams = {
    {},                       // nothing
    {0x80, 0x00},             // a branch whose node is cut off
    {0x01, 0x02},             // a leaf outside the child mask
    {0x01, 0x01},             // a leaf without its material
  };
  for (const auto& bytes : streams)
  {
    CubeOctTree tree;
    tree.AddCube(Fpt3(1, 1, 1), 2.0f, 1);
    PacketData stream(bytes.data(), uint32_t(bytes.size()));
    EXPECT_EQ(tree.Read(stream), -1);
    EXPECT_EQ(TreeStream(tree), (std::vector<uint8_t>{0, 0}));
  }
  // Nested deeper than any cube can be: refused before the stack runs out.
  std::vector<uint8_t> deep;
  for (int level = 0; level < 100000; ++level)
    deep.insert(deep.end(), {0x01, 0x00});
  CubeOctTree tree;
  PacketData stream(deep.data(), uint32_t(deep.size()));
  EXPECT_EQ(tree.Read(stream), -1);
  EXPECT_EQ(TreeStream(tree), (std::vector<uint8_t>{0, 0}));
}
