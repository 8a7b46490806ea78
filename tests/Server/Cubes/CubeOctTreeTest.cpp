/*
 * Checks the server's cube octree mostly through the bytes it writes, so two trees count as equal
 * when their streams match. A stream gives each node a child mask and a leaf mask, then one
 * material byte per leaf octant, then the child nodes. The root spans 16384 units around the
 * origin, so its octants have edge 8192 and each level below halves that. A point and a size pick
 * the grid cell to add, remove or query, and the merges, splits, ray hits and volumes that follow
 * are compared with cells worked out by hand.
 */
#include "Server/Cubes/CubeOctTree.h"

#include "Shared/Foundation/PacketData.h"
#include "Shared/World/CubeTreeQueries.h"
#include "Shared/World/CubeTreeStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
// The bytes serve as the tree's fingerprint: a missed merge, an empty node left behind or a wrong
// material changes them.
std::vector<uint8_t> Stream(const CubeOctTree& tree)
{
  PacketData packet;
  tree.Write(packet);
  return {packet.mData.begin(), packet.mData.end()};
}

// The root (octant 7 only), `chainNodes` nodes that each hold only their octant 0, and a last
// node with the leaves: the stream of cubes just above the origin.
std::vector<uint8_t> ChainStream(int chainNodes, uint8_t leafMask, const std::vector<uint8_t>& materials)
{
  // Bit 7 is the octant above the origin on all three axes, and the zero leaf mask marks it as a
  // node. With n chain nodes the last node is at depth n + 1 and its leaves have edge 16384 / 2^(n
  // + 2): 2 for n = 11, 4 for 10, 32 for 7 and 64 for 6.
  std::vector<uint8_t> bytes{0x80, 0x00};
  for (int i = 0; i < chainNodes; ++i)
    bytes.insert(bytes.end(), {0x01, 0x00});
  // The last node has leaves and no child nodes, so both masks are equal, and materials must hold
  // one byte for each set bit.
  bytes.insert(bytes.end(), {leafMask, leafMask});
  bytes.insert(bytes.end(), materials.begin(), materials.end());
  return bytes;
}

// The eight cubes of edge `size` that fill the cell of edge 2 x size around `low` + size / 2.
void AddEightCubes(CubeOctTree& tree, Fpt3 low, float size, int32_t material)
{
  for (int i = 0; i < 8; ++i)
  {
    Fpt3 p = low + Fpt3((i & 1) ? size : 0.0f, (i & 2) ? size : 0.0f, (i & 4) ? size : 0.0f);
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_EQ(tree.AddCube(p, size, material), 0);
  }
}

// Hands back the tree even when Read fails, so a test can check both the result code and what the
// failed read left in the tree.
CubeOctTree ReadBack(const std::vector<uint8_t>& bytes, int& result)
{
  CubeOctTree tree;
  PacketData packet(bytes.data(), uint32_t(bytes.size()));
  result = tree.Read(packet);
  return tree;
}
} // namespace

TEST(CubeOctTreeTest, EmptyTreeWritesTwoZeroBytes)
{
  CubeOctTree tree;
  EXPECT_EQ(Stream(tree), (std::vector<uint8_t>{0, 0}));
}

// The root, 11 chain nodes and the last node make 13 nodes of two mask bytes each, and the one
// material byte brings the stream to 27.
TEST(CubeOctTreeTest, SingleCubeOfSizeTwoHangsThirteenLevelsDown)
{
  CubeOctTree tree;
  ASSERT_EQ(tree.AddCube({1, 1, 1}, 2, 9), 0);
  std::vector<uint8_t> bytes = Stream(tree);
  ASSERT_EQ(bytes.size(), 27u);
  EXPECT_EQ(bytes, ChainStream(11, 0x01, {9}));
}

