// The server's live NPC list: creating and finalising, removals, content names and the spawn
// searches on the flat test world with nobody in game.

#include "NPCTestWorld.h"

#include <cmath>
#include <limits>

namespace
{
using ServerNPCManagerTest = NPCTestWorld;

TEST_F(ServerNPCManagerTest, RefusesTypesItDoesNotHaveAndFinalisesOnce)
{
  EXPECT_EQ(mNPCs->CreateNPC(99), nullptr);
  EXPECT_TRUE(mLog.Contains("CreateNPC: there is no NPC type 99"));

  NPC* wolf = mNPCs->CreateNPC(0);
  ASSERT_NE(wolf, nullptr);
  EXPECT_EQ(wolf->mID, 0u) << "not live before it is finalised";
  mNPCs->FinalizeNPC(wolf);
  EXPECT_NE(wolf->mID, 0u);
  // Finalising twice must neither list the wolf a second time nor give it another ID. A null
  // pointer has a message of its own, which is why this one is counted once.
  mNPCs->FinalizeNPC(wolf);
  mNPCs->FinalizeNPC(nullptr);
  EXPECT_EQ(mLog.Count("FinalizeNPC: the NPC is not waiting to be finalised"), 1u);
  EXPECT_TRUE(mLog.Contains("FinalizeNPC: no NPC"));
  EXPECT_EQ(mNPCs->GetNPCCount(), 1u);

  NPC* lost = mNPCs->CreateNPC(0);
  // A position that is not a number is refused at finalising, so the NPC never joins the live list
  // and the count stays at 1.
  lost->mModelView.mPos = Fpt3(std::numeric_limits<float>::quiet_NaN(), 0, 0);
  mNPCs->FinalizeNPC(lost);
  EXPECT_TRUE(mLog.Contains("position that is not finite"));
  EXPECT_EQ(mNPCs->GetNPCCount(), 1u);

  // A created NPC has to be finalised before the next step: Calc deletes those still waiting, and
  // a pointer kept to one is then dangling.
  mNPCs->CreateNPC(1);
  mNPCs->Calc(0.01f);
  EXPECT_TRUE(mLog.Contains("1 created NPCs were never finalised; deleted"));
  EXPECT_EQ(mNPCs->GetNPCCount(), 1u);
}

TEST_F(ServerNPCManagerTest, RemovesGoredNPCsInTheStepAndKeepsTheRest)
{
  NPC* first = Spawn("deer", Fpt3(-40, 0, 0));
  Spawn("deer", Fpt3(0, 0, 0));
  NPC* last = Spawn("deer", Fpt3(40, 0, 0));
  // The ID is saved now because Calc destroys the NPC, after which the pointer must not be read.
  uint32_t goneID = first->mID;
  first->Kill(true);
  ObjectRef watcher;
  watcher.Set(ObjectRef::eNPC, first);
  mNPCs->Calc(0.01f);
  EXPECT_EQ(mNPCs->GetNPCCount(), 2u);
  EXPECT_EQ(mNPCs->FindNPC(goneID), nullptr);
  // Removal does not keep the order, so an index into the list is only good until the next step.
  EXPECT_EQ(mNPCs->NPCs()[0].get(), last) << "the last NPC takes the removed one's place";
  EXPECT_EQ(watcher.GetTarget(), nullptr);
  EXPECT_TRUE(watcher.IsOrphaned());
}

TEST_F(ServerNPCManagerTest, ResolvesFoodNamesAndLogsMissingOnes)
{
  Faction(1).AddFood("tree", 1.0f, 0.5f);
  Faction(1).AddFood("moonbeam", 1.0f, 0.5f);
  // The foods were added after the world had resolved its names, so they need another pass. A name
  // that is not found gets index -1.
  mNPCs->PostModInit();
  // The class is named because the NPC world's own Type, which returns an NPC type, hides the one
  // for objects.
  EXPECT_EQ(Faction(1).mFood[0].mObjectIndex, int32_t(TestObjectWorld::Type("tree")));
  EXPECT_EQ(Faction(1).mFood[1].mObjectIndex, -1);
  EXPECT_TRUE(mLog.Contains("Could not find NPC food object with name: moonbeam when parsing NPC faction: wolves"));
  // The deer were given a single reaction, yet the list has an entry for each of the three
  // factions, and a second pass adds no more.
  EXPECT_EQ(Faction(2).mReactions.size(), 3u);
}

TEST_F(ServerNPCManagerTest, AMissingPlayerFactionIsLoggedOnce)
{
  Faction(0).mName = "people";
  ServerNPCManager other;
  // The failed lookup is remembered: asking three times still gives -1 but logs only once.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(other.PlayerFaction(), -1);
  EXPECT_EQ(mLog.Count("Unable to find faction Player"), 1u);
  gServerNPCs = mNPCs.get();
}

TEST_F(ServerNPCManagerTest, ContentThatCannotWorkIsNamed)
{
  AddType("stone", "Stone", "deer", Model("box.tkel"));
  Type("stone").mSpeed = 0.0f;
  // A negative exponent can turn a small random draw into a huge or infinite one, and a minimum of
  // 0 would allow a creature with no size. The scale has to come out finite and positive all the
  // same.
  Type("stone").mMinScaleExp = -2.0f;
  Type("stone").mMinScale = 0.0f;
  Type("stone").mLargeChance = 0.0f;
  mNPCs->PostModInit();
  EXPECT_TRUE(mLog.Contains("NPC type stone has mSpeed 0"));
  // The scale is drawn anew for each NPC, so one spawn would prove little.
  for (int i = 0; i < 20; ++i)
  {
    NPC* stone = Spawn("stone", Fpt3(0, 0, 0));
    ASSERT_NE(stone, nullptr);
    EXPECT_TRUE(std::isfinite(stone->mScale) && stone->mScale > 0.0f) << stone->mScale;
    EXPECT_TRUE(std::isfinite(stone->mHealth));
  }
}

TEST_F(ServerNPCManagerTest, WithNobodyInGameTheFirstFlatColumnIsASpawn)
{
  Fpt3 point;
  ASSERT_TRUE(mNPCs->FindViableSpawn(true, 0.0f, point));
  // The ground is solid below z 0 and cells are 2 units high, so the top solid cell starts at -2.
  EXPECT_EQ(point.mZ, -2.0f) << "the top of the ground";
  EXPECT_GE(point.mX, -128.0f);
  EXPECT_LE(point.mX, 128.0f);
  EXPECT_EQ(point.mX, std::trunc(point.mX));

  Fpt3 near;
  ASSERT_TRUE(mNPCs->FindSpawnNear(Fpt3(10, 10, 0), 5.0f, 8.0f, near));
  // Only the horizontal distance counts, and the small margin covers float rounding at both ends
  // of the ring.
  float distance = std::hypot(near.mX - 10.0f, near.mY - 10.0f);
  EXPECT_GE(distance, 5.0f - 1e-3f);
  EXPECT_LE(distance, 8.0f + 1e-3f);
}

// A creature placed outside the world's bounds dies in its first step: the search near a point
// finds no ground there.
TEST_F(ServerNPCManagerTest, TheSearchNearAPointFindsNoGroundOutsideTheWorld)
{
  struct Case
  {
    const char* mName;
    Fpt3 mBoundsMin;
    Fpt3 mBoundsMax;
  };
  // The ground at z -2 lies under the first floor of 4, so no point can be valid. In the second
  // case the ring around x 10 reaches to x 18 but the world ends at 14, so eastern points must be
  // refused while western ones remain.
  for (const Case& bounds : {Case{"the ground lies below the world's floor", Fpt3(-128, -128, 4), Fpt3(128, 128, 128)},
                             Case{"the world ends a few units east", Fpt3(-128, -128, -128), Fpt3(14, 128, 128)}})
  {
    mMap.mBoundsMin = bounds.mBoundsMin;
    mMap.mBoundsMax = bounds.mBoundsMax;
    int found = 0;
    // The points are random, so many attempts are needed to reach the part of the ring that lies
    // outside.
    for (int attempt = 0; attempt < 200; ++attempt)
    {
      Fpt3 point;
      if (!mNPCs->FindSpawnNear(Fpt3(10, 10, 0), 5.0f, 8.0f, point))
        continue;
      ++found;
      EXPECT_TRUE(NPC::IsInsideWorld(point)) << bounds.mName << ": " << point.mX << ", " << point.mZ;
    }
    if (bounds.mBoundsMin.mZ > 0)
      EXPECT_EQ(found, 0) << bounds.mName;
    else
      EXPECT_GT(found, 0) << bounds.mName << ": the ground to the west stays";
  }
}

TEST_F(ServerNPCManagerTest, AnUndergroundSearchWithoutCavesEndsWithALogLine)
{
  // The values set here show that a failed search leaves the caller's point untouched.
  Fpt3 point(1, 2, 3);
  EXPECT_FALSE(mNPCs->FindViableSpawn(false, 10.0f, point));
  EXPECT_TRUE(mLog.Contains("No place to spawn an NPC underground"));
  EXPECT_EQ(point, Fpt3(1, 2, 3));
}
} // namespace
