/*
 * Checks which cells terrain edits sample, count and change, and how mined material is tallied and
 * credited. The edit tests run on a block of air whose chunks are built in advance, since a set
 * without a chunk is ignored. Shapes are given in world units and collected into lists of value
 * and count; marking cells with values derived from their position lets a test read back exactly
 * where samples fell. The yield tests need no tree and work on such lists directly.
 */
#include "VoxelTestWorld.h"

#include "Server/Voxels/MiningYield.h"
#include "Server/Voxels/TerrainEdit.h"
#include "Support/LogCapture.h"

#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace
{
// Every cell of the test area holds a value that names its world position, so a collected list
// tells which cells were sampled.
class TerrainEditTest : public VoxelTestWorld
{
protected:
  // Keeps position codes clear of 0, which means empty, and of the small material values used in
  // these tests.
  static constexpr uint32_t kBase = 1000;

  void SetUp() override
  {
    VoxelTestWorld::SetUp();
    // Must be set before the update, because chunks take their ground from the terrain when they
    // are built.
    mTerrain.mGroundCell = -100; // all air
    ASSERT_EQ(mTree.UpdateRegion(Ipt3(-40, -40, -40), Ipt3(40, 40, 40)), 0);
  }

  // Marks every cell between the world corners with a distinct value.
  void MarkCells(Ipt3 lo, Ipt3 hi)
  {
    // Steps by 2 because a cell is two units wide; a step of 1 would write each cell repeatedly.
    for (int32_t x = lo.mX; x <= hi.mX; x += 2)
      for (int32_t y = lo.mY; y <= hi.mY; y += 2)
        for (int32_t z = lo.mZ; z <= hi.mZ; z += 2)
          mTree.SetVoxelAt(Ipt3(x, y, z), Code(Ipt3(x, y, z)));
  }
  // Packs the cell into base 64 digits, x lowest. World 4,6,8 is cell 2,3,4, giving 1000 + 22 + 64
  // * 23 + 4096 * 24 = 100798. The offset of 20 keeps digits from going negative down to world
  // -40.
  static uint32_t Code(Ipt3 world)
  {
    Ipt3 cell(world.mX >> 1, world.mY >> 1, world.mZ >> 1);
    return kBase + uint32_t((cell.mX + 20) + 64 * (cell.mY + 20) + 4096 * (cell.mZ + 20));
  }
  // Gives the number of different cells sampled. It relies on MarkCells having run over the area,
  // so that a count above 1 can only mean a cell was sampled twice.
  size_t Collected(int shape, float size, Ipt3 centre, Ipt3 extension)
  {
    MaterialCountList list;
    EXPECT_EQ(TerrainEdit::CollectVoxels(mTree, list, shape, size, centre, extension, false), 0);
    for (const MaterialCount& entry : list)
      EXPECT_EQ(entry.mCount, 1);
    return list.size();
  }
};

// The corners of an axis-aligned box in the order whose faces point outward.
std::vector<Fpt3> BoxCorners(Fpt3 lo, Fpt3 hi)
{
  std::vector<Fpt3> corners(8);
  for (int i = 0; i < 8; ++i)
  {
    // Bit 0 of the index picks x, bit 1 picks z and bit 2 picks y. Index 5 is therefore high x,
    // high y and low z; swapping the last two would turn the faces inward.
    corners[i] = Fpt3((i & 1) ? hi.mX : lo.mX, (i & 4) ? hi.mY : lo.mY, (i & 2) ? hi.mZ : lo.mZ);
  }
  return corners;
}
} // namespace

