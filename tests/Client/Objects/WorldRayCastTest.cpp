// The world ray cast over a loaded voxel store with a pond, placed cubes, skinned players and NPCs,
// the local player and world objects with and without part matrices.

#include "ClientCombatWorld.h"

#include "Client/Objects/WorldRayCast.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// A vertical segment down from this height.
constexpr float kTop = 30.0f;

class WorldRayCastTest : public ClientCombatTest
{
protected:
  static std::vector<RayHit> Down(float x, float y, float length, bool water = false, bool local = false)
  {
    std::vector<RayHit> hits;
    RayCastWorld(Fpt3(x, y, kTop), Fpt3(0, 0, -1), length, hits, water, local);
    return hits;
  }

  static std::vector<RayHitKind> Kinds(const std::vector<RayHit>& hits)
  {
    std::vector<RayHitKind> kinds;
    for (const RayHit& hit : hits)
      kinds.push_back(hit.mKind);
    return kinds;
  }
};

TEST_F(WorldRayCastTest, WaterAddsAHitPerGridPositionOnlyWhenAskedAndTheFirstSolidVoxelEndsTheWalk)
{
  const Fpt3 start(1.5f, 1.5f, 10.0f);
  std::vector<RayHit> dry;
  RayCastWorld(start, Fpt3(0, 0, -1), 20.0f, dry, false, false);
  ASSERT_EQ(dry.size(), 1u);
  EXPECT_EQ(dry[0].mKind, eRayHitVoxel);
  EXPECT_EQ(dry[0].mReference.mMaterial, kGround);
  EXPECT_EQ(dry[0].mCell, Ipt3(1, 1, -1));
  EXPECT_EQ(dry[0].mPoint, Fpt3(1, 1, -1));
  EXPECT_FLOAT_EQ(dry[0].mFraction, (Fpt3(1, 1, -1) - start).Length() / 20.0f);

  std::vector<RayHit> wet;
  RayCastWorld(start, Fpt3(0, 0, -1), 20.0f, wet, true, false);
  ASSERT_EQ(wet.size(), 5u);
  for (int i = 0; i < 4; ++i)
  {
    EXPECT_EQ(wet[size_t(i)].mReference.mMaterial, kWater);
    EXPECT_EQ(wet[size_t(i)].mCell, Ipt3(1, 1, 3 - i));
  }
  EXPECT_EQ(wet[4].mReference.mMaterial, kGround);
  for (size_t i = 1; i < wet.size(); ++i)
    EXPECT_LT(wet[i - 1].mFraction, wet[i].mFraction);
}

TEST_F(WorldRayCastTest, UnloadedChunksReadAsAir)
{
  // No chunk was streamed around x = 100 although the world reaches there.
  EXPECT_TRUE(Down(100.5f, 100.5f, 60.0f, true).empty());
}

TEST_F(WorldRayCastTest, ACubeCountsOnlyBeforeTheSegmentsEnd)
{
  // A cube of edge 4 whose top face lies at z = 12, 18 below the start.
  ASSERT_EQ(mCubes.AddCube(Fpt3(10, 10, 10), 4.0f, 9), 0);
  const struct
  {
    float mLength;
    bool mHit;
  } cases[] = {{17.0f, false}, {18.0f, false}, {18.5f, true}};
  for (const auto& c : cases)
  {
    std::vector<RayHit> hits = Down(9.5f, 9.5f, c.mLength);
    ASSERT_EQ(hits.size(), c.mHit ? 1u : 0u) << c.mLength;
    if (!c.mHit)
      continue;
    EXPECT_EQ(hits[0].mKind, eRayHitCube);
    EXPECT_EQ(hits[0].mReference.mMaterial, 9u);
    EXPECT_NEAR(hits[0].mFraction, 18.0f / c.mLength, 1e-5f);
    // The point lies a thousandth of the segment inside the cube.
    EXPECT_NEAR(hits[0].mPoint.mZ, 12.0f - 0.001f * c.mLength, 1e-4f);
    EXPECT_EQ(hits[0].mCell, Ipt3(9, 9, 11));
  }
}