// Eight edge-2 leaves of one material become one edge-4 leaf, which shortens the chain by a node.
// Adding material 8 inside that leaf has to bring the node back, with 8 in octant 0 and the old 7
// kept in the other seven.
TEST(CubeOctTreeTest, EightEqualSmallCubesMergeAndAnotherMaterialSplitsThemAgain)
{
  CubeOctTree tree;
  AddEightCubes(tree, {1, 1, 1}, 2.0f, 7);
  EXPECT_EQ(Stream(tree), ChainStream(10, 0x01, {7}));

  ASSERT_EQ(tree.AddCube({1, 1, 1}, 2, 8), 0);
  std::vector<uint8_t> split = Stream(tree);
  ASSERT_EQ(split.size(), 13u * 2 + 8);
  EXPECT_EQ(split, ChainStream(11, 0xFF, {8, 7, 7, 7, 7, 7, 7, 7}));
}

// The loops fill [0,64]^3 with 512 edge-8 cubes. Merging runs from 8 to 16 to 32 and stops there,
// so the expected leaves have edge 32 (a chain of 7) although all eight share a material.
TEST(CubeOctTreeTest, MergeCascadesUpToEdgeThirtyTwoButNoFurther)
{
  CubeOctTree tree;
  for (int x = 0; x < 64; x += 16)
    for (int y = 0; y < 64; y += 16)
      for (int z = 0; z < 64; z += 16)
        AddEightCubes(tree, Fpt3(float(x), float(y), float(z)) + Fpt3(4, 4, 4), 8.0f, 3);
  // Each 32-unit octant merged into one leaf; the 64-unit node keeps eight of them.
  std::vector<uint8_t> bytes = Stream(tree);
  EXPECT_EQ(bytes, ChainStream(7, 0xFF, {3, 3, 3, 3, 3, 3, 3, 3}));
}

// The point (1, 1, 1) need not be the cube's centre: with size 64 it picks the cell [0,64]^3. One
// such leaf takes 8 nodes and a material, 17 bytes; the eight together fill [0,128]^3 and stay
// separate leaves.
TEST(CubeOctTreeTest, EightLargeCubesAreNotMerged)
{
  CubeOctTree tree;
  ASSERT_EQ(tree.AddCube({1, 1, 1}, 64, 4), 0);
  EXPECT_EQ(Stream(tree).size(), 8u * 2 + 1);
  AddEightCubes(tree, {1, 1, 1}, 64.0f, 4);
  EXPECT_EQ(Stream(tree), ChainStream(6, 0xFF, {4, 4, 4, 4, 4, 4, 4, 4}));
}

// All three small cubes lie inside [0,4]^3, the cell the last cube fills. The result must equal a
// tree that never held them, so the nodes below the new leaf have to go as well.
TEST(CubeOctTreeTest, LargerCubeReplacesSmallerCubesOfSeveralMaterials)
{
  CubeOctTree tree;
  ASSERT_EQ(tree.AddCube({1, 1, 1}, 1, 1), 0);
  ASSERT_EQ(tree.AddCube({3, 1, 1}, 2, 2), 0);
  ASSERT_EQ(tree.AddCube({1, 3, 3}, 0.5f, 3), 0);
  ASSERT_EQ(tree.AddCube({2, 2, 2}, 4, 6), 0);
  CubeOctTree fresh;
  ASSERT_EQ(fresh.AddCube({2, 2, 2}, 4, 6), 0);
  EXPECT_EQ(Stream(tree), Stream(fresh));
}

// Size 3 adds a cube of edge 2 but removes a cell of edge 4. The second cube, at [2,4]^3, shows
// the difference: a removal rounded down to 2 would clear [0,2]^3 and leave it standing.
TEST(CubeOctTreeTest, SizesBetweenPowersOfTwoRoundDownWhenAddingAndUpWhenRemoving)
{
  CubeOctTree tree;
  ASSERT_EQ(tree.AddCube({1, 1, 1}, 3, 5), 0);
  EXPECT_EQ(Stream(tree).size(), 27u); // an edge-2 cube
  ASSERT_EQ(tree.AddCube({3, 3, 3}, 2, 5), 0);
  tree.RemoveCube({1, 1, 1}, 3); // the edge-4 cell around both
  EXPECT_EQ(Stream(tree), (std::vector<uint8_t>{0, 0}));
}