TEST_F(TerrainEditTest, BoxSamplesOneCellPerTwoUnits)
{
  MarkCells(Ipt3(-20, -20, -20), Ipt3(20, 20, 20));
  struct Case
  {
    float mSize;
    Ipt3 mExtension;
    std::set<int32_t> mOffsetsX;
    size_t mCells;
  };
  // Offsets start at minus half the size, rounded toward zero, and go up by 2 while below the
  // other end. Size 3 gives -1 and 1, so 2 x 2 x 2 = 8 cells. An extension stretches one side
  // only: +4 on x adds offsets 3 and 5, giving 4 x 2 x 2 = 16, and -4 adds -5 and -3 instead.
  const Case cases[] = {
    {3.0f, Ipt3(0, 0, 0), {-1, 1}, 8},
    {2.0f, Ipt3(0, 0, 0), {-1}, 1},
    {4.0f, Ipt3(0, 0, 0), {-2, 0}, 8},
    {3.0f, Ipt3(4, 0, 0), {-1, 1, 3, 5}, 16},
    {3.0f, Ipt3(-4, 0, 0), {-5, -3, -1, 1}, 16},
    {2.995f, Ipt3(0, 0, 0), {-1}, 1}, // collecting truncates the size
  };
  for (const Case& c : cases)
  {
    Ipt3 centre(1, 1, 1);
    MaterialCountList list;
    ASSERT_EQ(TerrainEdit::CollectVoxels(mTree, list, TerrainEdit::eBox, c.mSize, centre, c.mExtension, false), 0);
    EXPECT_EQ(list.size(), c.mCells) << c.mSize;
    std::set<int32_t> xs;
    for (const MaterialCount& entry : list)
      xs.insert(int32_t((entry.mValue - kBase) % 64) - 20);
    std::set<int32_t> expected;
    for (int32_t offset : c.mOffsetsX)
      expected.insert((centre.mX + offset) >> 1);
    EXPECT_EQ(xs, expected) << c.mSize;
  }
}

TEST_F(TerrainEditTest, SphereSamples)
{
  MarkCells(Ipt3(-20, -20, -20), Ipt3(20, 20, 20));
  // Size 3 leaves just the cell at the centre, and size 5 reaches two cells on each axis.
  EXPECT_EQ(Collected(TerrainEdit::eSphere, 3.0f, Ipt3(0, 0, 0), Ipt3(0, 0, 0)), 1u);
  EXPECT_EQ(Collected(TerrainEdit::eSphere, 5.0f, Ipt3(0, 0, 0), Ipt3(0, 0, 0)), 8u);
  // The extension plays no part.
  EXPECT_EQ(Collected(TerrainEdit::eSphere, 5.0f, Ipt3(0, 0, 0), Ipt3(40, 40, 40)), 8u);
  MaterialCountList list;
  ASSERT_EQ(TerrainEdit::CollectVoxels(mTree, list, TerrainEdit::eSphere, 3.0f, Ipt3(4, 6, 8), Ipt3(), false), 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].mValue, Code(Ipt3(4, 6, 8)));
}

TEST_F(TerrainEditTest, SettingFillsOnlyEmptyCellsAndClearingTakesWaterToo)
{
  // A 2 x 2 x 2 cell box at world offsets -1 and 1: one rock, one water, six empty.
  mTree.SetVoxelAt(Ipt3(-1, -1, -1), 7);
  mTree.SetVoxelAt(Ipt3(1, 1, 1), 2);
  MaterialCountList empty;
  // The last argument chooses what is collected: true counts empty cells, false counts the filled
  // ones. Equal values share one entry, so six empty cells give a single entry with count 6.
  ASSERT_EQ(TerrainEdit::CollectVoxels(mTree, empty, TerrainEdit::eBox, 3.0f, Ipt3(0, 0, 0), Ipt3(), true), 0);
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].mValue, 0u);
  EXPECT_EQ(empty[0].mCount, 6);

  // A nonzero value goes only into empty cells, so the 7 and the 2 survive and the remaining six
  // become 9. That gives the three different values collected below.
  ASSERT_EQ(TerrainEdit::SetShape(mTree, TerrainEdit::eBox, 3.0f, Ipt3(0, 0, 0), Ipt3(), 9), 0);
  EXPECT_EQ(mTree.GetVoxelAt(Ipt3(-1, -1, -1)), 7u);
  EXPECT_EQ(mTree.GetVoxelAt(Ipt3(1, 1, 1)), 2u);
  EXPECT_EQ(mTree.GetVoxelAt(Ipt3(1, -1, 1)), 9u);
  MaterialCountList solid;
  ASSERT_EQ(TerrainEdit::CollectVoxels(mTree, solid, TerrainEdit::eBox, 3.0f, Ipt3(0, 0, 0), Ipt3(), false), 0);
  EXPECT_EQ(solid.size(), 3u);

  // Value 0 clears whatever is there, unlike a fill, so nothing is left to collect.
  ASSERT_EQ(TerrainEdit::SetShape(mTree, TerrainEdit::eBox, 3.0f, Ipt3(0, 0, 0), Ipt3(), 0), 0);
  MaterialCountList after;
  ASSERT_EQ(TerrainEdit::CollectVoxels(mTree, after, TerrainEdit::eBox, 3.0f, Ipt3(0, 0, 0), Ipt3(), false), 0);
  EXPECT_TRUE(after.empty());
}