TEST_F(WorldRayCastTest, AnAlmostZeroDirectionSkipsTheCubes)
{
  ASSERT_EQ(mCubes.AddCube(Fpt3(10, 10, 10), 4.0f, 9), 0);
  // The same segment as a long stretch of a tiny direction: the cubes are not looked at, and the
  // terrain walk stays in its start cell.
  std::vector<RayHit> hits;
  RayCastWorld(Fpt3(9.5f, 9.5f, kTop), Fpt3(0, 0, -1.0e-4f), 185000.0f, hits, true, false);
  EXPECT_TRUE(hits.empty());
}

TEST_F(WorldRayCastTest, OtherPlayersAreHitOnTheirAnimatedBodyWhileAlive)
{
  Entity& player = AddPlayer(1, Fpt3(-20.5f, -20.5f, 0));
  std::vector<RayHit> hits = Down(-20.0f, -20.0f, 30.0f);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].mKind, eRayHitPlayer);
  EXPECT_EQ(hits[0].mReference.mEntity, &player);
  // The animation lifts the body to z = 5; at rest it would lie at 0.
  EXPECT_NEAR(hits[0].mFraction, (kTop - kBodyLift) / 30.0f, 1e-5f);
  EXPECT_NEAR(hits[0].mPoint.mZ, kBodyLift, 1e-4f);
  EXPECT_EQ(hits[0].mCell, Ipt3(-20, -20, 5));

  // A hit exactly at the segment's end does not count.
  EXPECT_TRUE(Down(-20.0f, -20.0f, kTop - kBodyLift).empty());
  player.mAlive = false;
  EXPECT_TRUE(Down(-20.0f, -20.0f, 30.0f).empty());
  player.mAlive = true;
  player.mBody.mBodyModel = nullptr;
  EXPECT_TRUE(Down(-20.0f, -20.0f, 30.0f).empty());
}

TEST_F(WorldRayCastTest, NPCsAreHitOnTheirAnimatedBodyAtTheirScale)
{
  NPC& npc = AddNPC(5, Fpt3(20.5f, -20.5f, 0), 2.0f);
  std::vector<RayHit> hits = Down(23.0f, -20.0f, 30.0f);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].mKind, eRayHitNPC);
  EXPECT_EQ(hits[0].mReference.mNPC, &npc);
  // Twice the size: lifted to z = 10, and 3 units off its axis is still on the square.
  EXPECT_NEAR(hits[0].mPoint.mZ, 2.0f * kBodyLift, 1e-4f);
  EXPECT_NEAR(hits[0].mFraction, (kTop - 2.0f * kBodyLift) / 30.0f, 1e-5f);
}

TEST_F(WorldRayCastTest, TheLocalPlayerIsHitOnlyWhenAskedAndOnceItHasABody)
{
  EXPECT_TRUE(Down(10.5f, -10.5f, 30.0f, false, true).empty());
  GiveLocalBody(Fpt3(10.5f, -10.5f, 0));
  EXPECT_TRUE(Down(10.5f, -10.5f, 30.0f, false, false).empty());
  std::vector<RayHit> hits = Down(10.5f, -10.5f, 30.0f, false, true);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].mKind, eRayHitLocalPlayer);
  EXPECT_EQ(hits[0].mReference.mEntity, nullptr);
  EXPECT_NEAR(hits[0].mPoint.mZ, kBodyLift, 1e-4f);
}

// The test models' bounds reach half a unit from their origin corner, their squares one unit:
// rays go down a quarter unit inside both.
TEST_F(WorldRayCastTest, ObjectsWithoutPartMatricesAddTheirNearestHit)
{
  Object* box = Place("plain", Fpt3(-10, 10, 2));
  Object* rock = Place("rock", Fpt3(-20, 10, 2));
  ASSERT_NE(box, nullptr);
  ASSERT_NE(rock, nullptr);
  std::vector<RayHit> hits = Down(-9.75f, 10.25f, 30.0f);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].mKind, eRayHitObject);
  EXPECT_EQ(hits[0].mReference.mObject, box);
  EXPECT_NEAR(hits[0].mFraction, 28.0f / 30.0f, 1e-5f);
  // The rock's two squares, at 2 and 4: the upper one only.
  hits = Down(-19.75f, 10.25f, 30.0f);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].mReference.mObject, rock);
  EXPECT_NEAR(hits[0].mPoint.mZ, 4.0f, 1e-4f);
}