// The cube fills [0,8]^3 and the hole is [0,2]^3, two levels further down. Each split keeps seven
// octants as leaves of the old material and passes octant 0 on, until the hole's own octant is
// dropped.
TEST(CubeOctTreeTest, RemovingFromInsideALeafSplitsItAroundTheHole)
{
  CubeOctTree tree;
  ASSERT_EQ(tree.AddCube({1, 1, 1}, 8, 2), 0);
  tree.RemoveCube({1, 1, 1}, 2);
  // The edge-8 leaf became seven edge-4 leaves and a node with seven edge-2 leaves.
  std::vector<uint8_t> expected{0x80, 0x00};
  for (int i = 0; i < 9; ++i)
    expected.insert(expected.end(), {0x01, 0x00});
  expected.insert(expected.end(), {0x01, 0x00}); // depth 10 holds the former leaf's node
  // A node's own materials come before its child nodes: octant 0 is the child here, yet the seven
  // bytes for octants 1 to 7 precede its masks.
  expected.insert(expected.end(), {0xFF, 0xFE, 2, 2, 2, 2, 2, 2, 2});
  expected.insert(expected.end(), {0xFE, 0xFE, 2, 2, 2, 2, 2, 2, 2});
  EXPECT_EQ(Stream(tree), expected);
  EXPECT_FALSE(tree.IsSolid({1, 1, 1}, 2));
  EXPECT_TRUE(tree.IsSolid({3, 1, 1}, 2));
  EXPECT_TRUE(tree.IsSolid({7, 7, 7}, 2));
}

// Removing the last leaf must also take away the chain of nodes above it, or the stream would
// still hold masks for empty nodes. A second removal must not create nodes on its way down.
TEST(CubeOctTreeTest, RemovingTheOnlyCubePrunesBackToTheRoot)
{
  CubeOctTree tree;
  ASSERT_EQ(tree.AddCube({100, -50, 7}, 2, 1), 0);
  tree.RemoveCube({100, -50, 7}, 2);
  EXPECT_EQ(Stream(tree), (std::vector<uint8_t>{0, 0}));
  tree.RemoveCube({100, -50, 7}, 2); // nothing there: no change
  EXPECT_EQ(Stream(tree), (std::vector<uint8_t>{0, 0}));
}

// Edge 8192 is a root octant, so the leaf hangs directly from the root. With z negative and x and
// y positive the octant is 3, and 1 << 3 gives 8 for both masks.
TEST(CubeOctTreeTest, RootLeafWritesAsMasksAndMaterial)
{
  CubeOctTree tree;
  ASSERT_EQ(tree.AddCube({1, 1, -1}, 8192, 77), 0);
  EXPECT_EQ(Stream(tree), (std::vector<uint8_t>{8, 8, 77}));
}

// A cell counts as solid when it holds anything, not just when it is full: the cube at [40,42]^3
// makes the whole cell [0,64]^3 solid at size 64, while at size 2 the point (35, 35, 35) asks
// about [34,36]^3.
TEST(CubeOctTreeTest, IsSolidAnswersAtTheGivenResolution)
{
  CubeOctTree tree;
  ASSERT_EQ(tree.AddCube({41, 41, 41}, 2, 1), 0);
  EXPECT_TRUE(tree.IsSolid({41, 41, 41}, 2));
  EXPECT_FALSE(tree.IsSolid({35, 35, 35}, 2));
  EXPECT_TRUE(tree.IsSolid({35, 35, 35}, 64)); // same edge-64 octant (0..64)
  EXPECT_FALSE(tree.IsSolid({-35, 35, 35}, 64));
  EXPECT_FALSE(tree.IsSolid({100, 100, 100}, 64));
}