TEST_F(TerrainEditTest, SettingRoundsTheBoxSizeUp)
{
  // 2.995 collects one cell but fills the 8 of size 3.
  ASSERT_EQ(TerrainEdit::SetShape(mTree, TerrainEdit::eBox, 2.995f, Ipt3(0, 0, 0), Ipt3(), 6), 0);
  // Collects with the full size 3, since collecting with 2.995 would look at one cell and miss the
  // other seven.
  MaterialCountList list;
  ASSERT_EQ(TerrainEdit::CollectVoxels(mTree, list, TerrainEdit::eBox, 3.0f, Ipt3(0, 0, 0), Ipt3(), false), 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].mCount, 8);
}

TEST_F(TerrainEditTest, OrientedBoxCountsEverySamplePointInside)
{
  // Sample points 0..3 on each axis (a scan span starts at the truncated entry distance, so the
  // x faces sit on whole units), cells 0 and 1 on each axis.
  mTree.SetVoxelAt(Ipt3(0, 0, 0), 7);
  std::vector<Fpt3> corners = BoxCorners(Fpt3(0.0f, -0.5f, -0.5f), Fpt3(4.0f, 3.5f, 3.5f));
  MaterialCountList list;
  ASSERT_EQ(TerrainEdit::CollectVoxelsInVolume(mTree, list, corners, Ipt3(0, 0, 0), false), 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].mValue, 7u);
  // The count is of sample points, not cells. There are 4 x 4 x 4 = 64 points over 8 cells, so one
  // filled cell counts 8 and the seven empty ones count 56.
  EXPECT_EQ(list[0].mCount, 8);
  MaterialCountList empty;
  ASSERT_EQ(TerrainEdit::CollectVoxelsInVolume(mTree, empty, corners, Ipt3(0, 0, 0), true), 0);
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].mCount, 7 * 8);

  // Filled about another origin: the eight cells of (10..13) and only those.
  ASSERT_EQ(TerrainEdit::FillVolume(mTree, corners, Ipt3(10, 10, 10), 8), 0);
  MaterialCountList filled;
  // The checking box reaches past the filled cells on both sides, so a count of 8 also shows that
  // no cell around them was changed. This box counts one sample per cell, unlike the volume above.
  ASSERT_EQ(TerrainEdit::CollectVoxels(mTree, filled, TerrainEdit::eBox, 10.0f, Ipt3(11, 11, 11), Ipt3(), false), 0);
  ASSERT_EQ(filled.size(), 1u);
  EXPECT_EQ(filled[0].mValue, 8u);
  EXPECT_EQ(filled[0].mCount, 8);
  EXPECT_EQ(mTree.GetVoxelAt(Ipt3(10, 10, 10)), 8u);
  EXPECT_EQ(mTree.GetVoxelAt(Ipt3(14, 10, 10)), 0u);
  ASSERT_EQ(TerrainEdit::FillVolume(mTree, corners, Ipt3(10, 10, 10), 0), 0);
  EXPECT_EQ(mTree.GetVoxelAt(Ipt3(12, 12, 12)), 0u);
}