TEST_F(WorldRayCastTest, AnObjectWithPartMatricesAddsAHitForEveryPartHit)
{
  Object* rock = Place("rock", Fpt3(-20, 10, 2));
  ASSERT_NE(rock, nullptr);
  Matrix lifted;
  lifted.mPos = Fpt3(0, 0, 3);
  rock->SetMeshAnimation(0, Matrix());
  rock->SetMeshAnimation(1, lifted);
  std::vector<RayHit> hits = Down(-19.75f, 10.25f, 30.0f);
  ASSERT_EQ(Kinds(hits), (std::vector<RayHitKind>{eRayHitObject, eRayHitObject}));
  EXPECT_NEAR(hits[0].mPoint.mZ, 7.0f, 1e-4f); // the second square, lifted by its matrix
  EXPECT_NEAR(hits[1].mPoint.mZ, 2.0f, 1e-4f);

  // Parts whose placements lie far from the segment add nothing, whatever their triangles.
  Matrix away;
  away.mPos = Fpt3(100, 0, 0);
  rock->SetMeshAnimation(0, away);
  rock->SetMeshAnimation(1, away);
  EXPECT_TRUE(Down(-19.75f, 10.25f, 30.0f).empty());
}

TEST_F(WorldRayCastTest, HitsOfEveryKindComeSortedAlongTheSegment)
{
  ASSERT_NE(Place("plain", Fpt3(4, 4, 8)), nullptr);
  NPC& buried = AddNPC(2, Fpt3(4.5f, 4.5f, -10.0f));
  std::vector<RayHit> hits;
  RayCastWorld(Fpt3(4.25f, 4.25f, 10.0f), Fpt3(0, 0, -1), 20.0f, hits, true, false);
  ASSERT_EQ(Kinds(hits), (std::vector<RayHitKind>{eRayHitObject, eRayHitVoxel, eRayHitVoxel, eRayHitVoxel,
                                                   eRayHitVoxel, eRayHitVoxel, eRayHitNPC}));
  EXPECT_EQ(hits.back().mReference.mNPC, &buried);
  EXPECT_TRUE(std::is_sorted(hits.begin(), hits.end(),
                             [](const RayHit& a, const RayHit& b) { return a.mFraction < b.mFraction; }));
}

TEST_F(WorldRayCastTest, ASegmentThatHitsNothingAppendsNothing)
{
  std::vector<RayHit> hits(1);
  hits[0].mFraction = 0.5f;
  RayCastWorld(Fpt3(200.5f, 200.5f, 50.0f), Fpt3(1, 0, 0), 10.0f, hits, true, true);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].mFraction, 0.5f);
}

TEST_F(WorldRayCastTest, SegmentsThatAreNotNumbersOrHaveNoLengthEndQuietly)
{
  AddPlayer(1, Fpt3(1.5f, 1.5f, 0));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (Fpt3 start : {Fpt3(nan, 1, 1), Fpt3(inf, 1, 1)})
  {
    std::vector<RayHit> hits;
    RayCastWorld(start, Fpt3(0, 0, -1), 20.0f, hits, true, true);
    EXPECT_TRUE(hits.empty());
  }
  std::vector<RayHit> hits;
  RayCastWorld(Fpt3(1.5f, 1.5f, 10), Fpt3(0, 0, nan), 20.0f, hits, true, true);
  RayCastWorld(Fpt3(1.5f, 1.5f, 10), Fpt3(0, 0, -1), inf, hits, true, true);
  EXPECT_TRUE(hits.empty());
  // No length: the start cell alone, at fraction 0.
  RayCastWorld(Fpt3(1.5f, 1.5f, -3.0f), Fpt3(0, 0, -1), 0.0f, hits, true, true);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].mKind, eRayHitVoxel);
  EXPECT_EQ(hits[0].mFraction, 0.0f);
}
} // namespace
