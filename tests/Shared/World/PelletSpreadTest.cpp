// The shared shot arithmetic: pellet directions from the seed, worn weapons, the G7 drag table and
// the cells a blast carves from placed cubes.

#include "Shared/Foundation/NoiseVolume.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/World/BallisticDrag.h"
#include "Shared/World/CubeBlast.h"
#include "Shared/World/CubeTree.h"
#include "Shared/World/CubeTreeNode.h"
#include "Shared/World/PelletSpread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// The hash scaled to a fraction of 2^32 gives the tilt away from +z: 13763051 / 4294967296 is
// about 0.0032, and times a spread of 0.5 that is about 0.0016 radians.
TEST(PelletSpreadTest, SeedZeroGivesTheKnownFirstHashAndTilt)
{
  EXPECT_EQ(PelletSpread::Hash(0), 13763051u);
  const float spread = 0.5f;
  PelletSpread pellets(0, spread);
  Fpt3 first = pellets.Next();
  float tilt = 13763051.0f / 4294967296.0f * spread;
  EXPECT_NEAR(first.mZ, std::cos(tilt), 1e-6f);
  // Taking the length of x and y together checks the tilt alone, so the turn about the z axis is
  // not pinned to a value here.
  EXPECT_NEAR(std::hypot(first.mX, first.mY), std::sin(tilt), 1e-6f);
  // One pellet moves the seed on by two hashes: Hash(0) sets the tilt, and the hash of that result
  // is what Seed returns afterwards.
  EXPECT_EQ(pellets.Seed(), PelletSpread::Hash(13763051u)) << "the next pellet starts from the turn's hash";
}

TEST(PelletSpreadTest, TheSameSeedGivesTheSamePelletsInsideTheCone)
{
  const float spread = 0.2f;
  PelletSpread a(12345, spread);
  PelletSpread b(12345, spread);
  PelletSpread other(12346, spread);
  bool differs = false;
  for (int pellet = 0; pellet < 8; ++pellet)
  {
    Fpt3 p = a.Next();
    Fpt3 q = b.Next();
    EXPECT_EQ(p, q) << pellet;
    EXPECT_NEAR(p.Length(), 1.0f, 1e-5f);
    // Cosine falls as the angle grows, so a z of at least cos(spread) means a tilt of at most
    // spread. The small slack absorbs float rounding.
    EXPECT_GE(p.mZ, std::cos(spread) - 1e-6f) << "inside the cone";
    // Once one pellet differs, the short circuit stops drawing from the other spread, so the two
    // sequences are compared in step only up to their first difference.
    differs = differs || !(other.Next() == p);
  }
  EXPECT_TRUE(differs);
}

TEST(PelletSpreadTest, WornWeaponsShootSlowerAndWider)
{
  const float attackSpread = 0.1f;
  const struct
  {
    float mCondition;
    float mSpeed;
    // Condition 0.33 still gives the values of an unworn weapon. At 0 the speed drops from 100 to
    // 60.4 and the spread grows to 0.15 + 2.97 x 0.1 = 0.447, an increase that scales with
    // attackSpread and not with the base spread.
    float mSpread;
  } cases[] = {{1.0f, 100.0f, 0.15f}, {0.33f, 100.0f, 0.15f}, {0.0f, 60.4f, 0.15f + 2.97f * attackSpread}};
  for (const auto& c : cases)
  {
    PelletSpread::Ballistics shot = PelletSpread::Worn({100.0f, 0.15f}, attackSpread, c.mCondition);
    EXPECT_NEAR(shot.mSpeed, c.mSpeed, 1e-3f) << c.mCondition;
    EXPECT_NEAR(shot.mSpread, c.mSpread, 1e-5f) << c.mCondition;
  }
}

TEST(BallisticDragTest, EntriesBySpeed)
{
  // A negative speed and NaN must both land on entry 0. NaN needs its own handling before any
  // conversion to an integer, because that conversion is undefined in C++.
  const struct
  {
    float mSpeed;
    int32_t mEntry;
    float mCoefficient;
  } cases[] = {
    {0.0f, 0, 0.1198f},     {1130.0f, 20, 0.3803f}, {3000.0f, 53, 0.2615f},
    {5700.0f, 100, 0.1618f}, {-5.0f, 0, 0.1198f},   {std::nanf(""), 0, 0.1198f},
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(BallisticDrag::Entry(c.mSpeed), c.mEntry) << c.mSpeed;
    EXPECT_FLOAT_EQ(BallisticDrag::AtSpeed(c.mSpeed), c.mCoefficient) << c.mSpeed;
  }
}

TEST(CubeBlastTest, CellsGrowWithStrengthAndTheExtentIsCapped)
{
  // The cell count fits twice the extent divided by the cell size, plus one for the centre: 2 x 4
  // / 4 + 1 = 3 and 2 x 4 / 0.5 + 1 = 17. A zero extent, a zero strength or a NaN strength gives
  // no cells at all.
  const struct
  {
    int32_t mExtent;
    float mStrength;
    float mCell;
    int32_t mCells;
    int32_t mExtentUsed;
  } cases[] = {
    {4, 30.0f, 4.0f, 3, 4},
    {4, 1.0f, 0.5f, 17, 4},
    {1000, 30.0f, 4.0f, 33, CubeBlast::kMaxExtent},
    {0, 30.0f, 0.5f, 0, 0},
    {4, 0.0f, 0.5f, 0, 4},
    {4, std::nanf(""), 0.5f, 0, 4},
  };
  for (const auto& c : cases)
  {
    CubeBlast blast(c.mExtent, c.mStrength, Fpt3(1, 2, 3));
    EXPECT_EQ(blast.GetCellSize(), c.mCell) << c.mExtent << " " << c.mStrength;
    EXPECT_EQ(blast.GetCellsPerAxis(), c.mCells) << c.mExtent << " " << c.mStrength;
    EXPECT_EQ(blast.GetExtent(), c.mExtentUsed) << c.mExtent << " " << c.mStrength;
  }
}