TEST_F(TerrainEditTest, BadRequestsAreRefusedBeforeAnythingIsRead)
{
  LogCapture log;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case
  {
    int mShape;
    float mSize;
    Ipt3 mCentre;
    Ipt3 mExtension;
  };
  // Covers zero, negative, NaN, infinite and oversized sizes, an oversized extension, a centre
  // whose box would overflow, and an unknown shape number. NaN makes every ordered comparison
  // false, so a plain test for size <= 0 would let it through.
  const Case cases[] = {
    {TerrainEdit::eBox, 0.0f, Ipt3(), Ipt3()},
    {TerrainEdit::eBox, -3.0f, Ipt3(), Ipt3()},
    {TerrainEdit::eSphere, nan, Ipt3(), Ipt3()},
    {TerrainEdit::eSphere, inf, Ipt3(), Ipt3()},
    {TerrainEdit::eBox, 1.0e9f, Ipt3(), Ipt3()},
    {TerrainEdit::eBox, 3.0f, Ipt3(), Ipt3(0, 100000, 0)},
    {TerrainEdit::eBox, 3.0f, Ipt3(INT32_MAX, 0, 0), Ipt3()},
    {2, 3.0f, Ipt3(), Ipt3()},
  };
  // A witness inside the small boxes around the origin: the calls below clear with 0, so one that
  // got through there would wipe it.
  mTree.SetVoxelAt(Ipt3(0, 0, 0), 7);
  for (const Case& c : cases)
  {
    MaterialCountList list;
    Ipt3 lo;
    Ipt3 hi;
    EXPECT_EQ(TerrainEdit::GetShapeBox(c.mShape, c.mSize, c.mCentre, c.mExtension, lo, hi), -1) << c.mSize;
    EXPECT_EQ(TerrainEdit::CollectVoxels(mTree, list, c.mShape, c.mSize, c.mCentre, c.mExtension, false), -1);
    EXPECT_EQ(TerrainEdit::SetShape(mTree, c.mShape, c.mSize, c.mCentre, c.mExtension, 0), -1);
    EXPECT_TRUE(list.empty());
  }
  EXPECT_EQ(mTree.GetVoxelAt(Ipt3(0, 0, 0)), 7u);

  std::vector<Fpt3> good = BoxCorners(Fpt3(-1, -1, -1), Fpt3(1, 1, 1));
  // Seven corners, none, then two full copies that are spoiled below, one by a ninth corner and
  // one by a NaN coordinate.
  std::vector<std::vector<Fpt3>> volumes = {
    {good.begin(), good.begin() + 7},
    {},
    good,
    good,
  };
  volumes[2].push_back(Fpt3());
  volumes[3][5].mY = nan;
  for (const std::vector<Fpt3>& corners : volumes)
  {
    MaterialCountList list;
    Ipt3 lo;
    Ipt3 hi;
    EXPECT_EQ(TerrainEdit::GetVolumeBox(corners, Ipt3(), lo, hi), -1) << corners.size();
    EXPECT_EQ(TerrainEdit::CollectVoxelsInVolume(mTree, list, corners, Ipt3(), false), -1);
    EXPECT_EQ(TerrainEdit::FillVolume(mTree, corners, Ipt3(), 0), -1);
  }
  // The corners are good here; it is adding the origin's INT32_MIN to a corner at -1 that leaves
  // the 32-bit range.
  EXPECT_EQ(TerrainEdit::FillVolume(mTree, good, Ipt3(0, INT32_MIN, 0), 0), -1);
  EXPECT_EQ(mTree.GetVoxelAt(Ipt3(0, 0, 0)), 7u);
  EXPECT_TRUE(log.Contains("Terrain edit refused"));
}