// The stream stores a material in one byte, so AddCube takes 0 to 255. Material 0 is a real
// material and makes its cell solid; a refused add must leave the cell empty.
TEST(CubeOctTreeTest, MaterialsKeepTheirValueAndThoseAboveAByteAreRefused)
{
  struct Case
  {
    int32_t mMaterial;
    int mResult;
  };
  for (Case c : {Case{0, 0}, Case{255, 0}, Case{256, -1}, Case{1000, -1}, Case{-1, -1}})
  {
    CubeOctTree tree;
    EXPECT_EQ(tree.AddCube({1, 1, 1}, 2, c.mMaterial), c.mResult) << c.mMaterial;
    EXPECT_EQ(tree.IsSolid({1, 1, 1}, 2), c.mResult == 0) << c.mMaterial;
  }
  CubeOctTree tree;
  EXPECT_EQ(tree.AddCube({1, 1, 1}, 0.0f, 3), -1);
  EXPECT_EQ(tree.AddCube({1, 1, 1}, std::nanf(""), 3), -1);
  EXPECT_EQ(Stream(tree), (std::vector<uint8_t>{0, 0}));
}

// Mixes 320 adds with 80 removals, one in each five steps, at edges from 0.25 to 32, so that the
// stream holds leaves at many depths. The fixed seed keeps a failure repeatable.
TEST(CubeOctTreeTest, StreamReadsBackIntoTheSameTree)
{
  std::mt19937 random(17);
  std::uniform_int_distribution<int> coordinate(-200, 200);
  std::uniform_int_distribution<int> exponent(-2, 5);
  std::uniform_int_distribution<int> material(0, 255);
  CubeOctTree tree;
  for (int i = 0; i < 400; ++i)
  {
    Fpt3 p(float(coordinate(random)) + 0.25f, float(coordinate(random)) + 0.25f, float(coordinate(random)) + 0.25f);
    float size = std::ldexp(1.0f, exponent(random));
    if (i % 5 == 4)
      tree.RemoveCube(p, size);
    else
      ASSERT_EQ(tree.AddCube(p, size, material(random)), 0);
  }
  std::vector<uint8_t> bytes = Stream(tree);
  int result = 0;
  CubeOctTree copy = ReadBack(bytes, result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(Stream(copy), bytes);
}

// Each stream breaks one rule: too few bytes, a leaf bit without its child bit, or a chain deeper
// than kCubeTreeMaxDepth that is otherwise well formed. Nodes read before the fault is met must
// not stay in the tree.
TEST(CubeOctTreeTest, DamagedStreamsAreRefusedAndLeaveAnEmptyTree)
{
  std::vector<uint8_t> deep;
  for (int i = 0; i < kCubeTreeMaxDepth + 1; ++i)
    deep.insert(deep.end(), {0x01, 0x00});
  deep.insert(deep.end(), {0x01, 0x01, 5});
  std::vector<uint8_t> truncated = ChainStream(11, 0x01, {9});
  truncated.pop_back();
  struct Case
  {
    const char* mName;
    std::vector<uint8_t> mBytes;
  };
  for (const Case& c : {Case{"empty", {}}, Case{"one byte", {0x80}}, Case{"truncated", truncated},
                        Case{"leaf outside child mask", {0x01, 0x03, 4, 4}}, Case{"too deep", deep}})
  {
    int result = 0;
    CubeOctTree tree = ReadBack(c.mBytes, result);
    EXPECT_EQ(result, -1) << c.mName;
    EXPECT_EQ(Stream(tree), (std::vector<uint8_t>{0, 0})) << c.mName;
  }
}

namespace
{
// One cast and its expected hit; for a miss the fields after hits are not compared.
struct RayCase
{
  const char* name;
  Fpt3 origin;
  Fpt3 direction;
  bool hits;
  int32_t material;
  Fpt3 centre;
  float edge;
  // Counted in lengths of direction, not in units, and negative when the origin is inside the
  // cube.
  float distance;
};
} // namespace

// Cubes of material 1 at [0,4]^3, material 2 at [8,12] x [0,4] x [0,4] and an edge-64 cube of
// material 3 at [64,128] x [0,64] x [0,64].
TEST(CubeOctTreeTest, RayCastFindsTheFirstCubeAlongTheRay)
{
  CubeOctTree tree;
  ASSERT_EQ(tree.AddCube({2, 2, 2}, 4, 1), 0);
  ASSERT_EQ(tree.AddCube({10, 2, 2}, 4, 2), 0);
  ASSERT_EQ(tree.AddCube({96, 32, 32}, 64, 3), 0);
  // Distances run to the face where the ray enters: from x = -10 to 0 is 10, or 5 with a direction
  // of length 2. From inside at x = 1 the entry face lies behind, giving -1. The diagonal gives 4
  // because (1, 1, 1) is not normalized.
  const RayCase cases[] = {
    {"from the far side of x", {-10, 2, 2}, {1, 0, 0}, true, 1, {2, 2, 2}, 4, 10},
    {"from the near side", {30, 2, 2}, {-1, 0, 0}, true, 2, {10, 2, 2}, 4, 18},
    {"from inside a cube", {1, 2, 2}, {1, 0, 0}, true, 1, {2, 2, 2}, 4, -1},
    {"in lengths of the direction", {-10, 2, 2}, {2, 0, 0}, true, 1, {2, 2, 2}, 4, 5},
    {"down onto a large cube", {100, 10, 500}, {0, 0, -1}, true, 3, {96, 32, 32}, 64, 436},
    {"diagonally", {-4, -4, -4}, {1, 1, 1}, true, 1, {2, 2, 2}, 4, 4},
    {"beside every cube", {-10, 6, -2}, {1, 0, 0}, false, 0, {}, 0, 0},
    {"away from every cube", {-10, 2, 2}, {-1, 0, 0}, false, 0, {}, 0, 0},
  };
  for (const RayCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    CubeRayHit hit;
    ASSERT_EQ(tree.RayCast(c.origin, c.direction, hit), c.hits);
    if (!c.hits)
      continue;
    EXPECT_EQ(hit.mMaterial, c.material);
    EXPECT_EQ(hit.mCentre, c.centre);
    EXPECT_EQ(hit.mEdge, c.edge);
    EXPECT_NEAR(hit.mDistance, c.distance, 1e-4f);
  }
}

// Uses the unlimited cast as the reference for the limited one. The limit is exclusive: a cube at
// exactly that distance is not found.
TEST(CubeOctTreeTest, ARayCastWithALimitFindsTheSameCubeBeforeItAndNothingFromItOn)
{
  std::mt19937 random(9);
  std::uniform_real_distribution<float> across(-40.0f, 40.0f);
  std::uniform_int_distribution<int> edge(0, 3);
  CubeOctTree tree;
  for (int i = 0; i < 200; ++i)
    ASSERT_EQ(tree.AddCube({across(random), across(random), across(random)}, float(1 << edge(random)), 1 + i % 5), 0);
  std::uniform_real_distribution<float> limit(0.0f, 80.0f);
  int bounded = 0;
  for (int i = 0; i < 2000; ++i)
  {
    Fpt3 direction(across(random), across(random), across(random));
    // With a unit direction, hit distances and the limit are both in plain units.
    direction.Normalize();
    Fpt3 origin(across(random) * 2.0f, across(random) * 2.0f, across(random) * 2.0f);
    float most = limit(random);
    CubeRayHit whole;
    CubeRayHit near;
    bool hit = tree.RayCast(origin, direction, whole);
    bool nearHit = tree.RayCast(origin, direction, near, most);
    ASSERT_EQ(nearHit, hit && whole.mDistance < most) << i;
    bounded += hit && !nearHit ? 1 : 0;
    if (nearHit)
    {
      EXPECT_EQ(near.mCentre, whole.mCentre);
      // Compared exactly, since the limit may end the search early but must not change how the
      // distance is worked out.
      EXPECT_EQ(near.mDistance, whole.mDistance);
    }
  }
  // Without enough casts whose hit lies beyond the limit, the comparison above would pass even if
  // the limit were ignored.
  EXPECT_GT(bounded, 50) << "the limit cut some casts short";
}

TEST(CubeOctTreeTest, RayCastThroughAnEmptyTreeFindsNothing)
{
  CubeOctTree tree;
  CubeRayHit hit;
  EXPECT_FALSE(tree.RayCast({0, 0, 100}, {0, 0, -1}, hit));
}

// Volumes count just the part inside the asked cell: four edge-2 cubes give 4 x 8 = 32, and an
// edge-2 cell within the edge-8 cube gives 8, not 512. The list's order is checked too.
TEST(CubeOctTreeTest, CollectMaterialsWeighsWhatLiesInTheCell)
{
  CubeOctTree tree;
  // The cell [0,4]^3 holds eight edge-2 cubes, four of material 1 and four of material 2.
  for (int i = 0; i < 8; ++i)
  {
    Fpt3 p((i & 1) ? 3.0f : 1.0f, (i & 2) ? 3.0f : 1.0f, (i & 4) ? 3.0f : 1.0f);
    // Bit 2 of i chooses z, so material 1 is the lower layer and material 2 the upper.
    ASSERT_EQ(tree.AddCube(p, 2, i < 4 ? 1 : 2), 0);
  }
  ASSERT_EQ(tree.AddCube({-4, 4, 4}, 8, 5), 0); // [-8,0] x [0,8] x [0,8]
  struct Case
  {
    const char* name;
    Fpt3 point;
    float size;
    std::vector<std::pair<int32_t, float>> expected;
  };
  const Case cases[] = {
    {"the cell of the small cubes", {2, 2, 2}, 4, {{1, 32}, {2, 32}}},
    {"one small cube", {3, 1, 1}, 2, {{1, 8}}},
    {"a larger cell around them", {2, 2, 2}, 8, {{1, 32}, {2, 32}}},
    {"inside a larger cube", {-1, 1, 1}, 2, {{5, 8}}},
    {"a point on a centre plane belongs to the lower cell", {0, 1, 1}, 2, {{5, 8}}},
    {"empty space", {20, 20, 20}, 4, {}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    std::vector<CubeMaterialVolume> list;
    tree.CollectMaterials(c.point, c.size, list);
    ASSERT_EQ(list.size(), c.expected.size());
    for (size_t i = 0; i < list.size(); ++i)
    {
      EXPECT_EQ(list[i].mMaterial, c.expected[i].first);
      EXPECT_EQ(list[i].mVolume, c.expected[i].second);
    }
  }
}

// CollectMaterials adds to the list it is given: two cells of 8 sum to 16 under one entry, and the
// empty third cell adds none.
TEST(CubeOctTreeTest, CollectMaterialsKeepsOneEntryPerMaterialAcrossCells)
{
  CubeOctTree tree;
  ASSERT_EQ(tree.AddCube({1, 1, 1}, 2, 4), 0);
  ASSERT_EQ(tree.AddCube({3, 1, 1}, 2, 4), 0);
  std::vector<CubeMaterialVolume> list;
  tree.CollectMaterials({1, 1, 1}, 2, list);
  tree.CollectMaterials({3, 1, 1}, 2, list);
  tree.CollectMaterials({5, 1, 1}, 2, list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].mMaterial, 4);
  EXPECT_EQ(list[0].mVolume, 16.0f);
}