TEST(CubeBlastTest, TheCarvedCellsLieInsideTheNoisySphere)
{
  auto noise = std::make_unique<NoiseVolume>();
  std::vector<Fpt3> none;
  CubeBlast blast(4, 10.0f, Fpt3(10, 20, 30));
  blast.Collect(*noise, none);
  EXPECT_TRUE(none.empty()) << "an unbuilt lattice carves nothing";
  noise->Build();
  std::vector<Fpt3> cells;
  blast.Collect(*noise, cells);
  ASSERT_FALSE(cells.empty());
  // Noise lies in [0, 1]: every cell within 2.6 x strength / 2 of the centre, every cell within
  // 0.6 x strength / 2 carved.
  size_t inner = 0;
  for (Fpt3 cell : cells)
  {
    float distance = (cell - Fpt3(10, 20, 30)).Length();
    EXPECT_LT(distance, 2.6f * 10.0f * 0.5f);
    // The inner radius is 0.6 x 10 / 2 = 3, the distance within which even the lowest noise value
    // still carves.
    inner += distance < 3.0f ? 1 : 0;
  }
  // With cells one unit apart, this counts the whole-number offsets whose squared length is 8 or
  // less: 1 + 6 + 12 + 8 + 6 + 24 + 24 + 12 = 93.
  EXPECT_EQ(inner, 93u) << "every cell of size 1 closer than 3 units to the centre";
  std::vector<Fpt3> again;
  CubeBlast(4, 10.0f, Fpt3(10, 20, 30)).Collect(*noise, again);
  // Comparing the vectors also requires the same order of cells, not just the same set.
  EXPECT_EQ(again, cells) << "the same blast carves the same cells";
}
// Carving a tree removes exactly what removing every collected cell removes, whether the cubes
// lie far away, at the edge of the blast's reach, inside it, in great numbers or all around it.
TEST(CubeBlastTest, CarvingLeavesTheTreeThatRemovingEveryCellLeaves)
{
  auto noise = std::make_unique<NoiseVolume>();
  noise->Build();
  using Tree = CubeTree<PlainCubeNode>;
  struct Case
  {
    const char* mName;
    std::vector<std::pair<Fpt3, float>> mCubes; // centre, edge
    int32_t mExtent;
    float mStrength;
  };
  std::vector<std::pair<Fpt3, float>> many;
  // Lays out 5 x 4 x 2 cubes of edge 0.5 one unit apart, so none touch. For example i = 27 gives x
  // = 2 - 2 = 0, y = 1 - 2 = -1 and z = 1 + 0.25 = 1.25.
  for (int i = 0; i < 40; ++i)
    many.push_back({Fpt3(float(i % 5) - 2.0f, float(i / 5 % 4) - 2.0f, float(i / 20) + 0.25f), 0.5f});
  const Case cases[] = {
    {"a cube far away", {{Fpt3(40, 40, 40), 4.0f}}, 3, 3.0f},
    {"a cube just within reach", {{Fpt3(5.5f, 0.5f, 0.5f), 1.0f}}, 4, 10.0f},
    {"a cube just beyond reach", {{Fpt3(7.0f, 0.5f, 0.5f), 1.0f}}, 4, 10.0f},
    {"two cubes inside", {{Fpt3(1, 1, 1), 2.0f}, {Fpt3(-2, 2, 0.5f), 1.0f}}, 3, 4.0f},
    {"more small cubes than it tests one by one", many, 2, 3.0f},
    {"one large cube around the blast", {{Fpt3(8, 8, 8), 16.0f}}, 5, 12.0f},
    {"a wide blast of large cells", {{Fpt3(20, 4, 4), 8.0f}, {Fpt3(-3, -3, 1), 2.0f}}, 30, 45.0f},
  };
  for (const Case& c : cases)
  {
    Tree carved;
    Tree plain;
    for (const auto& [centre, edge] : c.mCubes)
    {
      // Both trees must start out equal for the comparison below to mean anything, so a failed add
      // ends the whole test.
      ASSERT_EQ(carved.AddCube(centre, edge, 3), 0) << c.mName;
      ASSERT_EQ(plain.AddCube(centre, edge, 3), 0) << c.mName;
    }
    const CubeBlast blast(c.mExtent, c.mStrength, Fpt3(0.3f, 0.6f, 0.2f));
    blast.Carve(carved, *noise);
    std::vector<Fpt3> cells;
    blast.Collect(*noise, cells);
    for (Fpt3 cell : cells)
      plain.RemoveCube(cell, blast.GetCellSize());
    // The trees are compared through the bytes they write, so a difference in the written form
    // fails the case even if both trees fill the same space.
    PacketData a;
    PacketData b;
    carved.Write(a);
    plain.Write(b);
    EXPECT_EQ(a.mData, b.mData) << c.mName;
  }
}
} // namespace
