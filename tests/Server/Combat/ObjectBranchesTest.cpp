// The projectile step's copies of the world (NPCBodies, ObjectBranches, PlayerBodies) against the
// live NPC list, object tree and users: ray casts through the copies hit exactly what plain ray
// casts hit, in the same order, and a tree that changed shape after the copy was taken is answered
// from the live tree.

#include "CombatTestWorld.h"
#include "Server/Combat/NPCBodies.h"
#include "Server/Combat/ObjectBranches.h"
#include "Server/Combat/PlayerBodies.h"
#include "Server/Combat/WorldRayCast.h"
#include "Server/Objects/ObjectManager.h"

#include <algorithm>
#include <random>

namespace {
class ObjectBranchesTest : public CombatServerTest
{
protected:
  // Objects, NPCs and two players scattered over +-60 units up to 30 high, some close together.
  void Scatter()
  {
    AddAvatar(Model("disc.tkel"));
    PlayerAt(1, Fpt3(-20, 10, 5));
    PlayerAt(2, Fpt3(30, -25, 12));
    std::uniform_real_distribution<float> across(-60.0f, 60.0f);
    std::uniform_real_distribution<float> up(1.0f, 30.0f);
    for (int i = 0; i < 300; ++i)
      ASSERT_NE(Place("plain", Fpt3(across(mRandom), across(mRandom), up(mRandom))), nullptr);
    for (int i = 0; i < 40; ++i)
      ASSERT_NE(Spawn("disc", Fpt3(across(mRandom), across(mRandom), 1.0f + float(i % 5))), nullptr);
  }

  // Short and long segments through the scattered scene, a few far outside it, and one through
  // each player.
  std::vector<std::pair<Fpt3, Fpt3>> Segments(int count)
  {
    std::uniform_real_distribution<float> across(-70.0f, 70.0f);
    std::uniform_real_distribution<float> up(-5.0f, 40.0f);
    std::uniform_real_distribution<float> slope(-1.0f, 1.0f);
    std::uniform_real_distribution<float> length(0.5f, 40.0f);
    std::vector<std::pair<Fpt3, Fpt3>> segments;
    for (int i = 0; i < count; ++i)
    {
      Fpt3 direction(slope(mRandom), slope(mRandom), slope(mRandom));
      direction.Normalize();
      segments.emplace_back(Fpt3(across(mRandom), across(mRandom), up(mRandom)), direction * length(mRandom));
    }
    // Short drops through the players' discs near an edge: their boxes miss the players' places.
    for (const std::unique_ptr<User>& user : mUsers->GetInGameUsers())
      segments.emplace_back(user->GetPlayer()->GetPosition() + Fpt3(1.8f, -1.8f, 1.0f), Fpt3(0, 0, -2));
    segments.emplace_back(Fpt3(5000, 5000, 10), Fpt3(1, 0, 0));
    segments.emplace_back(Fpt3(0, 0, 10), Fpt3(0, 0, 0));
    return segments;
  }

  // Every segment cast plainly and through the copies finds the same hits in the same order.
  void ExpectSameHits(const NPCBodies& bodies, const ObjectBranches& branches, int count)
  {
    PlayerBodies players;
    players.Take();
    for (const auto& [start, path] : Segments(count))
    {
      std::vector<RayHit> plain;
      std::vector<RayHit> copied;
      RayCastWorld(start, path, 1.0f, plain, -1);
      RayCastWorld(start, path, 1.0f, copied, -1, &bodies, &branches, &players);
      ASSERT_EQ(plain.size(), copied.size()) << start.mX << " " << start.mY << " " << start.mZ;
      for (size_t i = 0; i < plain.size(); ++i)
      {
        EXPECT_EQ(plain[i].mKind, copied[i].mKind);
        EXPECT_EQ(plain[i].mFraction, copied[i].mFraction);
        EXPECT_EQ(plain[i].mObject, copied[i].mObject) << "the same thing (the pointers share one union)";
      }
    }
  }

  std::mt19937 mRandom{5};
};

TEST_F(ObjectBranchesTest, CastsThroughTheStepsCopiesHitWhatPlainCastsHit)
{
  Scatter();
  NPCBodies bodies;
  bodies.Take();
  ObjectBranches branches;
  branches.Take();
  EXPECT_TRUE(branches.IsCurrent());
  ExpectSameHits(bodies, branches, 1500);
  size_t playerHits = 0;
  for (const auto& [start, path] : Segments(1500))
  {
    std::vector<RayHit> hits;
    RayCastWorld(start, path, 1.0f, hits, -1);
    playerHits += size_t(
      std::count_if(hits.begin(), hits.end(), [](const RayHit& hit) { return hit.mKind == RayHit::ePlayer; }));
  }
  EXPECT_GT(playerHits, 0u) << "the segments cross players";
}

TEST_F(ObjectBranchesTest, NewObjectsAreFoundWhereverTheTreeFiledThem)
{
  Scatter();
  ObjectBranches branches;
  branches.Take();
  ObjectLooseOcttreeBranch& root = mObjects->Root();
  const float rootSize = root.mHalfSize;
  struct Case
  {
    const char* mName;
    Fpt3 mWhere;
    bool mNewShape;
  };
  const Case cases[] = {
    {"beside others, in a branch that holds objects", Fpt3(0, 0, 5), false},
    {"where no branch held an object", Fpt3(0, 0, 60), true},
    {"beyond the root, which grows", Fpt3(120, -120, 10), true},
  };
  for (const Case& c : cases)
  {
    // Beside an existing object, the new one shares its branch.
    Fpt3 where = c.mNewShape ? c.mWhere : mObjects->Objects().front()->Position() + Fpt3(0.01f, 0, 0);
    Object* object = Place("plain", where);
    ASSERT_NE(object, nullptr) << c.mName;
    EXPECT_EQ(branches.IsCurrent(), !c.mNewShape) << c.mName;
    const Fpt3 reach(1, 1, 1);
    const std::vector<ObjectLooseOcttreeBranch*>& found = branches.FindInBox(where + reach, where - reach);
    EXPECT_NE(std::find(found.begin(), found.end(), object->mBranch), found.end()) << c.mName;
    NPCBodies bodies;
    bodies.Take();
    ExpectSameHits(bodies, branches, 200);
    branches.Take();
    EXPECT_TRUE(branches.IsCurrent()) << c.mName;
    ExpectSameHits(bodies, branches, 200);
  }
  EXPECT_GT(root.mHalfSize, rootSize);
}
} // namespace
