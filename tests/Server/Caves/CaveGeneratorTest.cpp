#include "Server/Caves/CaveGenerator.h"
#include "Server/Caves/ChunkFlood.h"

#include "Server/Engine/EngineThread.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Foundation/Random.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
int64_t DistanceSquared(Ipt3 a, Ipt3 b)
{
  int64_t dx = a.mX - b.mX;
  int64_t dy = a.mY - b.mY;
  int64_t dz = a.mZ - b.mZ;
  return dx * dx + dy * dy + dz * dz;
}

class CaveGeneratorTest : public testing::Test
{
protected:
  void SetUp() override { Random::Seed(11); }

  WorldMap mMap;
  ServerVoxelOctTree mTree;
  EngineThread mEngine;
  ChunkFlood mFlood{mTree, mEngine};
  CaveGenerator mCaves{mMap, mFlood};
};

TEST_F(CaveGeneratorTest, PointsLieInsideTheirBranch)
{
  std::vector<CavePoint*> points;
  mCaves.FindPointsNear(points, Ipt3(100, -200, 37), 50);
  std::vector<CaveTreeBranch*> branches;
  mCaves.Root().CollectBranchesAtLevel(branches, Ipt3(-8192, -8192, -8192), Ipt3(8191, 8191, 8191), 3);
  ASSERT_FALSE(branches.empty());
  for (CaveTreeBranch* branch : branches)
  {
    ASSERT_EQ(branch->mPoints.size(), 10u);
    for (const CavePoint& point : branch->mPoints)
    {
      EXPECT_TRUE(point.mPosition.mX >= branch->mCentre.mX - 32 && point.mPosition.mX < branch->mCentre.mX + 32);
      EXPECT_TRUE(point.mPosition.mY >= branch->mCentre.mY - 32 && point.mPosition.mY < branch->mCentre.mY + 32);
      EXPECT_TRUE(point.mPosition.mZ >= branch->mCentre.mZ - 32 && point.mPosition.mZ < branch->mCentre.mZ + 32);
      EXPECT_FALSE(point.mIsCave);
    }
  }
}

TEST_F(CaveGeneratorTest, FindPointsNearGivesEveryPointWithinTheRadius)
{
  const Ipt3 cell(-5, 70, 300);
  std::vector<CavePoint*> points;
  mCaves.FindPointsNear(points, cell, 50);
  ASSERT_FALSE(points.empty());
  // Every point made so far within the radius is listed once, and nothing beyond it.
  std::vector<CaveTreeBranch*> branches;
  mCaves.Root().CollectBranchesAtLevel(branches, Ipt3(-8192, -8192, -8192), Ipt3(8191, 8191, 8191), 3);
  std::set<CavePoint*> expected;
  for (CaveTreeBranch* branch : branches)
    for (CavePoint& point : branch->mPoints)
      if (DistanceSquared(point.mPosition, cell) < 2500)
        expected.insert(&point);
  EXPECT_EQ(std::set<CavePoint*>(points.begin(), points.end()), expected);
  EXPECT_EQ(points.size(), expected.size());
}

TEST_F(CaveGeneratorTest, TheSearchWidensUntilItFindsAndStopsFarOutside)
{
  std::vector<CavePoint*> points;
  // A radius too small to hold a point within radius² - 1024 doubles until it does.
  mCaves.FindPointsNear(points, Ipt3(0, 0, 0), 10);
  EXPECT_FALSE(points.empty());
  // Far outside the root no point is ever near: the search gives up.
  mCaves.FindPointsNear(points, Ipt3(1 << 20, 0, 0), 50);
  EXPECT_TRUE(points.empty());
}

// The search among the points already made creates nothing and draws nothing: it fails while a
// cube in reach has no points, and once all have them it finds what the making search finds.
TEST_F(CaveGeneratorTest, TheSearchAmongMadePointsFailsUntilEveryCubeInReachIsMade)
{
  const Ipt3 cell(40, -70, 10);
  std::vector<CavePoint*> made;
  Random::Seed(5);
  EXPECT_FALSE(mCaves.FindMadePointsNear(made, cell, 50));
  const int firstDraw = Random::Next();
  Random::Seed(5);
  EXPECT_EQ(Random::Next(), firstDraw);

  std::vector<CavePoint*> points;
  mCaves.FindPointsNear(points, cell, 50);
  ASSERT_FALSE(points.empty());
  ASSERT_TRUE(mCaves.FindMadePointsNear(made, cell, 50));
  EXPECT_EQ(made, points);
  // A box further along reaches cubes not made yet.
  EXPECT_FALSE(mCaves.FindMadePointsNear(made, cell + Ipt3(256, 0, 0), 50));
}

TEST_F(CaveGeneratorTest, NearestPointTakesTheFirstOfEquals)
{
  CavePoint a{Ipt3(2, 0, 0)};
  CavePoint b{Ipt3(-2, 0, 0)};
  CavePoint c{Ipt3(0, 3, 0)};
  EXPECT_EQ(CaveGenerator::NearestPoint({&c, &a, &b}, Ipt3(0, 0, 0)), &a);
  EXPECT_EQ(CaveGenerator::NearestPoint({&c, &b, &a}, Ipt3(0, 0, 0)), &b);
  EXPECT_EQ(CaveGenerator::NearestPoint({}, Ipt3(0, 0, 0)), nullptr);
}

TEST_F(CaveGeneratorTest, MarkPathMarksEachPointOnce)
{
  std::vector<CavePoint*> marked;
  mCaves.MarkPath(Fpt3(0, 0, 0), Fpt3(200, 40, -60), 5.0f, 0.3f, marked);
  ASSERT_GT(marked.size(), 3u);
  EXPECT_EQ(std::set<CavePoint*>(marked.begin(), marked.end()).size(), marked.size());
  for (CavePoint* point : marked)
    EXPECT_TRUE(point->mIsCave);
  // The first marked point is the one nearest to the start.
  std::vector<CavePoint*> candidates;
  mCaves.FindPointsNear(candidates, Ipt3(0, 0, 0), 50);
  EXPECT_EQ(marked.front(), CaveGenerator::NearestPoint(candidates, Ipt3(0, 0, 0)));
}
} // namespace