TEST_F(TerrainEditTest, RequestBoxesHoldEverySample)
{
  Ipt3 lo;
  Ipt3 hi;
  // The negative extension moves only the low side: 10 - 1 - 4 = 5, while the high side stays at
  // 10 + 1 = 11.
  ASSERT_EQ(TerrainEdit::GetShapeBox(TerrainEdit::eBox, 3.0f, Ipt3(10, 0, 0), Ipt3(-4, 0, 0), lo, hi), 0);
  EXPECT_EQ(lo, Ipt3(5, -1, -1));
  EXPECT_EQ(hi, Ipt3(11, 1, 1));
  ASSERT_EQ(TerrainEdit::GetShapeBox(TerrainEdit::eSphere, 5.0f, Ipt3(0, 0, 0), Ipt3(), lo, hi), 0);
  EXPECT_EQ(lo, Ipt3(-3, -3, -3));
  EXPECT_EQ(hi, Ipt3(2, 2, 2));
  std::vector<Fpt3> corners = BoxCorners(Fpt3(0.0f, -0.5f, -0.5f), Fpt3(4.0f, 3.5f, 3.5f));
  // Corners are cut toward zero and widened by one unit. On x, 0 and 4 become -1 and 5, then 9 and
  // 15 about the origin; on y, -0.5 and 3.5 become -1 and 4.
  ASSERT_EQ(TerrainEdit::GetVolumeBox(corners, Ipt3(10, 0, 0), lo, hi), 0);
  EXPECT_EQ(lo, Ipt3(9, -1, -1));
  EXPECT_EQ(hi, Ipt3(15, 4, 4));
}

TEST(MiningYieldTest, MergeAddsOrAppends)
{
  MaterialCountList tally = {{5, 10}};
  // Value 5 is already in the tally, so 10 + 3 = 13 in place; 9 is new and goes to the end.
  MiningYield::Merge(tally, {{5, 3}, {9, 1}});
  ASSERT_EQ(tally.size(), 2u);
  EXPECT_EQ(tally[0].mValue, 5u);
  EXPECT_EQ(tally[0].mCount, 13);
  EXPECT_EQ(tally[1].mValue, 9u);
  EXPECT_EQ(tally[1].mCount, 1);
}

TEST(MiningYieldTest, GrantCreditsWaterByItsLevel)
{
  std::vector<std::pair<int32_t, float>> credits;
  // An amount is the count times the scale, so 64 samples of 7 give 1.0. Value 2 is credited as
  // material 4 at half weight: 8 / 64 / 2 = 0.0625. Credits follow the order of the list and are
  // not merged, so material 4 is reported twice.
  MiningYield::Grant({{2, 8}, {7, 64}, {4, 1}}, 1.0f / 64.0f,
    [&credits](int32_t material, float amount) { credits.emplace_back(material, amount); });
  ASSERT_EQ(credits.size(), 3u);
  EXPECT_EQ(credits[0].first, 4);
  EXPECT_FLOAT_EQ(credits[0].second, 0.0625f);
  EXPECT_EQ(credits[1].first, 7);
  EXPECT_FLOAT_EQ(credits[1].second, 1.0f);
  EXPECT_EQ(credits[2].first, 4);
  EXPECT_FLOAT_EQ(credits[2].second, 1.0f / 64.0f);
  credits.clear();
  MiningYield::Grant({}, 1.0f, [&credits](int32_t material, float amount) { credits.emplace_back(material, amount); });
  EXPECT_TRUE(credits.empty());
}

TEST(MiningYieldTest, SortOrdersByIdThenCount)
{
  MaterialCountList list = {{7, 3}, {5, 1}, {9, 2}, {5, 0}, {2, 8}, {7, 1}, {12, 4}, {3, 3}};
  // Both bounds are inclusive, hence the size minus one. The repeated 5 and 7 entries start with
  // the larger count first, so they show that ties are ordered by count.
  MiningYield::SortById(list, 0, int(list.size()) - 1);
  const MaterialCountList expected = {{2, 8}, {3, 3}, {5, 0}, {5, 1}, {7, 1}, {7, 3}, {9, 2}, {12, 4}};
  ASSERT_EQ(list.size(), expected.size());
  for (size_t i = 0; i < list.size(); ++i)
  {
    EXPECT_EQ(list[i].mValue, expected[i].mValue) << i;
    EXPECT_EQ(list[i].mCount, expected[i].mCount) << i;
  }
  MaterialCountList one = {{4, 4}};
  // Equal bounds are a range of one element, which has to come back unchanged.
  MiningYield::SortById(one, 0, 0);
  EXPECT_EQ(one[0].mValue, 4u);
}
