// The shared shot arithmetic: pellet directions from the seed, worn weapons, the G7 drag table and
// the cells a blast carves from placed cubes.

#include "Shared/Foundation/NoiseVolume.h"
#include "Shared/World/BallisticDrag.h"
#include "Shared/World/CubeBlast.h"
#include "Shared/World/PelletSpread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
TEST(PelletSpreadTest, SeedZeroGivesTheKnownFirstHashAndTilt)
{
  EXPECT_EQ(PelletSpread::Hash(0), 13763051u);
  const float spread = 0.5f;
  PelletSpread pellets(0, spread);
  Fpt3 first = pellets.Next();
  float tilt = 13763051.0f / 4294967296.0f * spread;
  EXPECT_NEAR(first.mZ, std::cos(tilt), 1e-6f);
  EXPECT_NEAR(std::hypot(first.mX, first.mY), std::sin(tilt), 1e-6f);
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
    EXPECT_GE(p.mZ, std::cos(spread) - 1e-6f) << "inside the cone";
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
    inner += distance < 3.0f ? 1 : 0;
  }
  EXPECT_EQ(inner, 93u) << "every cell of size 1 closer than 3 units to the centre";
  std::vector<Fpt3> again;
  CubeBlast(4, 10.0f, Fpt3(10, 20, 30)).Collect(*noise, again);
  EXPECT_EQ(again, cells) << "the same blast carves the same cells";
}
} // namespace
