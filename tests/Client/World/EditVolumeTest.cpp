#include "Client/World/EditVoxelBranch.h"
#include "Client/World/TerrainEdit.h"
#include "Client/World/VoxelBlock.h"
#include "Client/World/VoxelChunkData.h"
#include "Client/World/VoxelOctree.h"
#include "Client/World/WorldMap.h"
#include "Support/ChunkFill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <tuple>
#include <vector>

namespace
{
// Ground 10 units high (cells at or below z = 5) everywhere the map is asked.
WorldMap FlatMap()
{
  WorldMap map;
  map.mColumnGridWidth = 1;
  map.mColumnGridHeight = 1;
  map.mBoundsMin = Fpt3(-4096, -4096, 0);
  map.mBoundsMax = Fpt3(4096, 4096, 0);
  map.mOuterMin = Fpt3(-4128, -4128, 0);
  map.mOuterMax = Fpt3(4128, 4128, 0);
  map.mColumnHeights = {10};
  return map;
}

// Loads a chunk at the origin whose every cell holds its own value.
template <class CellValue>
void LoadChunk(VoxelOctree& tree, Ipt3 origin, CellValue&& value)
{
  VoxelChunkData* record = VoxelChunkData::Create();
  record->mVoxels.mOrigin = origin;
  FillChunkCells(record->mVoxels, value);
  record->mPosition = origin + Ipt3(8, 8, 8);
  if (tree.SetChunkData(record))
    VoxelChunkData::Destroy(record);
}

uint32_t Pattern(Ipt3 cell)
{
  return 5 + uint32_t((cell.mX * 7 + cell.mY * 13 + cell.mZ * 3) & 63);
}

Ipt3 ChunkOrigin(Ipt3 cell)
{
  return Ipt3(cell.mX & ~15, cell.mY & ~15, cell.mZ & ~15);
}

class EditVolumeTest : public testing::Test
{
protected:
  WorldMap mMap = FlatMap();
  VoxelOctree mTree{&mMap};
};

class PreviewTest : public testing::Test
{
protected:
  PreviewTest() { mRoot.mLevel = 4; }

  // The marked shape cells (preview cells minus the picked cell).
  std::set<std::tuple<int, int, int>> Marked()
  {
    std::vector<EditVoxelBranch*> leaves;
    mRoot.CollectBranchesAtLevel(leaves, Ipt3(-64, -64, -64), Ipt3(63, 63, 63), 1);
    std::set<std::tuple<int, int, int>> cells;
    for (EditVoxelBranch* leaf : leaves)
    {
      if (!leaf->mChunk)
        continue;
      for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
          for (int x = 0; x < 16; ++x)
            if (leaf->mChunk->Get(x, y, z) == 1)
            {
              Ipt3 c = leaf->mChunk->mOrigin + Ipt3(x - 8, y - 8, z - 8);
              cells.insert({c.mX, c.mY, c.mZ});
            }
    }
    return cells;
  }

  EditVoxelBranch mRoot;
};
} // namespace

