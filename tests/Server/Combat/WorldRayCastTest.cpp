// The world ray cast against the objects' flat test world (solid below z = 0), placed cubes, users
// in game with the avatar model and live NPCs stepped as the engine does.

#include "CombatTestWorld.h"
#include "Server/Combat/WorldRayCast.h"

#include <algorithm>

namespace {
// A vertical segment through (x, y) from z = 20 down to z = -20.
constexpr float kTop = 20.0f;
constexpr float kDrop = 40.0f;

class WorldRayCastTest : public CombatServerTest
{
protected:
  static std::vector<RayHit> Down(float x, float y, int32_t tick = -1)
  {
    std::vector<RayHit> hits;
    RayCastWorld(Fpt3(x, y, kTop), Fpt3(0, 0, -1), kDrop, hits, tick);
    return hits;
  }
  static size_t Count(const std::vector<RayHit>& hits, RayHit::Kind kind)
  {
    return size_t(std::count_if(hits.begin(), hits.end(), [&](const RayHit& hit) { return hit.mKind == kind; }));
  }
};

TEST_F(WorldRayCastTest, WaterHitsThenOneSolidHitAndLaterKindsAfterIt)
{
  mVoxels.SetVoxelAt(Ipt3(4, 4, 2), 4);
  NPC* buried = Spawn("disc", Fpt3(4.5f, 4.5f, -10.0f));
  ASSERT_NE(buried, nullptr);

  std::vector<RayHit> hits = Down(4.5f, 4.5f);

  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits[0].mKind, RayHit::eVoxel);
  EXPECT_EQ(hits[0].mMaterial, 4u);
  EXPECT_EQ(hits[0].mCell, Ipt3(4, 4, 3));
  EXPECT_EQ(hits[1].mMaterial, 4u);
  EXPECT_EQ(hits[1].mCell, Ipt3(4, 4, 2));
  EXPECT_EQ(hits[2].mKind, RayHit::eVoxel);
  EXPECT_GT(hits[2].mMaterial, WorldRayCast::kLastWater);
  EXPECT_EQ(hits[2].mCell.mZ, -1);
  EXPECT_EQ(hits[3].mKind, RayHit::eNPC);
  EXPECT_EQ(hits[3].mNPC, buried);
  EXPECT_NEAR(hits[3].mFraction, 30.0f / kDrop, 1e-4f);
  for (size_t i = 1; i < hits.size(); ++i)
    EXPECT_LE(hits[i - 1].mFraction, hits[i].mFraction);
}

TEST_F(WorldRayCastTest, ACubeCountsOnlyBeforeTheSegmentsEnd)
{
  // A cube of edge 4 whose top face lies at z = 12.
  ASSERT_EQ(mCubes.AddCube(Fpt3(10, 10, 10), 4.0f, 9), 0);
  const struct
  {
    float mLength;
    size_t mCubeHits;
  } cases[] = {{8.0f, 0u}, {7.0f, 0u}, {8.5f, 1u}};
  for (const auto& c : cases)
  {
    std::vector<RayHit> hits;
    RayCastWorld(Fpt3(9.5f, 9.5f, kTop), Fpt3(0, 0, -1), c.mLength, hits, -1);
    ASSERT_EQ(Count(hits, RayHit::eCube), c.mCubeHits) << c.mLength;
    if (c.mCubeHits == 0)
      continue;
    EXPECT_EQ(hits[0].mMaterial, 9u);
    EXPECT_NEAR(hits[0].mFraction, 8.0f / c.mLength, 1e-4f);
    // The point lies a thousandth of the segment inside the cube.
    EXPECT_NEAR(hits[0].mPoint.mZ, 12.0f - 0.001f * c.mLength, 1e-4f);
  }
}

TEST_F(WorldRayCastTest, NPCsStandWhereTheTickSawThem)
{
  // The disc moves 20 units a step along x, so each of the last ten steps has a place of its own.
  auto placeAt = [](int32_t step) { return Fpt3(-100.0f + float(step % 10) * 20.0f, 0.0f, 0.0f); };
  NPC* old = Spawn("disc", placeAt(0));
  ASSERT_NE(old, nullptr);
  NPC* young = nullptr;
  for (int32_t step = 0; step < 105; ++step)
  {
    if (step == 102)
      young = Spawn("disc", Fpt3(60.0f, 60.0f, 0.0f));
    old->mModelView.mPos = placeAt(step);
    Step();
  }
  // 105 steps filled the ring once and five more: the tick five steps before the newest is 99.
  const int32_t fiveStepsAgo = 99;
  auto hitsNPC = [](const std::vector<RayHit>& hits, const NPC* npc) {
    return std::any_of(hits.begin(), hits.end(), [&](const RayHit& hit) { return hit.mNPC == npc; });
  };
  Fpt3 then = placeAt(99);
  Fpt3 now = old->Position();
  EXPECT_TRUE(hitsNPC(Down(then.mX + 0.1f, then.mY + 0.1f, fiveStepsAgo), old));
  EXPECT_FALSE(hitsNPC(Down(now.mX + 0.1f, now.mY + 0.1f, fiveStepsAgo), old));
  EXPECT_TRUE(hitsNPC(Down(now.mX + 0.1f, now.mY + 0.1f, -1), old));
  EXPECT_FALSE(hitsNPC(Down(then.mX + 0.1f, then.mY + 0.1f, -1), old));
  // Three steps old: its ring is not full, so it is judged where it stands.
  ASSERT_NE(young, nullptr);
  Fpt3 youngPlace = young->Position();
  EXPECT_TRUE(hitsNPC(Down(youngPlace.mX + 0.1f, youngPlace.mY + 0.1f, fiveStepsAgo), young));
}