TEST_F(EditVolumeTest, GatherCopiesLoadedChunksAndFillsMissingOnesWhole)
{
  // Loaded: every chunk of x < 16 around the origin; the rest of the block is
  // unloaded.
  for (int z = -64; z < 64; z += 16)
    for (int y = -64; y < 64; y += 16)
      for (int x = -64; x < 16; x += 16)
        LoadChunk(mTree, Ipt3(x, y, z), Pattern);
  // A leaf without data counts as missing.
  mTree.FindOrCreateBranch(Ipt3(40, 8, -8), 1);

  for (Ipt3 start : {Ipt3(0, 0, 0), Ipt3(5, -7, -13), Ipt3(-48, -48, -48), Ipt3(-20, -3, -30)})
  {
    SCOPED_TRACE(std::to_string(start.mX) + " " + std::to_string(start.mY) + " " + std::to_string(start.mZ));
    VoxelBlock block;
    block.Gather(mTree, start);
    ASSERT_EQ(block.mCells.size(), size_t(VoxelBlock::kCells));
    int mismatches = 0;
    for (int z = 0; z < 48; ++z)
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
        {
          Ipt3 cell = start + Ipt3(x, y, z);
          Ipt3 origin = ChunkOrigin(cell);
          // A missing chunk holds what the map says of its first copied cell.
          Ipt3 first(std::max(origin.mX, start.mX), std::max(origin.mY, start.mY), std::max(origin.mZ, start.mZ));
          uint32_t expected = origin.mX < 16 ? Pattern(cell) : mTree.GetMaterialAt(first);
          mismatches += block.At(x, y, z) != expected;
        }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST_F(EditVolumeTest, GatherKeepsTheLowEightBitsOfEachValue)
{
  LoadChunk(mTree, Ipt3(0, 0, 0), [](Ipt3 cell) { return cell.mX == 3 ? 300u : 7u; });
  VoxelBlock block;
  block.Gather(mTree, Ipt3(0, 0, 0));
  EXPECT_EQ(block.At(3, 1, 1), 300 & 255);
  EXPECT_EQ(block.At(4, 1, 1), 7);
  // The unloaded chunk above the ground's chunk reads as air; the one below as
  // ground.
  EXPECT_EQ(block.At(1, 1, 20), 0);
  EXPECT_EQ(block.At(1, 20, 1), 5);
}

TEST_F(EditVolumeTest, CostCountsTheCellsOfTheShape)
{
  LoadChunk(mTree, Ipt3(0, 0, 0), [](Ipt3 cell) { return cell.mX == 7 && cell.mY == 7 ? 0u : Pattern(cell); });
  struct Case
  {
    int shape;
    float size;
    Ipt3 drag;
    int samples; // non-air samples
  };
  const Case cases[] = {
    {0, 6.0f, Ipt3(0, 0, 0), 27 - 3},  // offsets -3, -1, 1 per axis; the column x = y = 7 is air
    {0, 6.0f, Ipt3(-4, 0, 0), 45 - 3}, // x runs from -7: five samples
    {0, 6.0f, Ipt3(0, 4, 0), 45 - 3},  // y runs to 5
    {1, 3.0f, Ipt3(40, 40, 40), 1},    // the centre cell alone; a sphere is not dragged
    {1, 5.0f, Ipt3(0, 0, 0), 8 - 2},   // offsets -1 and 1 per axis
    {2, 6.0f, Ipt3(0, 0, 0), 0},       // no such shape
  };
  for (const Case& c : cases)
  {
    MaterialCountList list;
    TerrainEdit::CollectVoxels(mTree, list, c.shape, c.size, Ipt3(16, 16, 16), c.drag);
    int total = 0;
    for (const MaterialCount& entry : list)
      total += entry.mCount;
    EXPECT_EQ(total, c.samples) << c.shape << " " << c.size << " " << c.drag.mX << c.drag.mY;
  }
  // Unloaded terrain costs nothing, whatever the map says.
  MaterialCountList far;
  TerrainEdit::CollectVoxels(mTree, far, 0, 6.0f, Ipt3(-200, -200, -200), Ipt3());
  EXPECT_TRUE(far.empty());
}

TEST_F(PreviewTest, SphereOfSizeThreeMarksNineteenCells)
{
  mRoot.FillPreviewShape(1, 3.0f, Ipt3());
  std::set<std::tuple<int, int, int>> expected;
  for (int z = -1; z <= 1; ++z)
    for (int y = -1; y <= 1; ++y)
      for (int x = -1; x <= 1; ++x)
        if (x * x + y * y + z * z < 3)
          expected.insert({x, y, z});
  EXPECT_EQ(expected.size(), 19u);
  EXPECT_EQ(Marked(), expected);
}

TEST_F(PreviewTest, BoxStretchesTowardTheDragOnThatAxisOnly)
{
  mRoot.FillPreviewShape(0, 2.995f, Ipt3(-4, 0, 1));
  std::set<std::tuple<int, int, int>> cells = Marked();
  // Size 3 cells (just below counts), drag -2 cells on x, 0 on z (1 unit halves
  // to 0).
  EXPECT_EQ(cells.size(), 5u * 3u * 3u);
  EXPECT_EQ(std::get<0>(*cells.begin()), -3);
  EXPECT_EQ(std::get<0>(*cells.rbegin()), 1);
  for (const auto& cell : cells)
    EXPECT_TRUE(std::get<1>(cell) >= -1 && std::get<1>(cell) <= 1 && std::get<2>(cell) >= -1 && std::get<2>(cell) <= 1);
}

TEST_F(PreviewTest, AStretchPastThePreviewsReachMarksOnlyTheCellsWithinIt)
{
  // Preview positions -64..63 hold shape offsets -72..55; the box of 3 is stretched 200 cells up
  // x and down z.
  mRoot.FillPreviewShape(0, 3.0f, Ipt3(400, 0, -400));
  std::set<std::tuple<int, int, int>> cells = Marked();
  int lowX = 0, highX = 0, lowZ = 0, highZ = 0;
  for (const auto& [x, y, z] : cells)
  {
    lowX = std::min(lowX, x);
    highX = std::max(highX, x);
    lowZ = std::min(lowZ, z);
    highZ = std::max(highZ, z);
  }
  EXPECT_EQ(lowX, -1);
  EXPECT_EQ(highX, 55);
  EXPECT_EQ(lowZ, -72);
  EXPECT_EQ(highZ, 1);
  EXPECT_EQ(cells.size(), size_t(57 * 3 * 74));
}

TEST_F(PreviewTest, OrientedBoxFillsBetweenItsFacesAndGathersAroundAChunk)
{
  // An axis-aligned 4 x 2 x 3 box from (0.5, 0.5, 0.5), its corners in the
  // order whose faces point outward (bit 0 x, bit 1 z, bit 2 y).
  const Fpt3 lo(0.5f, 0.5f, 0.5f);
  const Fpt3 hi(4.5f, 2.5f, 3.5f);
  std::array<Fpt3, 8> corners;
  for (int i = 0; i < 8; ++i)
    corners[size_t(i)] = Fpt3(i & 1 ? hi.mX : lo.mX, i & 4 ? hi.mY : lo.mY, i & 2 ? hi.mZ : lo.mZ);
  mRoot.FillPreviewBox(corners);
  EXPECT_EQ(Marked().size(), 4u * 2u * 3u);

  EditVoxelBranch::NeighbourChunks around;
  const EditVoxelBranch* leaf = mRoot.FindBranchAtLevel(Ipt3(8, 8, 8), 1);
  ASSERT_NE(leaf, nullptr);
  mRoot.GatherNeighbourChunks(around, *leaf);
  EXPECT_EQ(around.mChunks[13], leaf->mChunk.get());
  for (int slot = 0; slot < EditVoxelBranch::kNeighbourSlots; ++slot)
    if (slot != 13)
    {
      EXPECT_EQ(around.mChunks[size_t(slot)], nullptr) << slot;
    }

  // A box of no volume marks nothing.
  EditVoxelBranch empty;
  empty.mLevel = 4;
  std::array<Fpt3, 8> flat;
  flat.fill(Fpt3(1, 1, 1));
  empty.FillPreviewBox(flat);
  std::vector<EditVoxelBranch*> leaves;
  empty.CollectBranchesAtLevel(leaves, Ipt3(-64, -64, -64), Ipt3(63, 63, 63), 1);
  EXPECT_TRUE(leaves.empty());
}