TEST_F(WorldRayCastTest, PlayersStandWhereTheirMovesPutThemAtTheTicksTime)
{
  // Before the clock ring fills, any tick but -1 means the game clock now.
  gGameClock = 10000;
  const int32_t tick = 0;
  const struct
  {
    const char* mName;
    std::vector<MovementRecord> mRecords;
    Fpt3 mExpected;
  } cases[] = {
    {"a stale newest record is extrapolated", {{Fpt3(0, 0, 10), Fpt3(100, 0, 0), 0, 0, 9800}}, Fpt3(20, 0, 10)},
    {"between two records",
     {{Fpt3(0, 0, 10), Fpt3(), 0, 0, 9900}, {Fpt3(40, 0, 10), Fpt3(), 0, 0, 10100}},
     Fpt3(20, 0, 10)},
    {"the newest record at or before the time leads",
     {{Fpt3(-30, 0, 10), Fpt3(), 0, 0, 9000},
      {Fpt3(50, 0, 10), Fpt3(), 0, 0, 9500},
      {Fpt3(60, 0, 10), Fpt3(), 0, 0, 10500}},
     Fpt3(55, 0, 10)},
    {"every record newer gives the oldest",
     {{Fpt3(-40, 0, 10), Fpt3(), 0, 0, 10200}, {Fpt3(70, 0, 10), Fpt3(), 0, 0, 10300}},
     Fpt3(-40, 0, 10)},
  };
  AddAvatar(Model("box.tkel"));
  User* user = PlayerAt(7, Fpt3(90, 90, 10));
  ASSERT_TRUE(user->HasAvatarModel());
  for (const auto& c : cases)
  {
    user->mPositionHistory = c.mRecords;
    std::vector<RayHit> hits = Down(c.mExpected.mX + 0.25f, c.mExpected.mY + 0.25f, tick);
    ASSERT_EQ(Count(hits, RayHit::ePlayer), 1u) << c.mName;
    EXPECT_EQ(hits[0].mPlayer, user->GetPlayer()) << c.mName;
    EXPECT_NEAR(hits[0].mPoint.mZ, 10.0f, 1e-3f) << c.mName;
    // With tick -1 the player stands where it is now.
    EXPECT_EQ(Count(Down(c.mExpected.mX + 0.25f, c.mExpected.mY + 0.25f, -1), RayHit::ePlayer), 0u) << c.mName;
  }
  EXPECT_EQ(Count(Down(90.25f, 90.25f, -1), RayHit::ePlayer), 1u);
  user->GetPlayer()->mAlive = false;
  EXPECT_EQ(Count(Down(90.25f, 90.25f, -1), RayHit::ePlayer), 0u);
}

TEST_F(WorldRayCastTest, AnObjectWithMovingMeshesIsHitOncePerMeshCrossed)
{
  ModelFileContent content = SquareContent();
  content.mParts.push_back(content.mParts.front());
  std::ofstream(mContent / "data/shared/models/twopart.tkel", std::ios::binary) << ModelFileBytes(content);
  TestObjectWorld::AddType("twopart", ObjectClass::eNormal,
                           [&](ObjectData& type) { type.mModelName = Model("twopart.tkel"); });
  Object* still = Place("plain", Fpt3(30, 30, 10));
  Object* moving = Place("twopart", Fpt3(50, 30, 10));
  ASSERT_NE(still, nullptr);
  ASSERT_NE(moving, nullptr);
  moving->mMeshAnimations.resize(2);
  moving->mMeshAnimations[1].mPos = Fpt3(0, 0, 5);

  EXPECT_EQ(Count(Down(30.25f, 30.25f), RayHit::eObject), 1u);
  std::vector<RayHit> hits = Down(50.5f, 30.5f);
  ASSERT_EQ(Count(hits, RayHit::eObject), 2u);
  EXPECT_EQ(hits[0].mObject, moving);
  EXPECT_NEAR(hits[0].mPoint.mZ, 15.0f, 1e-3f);
  EXPECT_NEAR(hits[1].mPoint.mZ, 10.0f, 1e-3f);
  // Beside the meshes' bounds nothing of the object is hit.
  EXPECT_EQ(Count(Down(55.5f, 30.5f), RayHit::eObject), 0u);
}

TEST_F(WorldRayCastTest, WithoutAnAvatarModelPlayersAreNotHit)
{
  AddAvatar("");
  User* user = PlayerAt(7, Fpt3(90, 90, 10));
  EXPECT_FALSE(user->HasAvatarModel());
  EXPECT_EQ(Count(Down(90.25f, 90.25f), RayHit::ePlayer), 0u);
  EXPECT_TRUE(mLog.Contains("No avatar model could be loaded"));
}
} // namespace
