// One NPC's record and behaviour on the flat test world: hunger, perception, damage, death,
// strikes and their animations.

#include "NPCTestWorld.h"

#include "Shared/Content/DamageData.h"

#include <cmath>
#include <set>

namespace NPCTests
{

namespace
{
constexpr float kPi = 3.14159265f;

class NPCTest : public NPCTestWorld
{
protected:
  // Steps one NPC alone for the time, as the manager would.
  void Run(NPC& npc, float seconds, float dt = 0.25f)
  {
    // The small margin keeps rounding in the summed time from adding a step: 2 seconds at 0.5 make
    // exactly four.
    for (float t = 0.0f; t < seconds - 1e-3f; t += dt)
      npc.CalcAI(dt);
  }
};

TEST_F(NPCTest, InitialisesFromItsType)
{
  NPC* wolf = Spawn("wolf", Fpt3(0, 0, 0));
  ASSERT_NE(wolf, nullptr);
  EXPECT_NE(wolf->mID, 0u);
  EXPECT_EQ(wolf->mScale, 1.0f);
  EXPECT_EQ(wolf->mHealth, 100.0f);
  EXPECT_EQ(wolf->mSpeed, 40.0f);
  EXPECT_EQ(wolf->mEatRange, 300.0f);
  EXPECT_TRUE(wolf->mHasRunAnimation);
  EXPECT_EQ(wolf->mDeformer.mCurrent.mAnimation, wolf->mDeformer.FindAnimation("Idle"));
  EXPECT_TRUE(wolf->mDeformer.mCurrent.mLoop);
  EXPECT_EQ(wolf->mState, NPC::eIdle);
  EXPECT_GE(wolf->mSearchTimer, 0.0f);
  EXPECT_LE(wolf->mSearchTimer, 2.0f);
}

TEST_F(NPCTest, GetsHungryAfter500SecondsAndStarvesAfter1000)
{
  // The runs add up to 499, 501, 999 and 1001 seconds, one check on each side of both limits.
  // Faction 2 is the deer, which wolves hunt once their food is down to half. The point ahead lies
  // in view and well inside the eat range of 300, so hunger alone decides the reaction.
  NPC* wolf = Spawn("wolf", Fpt3(0, 0, 0), 0.0f);
  wolf->mStateTimer = 1e6f; // stands idle
  float distance = 0.0f;
  const Fpt3 ahead(0, -20, 0);
  Run(*wolf, 499.0f, 0.5f);
  EXPECT_EQ(wolf->EvaluateReaction(2, ahead, distance), NPC::eNone) << "food " << wolf->mFood;
  Run(*wolf, 2.0f, 0.5f);
  EXPECT_EQ(wolf->EvaluateReaction(2, ahead, distance), NPC::ePrey) << "food " << wolf->mFood;
  Run(*wolf, 498.0f, 0.5f);
  EXPECT_EQ(wolf->mHealth, 100.0f);
  Run(*wolf, 2.0f, 0.5f);
  EXPECT_LT(wolf->mHealth, 100.0f);
  EXPECT_EQ(wolf->mFood, 0.0f);
}

TEST_F(NPCTest, SeesWithinItsHundredAndTwentyDegreeCone)
{
  NPC* wolf = Spawn("wolf", Fpt3(0, 0, 0), 0.0f); // faces -y
  const struct
  {
    float mAngle; // from the heading
    bool mSeen;
  } cases[] = {{0.0f, true}, {1.0f, true}, {-1.0f, true}, {1.1f, false}, {-1.1f, false}, {kPi, false}};
  for (const auto& c : cases)
  {
    // Heading 0 faces -y, hence the negated cosine. Half of the 120 degree cone is about 1.047
    // radians, so 1.0 is seen and 1.1 is not.
    Fpt3 point(std::sin(c.mAngle) * 5.0f, -std::cos(c.mAngle) * 5.0f, 0.0f);
    EXPECT_EQ(wolf->IsInViewCone(point), c.mSeen) << c.mAngle;
  }
  // Exactly behind and close: never perceived.
  wolf->mFood = 0.0f;
  float distance = 0.0f;
  // With no food left a deer in view is prey, as the mirrored point on the next line shows. Only
  // the view cone can give the eNone here.
  EXPECT_EQ(wolf->EvaluateReaction(2, Fpt3(0, 1, 0), distance), NPC::eNone);
  EXPECT_EQ(wolf->EvaluateReaction(2, Fpt3(0, -1, 0), distance), NPC::ePrey);
}

TEST_F(NPCTest, WallsBlockItsSight)
{
  NPC* wolf = Spawn("wolf", Fpt3(0, 0, 0), 0.0f);
  EXPECT_TRUE(wolf->CanSee(Fpt3(0, -30, 0), 600.0f));
  // The point is 30 units away, so a range of 20 fails on distance before there is a wall.
  EXPECT_FALSE(wolf->CanSee(Fpt3(0, -30, 0), 20.0f));
  for (int32_t z = 0; z < 16; ++z)
    for (int32_t x = -4; x <= 4; ++x)
      mVoxels.SetVoxelAt(Ipt3(x, -10, z), 5);
  EXPECT_FALSE(wolf->CanSee(Fpt3(0, -30, 0), 600.0f));
}

// Cubes are added one by one: those behind the eyes or past the point leave the sight clear, one
// on the line between blocks it. The line runs through the cubes' insides, not along their faces.
TEST_F(NPCTest, CubesBlockItsSightOnlyBetweenItsEyesAndThePoint)
{
  const Fpt3 from(1, 0, 1);
  const Fpt3 point(1, -30, 1);
  const struct
  {
    const char* mName;
    Fpt3 mCube; // a 2-unit cube at the eyes' height
    bool mSeen;
  } cases[] = {
      {"behind", Fpt3(1, 3, 5), true}, {"past the point", Fpt3(1, -33, 5), true}, {"between", Fpt3(1, -11, 5), false}};
  EXPECT_TRUE(HasLineOfSight(from, point, 600.0f));
  for (const auto& c : cases)
  {
    ASSERT_EQ(mCubes.AddCube(c.mCube, 2.0f, 7), 0) << c.mName;
    EXPECT_EQ(HasLineOfSight(from, point, 600.0f), c.mSeen) << c.mName;
  }
}

TEST_F(NPCTest, DamageSumsArmorAndPiercing)
{
  // DamageData takes piercing, blunt, armor piercing and a multiplier for piercing that gets past
  // the armor. Blunt 10 against armor 100 is halved to 5. Piercing 10 against armor 4 lets 6
  // through at double and counts the absorbed 4 once: 16. With armor piercing of 0 or less, all 10
  // count as absorbed. Blunt armor of -100 must still give a finite loss, here 100.
  const struct
  {
    const char* mName;
    float mPiercingArmor, mBluntArmor;
    DamageData mDamage;
    bool mByPlayer;
    float mLoss;
  } cases[] = {
      {"blunt through armor", 0, 100, DamageData(0, 10, 1, 2), false, 5.0f},
      {"piercing past armor", 4, 0, DamageData(10, 0, 1, 2), false, (10 - 4) * 2.0f + 4.0f},
      {"piercing all absorbed", 40, 0, DamageData(10, 0, 1, 2), false, 10.0f},
      {"no armor piercing", 4, 0, DamageData(10, 0, 0, 2), false, 10.0f},
      {"negative armor piercing", 4, 0, DamageData(10, 0, -1, 2), false, 10.0f},
      {"blunt armor of -100", 0, -100, DamageData(0, 1, 1, 2), false, 100.0f},
  };
  for (const auto& c : cases)
  {
    // The type is shared by its deer and keeps these values after the case, so each case sets both
    // armors.
    Type("deer").mPiercingArmor = c.mPiercingArmor;
    Type("deer").mBluntArmor = c.mBluntArmor;
    NPC* deer = Spawn("deer", Fpt3(0, 0, 0));
    // The largest loss in the table is 100, so the deer outlives each case and the difference in
    // health is the full loss.
    deer->mHealth = 1000.0f;
    deer->Damage(c.mDamage, ObjectRef(), false);
    EXPECT_FLOAT_EQ(1000.0f - deer->mHealth, c.mLoss) << c.mName;
    EXPECT_FALSE(std::isnan(deer->mHealth)) << c.mName;
    deer->Kill(true);
  }
}

TEST_F(NPCTest, KilledByAnotherNPCFeedsTheKiller)
{
  NPC* wolf = Spawn("wolf", Fpt3(0, 0, 0));
  NPC* deer = Spawn("deer", Fpt3(0, -5, 0));
  ObjectRef attacker;
  attacker.Set(ObjectRef::eNPC, wolf);
  // A kill is worth 80 food up to a full 100: 10 becomes 90, while 50 would reach 130 and stops at
  // 100.
  for (float food : {10.0f, 50.0f})
  {
    wolf->mFood = food;
    // The same deer is brought back by hand, so that the second round is a new kill and not a blow
    // to a corpse.
    deer->mAlive = true;
    deer->mHealth = 1.0f;
    deer->Damage(DamageData(0, 5, 1, 2), attacker, true);
    EXPECT_FALSE(deer->mAlive);
    EXPECT_EQ(wolf->mFood, std::min(100.0f, food + 80.0f));
  }
  EXPECT_FALSE(deer->mRemove) << "a corpse stays";
}

TEST_F(NPCTest, GoredBodiesGoAtOnceAndCorpsesAfterAHundredSeconds)
{
  NPC* gored = Spawn("deer", Fpt3(0, 0, 0));
  // A blow far beyond the deer's health gores it: it is marked for removal at once and leaves no
  // corpse.
  gored->Damage(DamageData(0, 400, 1, 2), ObjectRef(), false);
  EXPECT_TRUE(gored->mRemove);
  EXPECT_EQ(gored->mGore, 1);

  NPC* corpse = Spawn("deer", Fpt3(20, 0, 0));
  corpse->Kill(false);
  EXPECT_FALSE(corpse->mAlive);
  EXPECT_FALSE(corpse->mRemove);
  // At exactly 100 seconds the corpse is still there; the next half-second step takes it over the
  // limit.
  Run(*corpse, 100.0f, 0.5f);
  EXPECT_FALSE(corpse->mRemove);
  Run(*corpse, 0.5f, 0.5f);
  EXPECT_TRUE(corpse->mRemove);
  EXPECT_EQ(corpse->mGore, 0);
}

TEST_F(NPCTest, DeathPlaysADieAnimationOrIdleWithoutOne)
{
  NPC* wolf = Spawn("wolf", Fpt3(0, 0, 0));
  wolf->Kill(false);
  EXPECT_EQ(wolf->mDeformer.mCurrent.mAnimation, wolf->mDeformer.FindAnimation("Die1"));
  EXPECT_FALSE(wolf->mDeformer.mCurrent.mLoop);
  // The deer's model has no animations at all, so dying must also work when there is nothing to
  // play.
  NPC* deer = Spawn("deer", Fpt3(10, 0, 0));
  deer->Kill(false);
  EXPECT_FALSE(deer->mAlive);
}

TEST_F(NPCTest, StrikesPickAnAttackAnimationAndWaitItsLength)
{
  NPC* wolf = Spawn("wolf", Fpt3(0, 0, 0), 0.0f);
  NPC* deer = Spawn("deer", Fpt3(0, -4, 0), kPi);
  ObjectRef prey;
  prey.Set(ObjectRef::eNPC, deer);
  std::set<float> waits;
  // The animation is drawn at random from the seeded generator; twenty strikes are enough to see
  // both attack1 (0.4 s) and attack2 (0.6 s).
  for (int i = 0; i < 20; ++i)
  {
    deer->mHealth = 1000.0f;
    wolf->Attack(prey);
    // Clearing the wait lets the next step strike at once; otherwise the previous strike's wait
    // would still be running.
    wolf->mAttackCooldown = 0.0f;
    wolf->CalcAI(0.01f);
    // Rounding to hundredths merges waits that differ only by float error, so the set holds one
    // entry per animation.
    waits.insert(std::round(wolf->mAttackCooldown * 100.0f) / 100.0f);
    EXPECT_LT(deer->mHealth, 1000.0f);
    // Both are put back because a step may move them, and the next strike needs the same distance.
    wolf->mModelView.mPos = Fpt3(0, 0, 0);
    deer->mModelView.mPos = Fpt3(0, -4, 0);
  }
  // The step that struck has already counted 0.01 s off the wait.
  EXPECT_EQ(waits, (std::set<float>{0.39f, 0.59f}));

  // A deer's model has no animations: it waits its attack speed.
  NPC* buck = Spawn("deer", Fpt3(30, 0, 0), 0.0f);
  NPC* target = Spawn("deer", Fpt3(30, -4, 0), kPi);
  ObjectRef other;
  other.Set(ObjectRef::eNPC, target);
  buck->Attack(other);
  buck->CalcAI(0.01f);
  EXPECT_FLOAT_EQ(buck->mAttackCooldown, Type("deer").mAttackSpeed - 0.01f);
}

TEST_F(NPCTest, AStarvingWolfStillHunts)
{
  NPC* wolf = Spawn("wolf", Fpt3(0, 0, 0), 0.0f);
  // The deer also faces -y, away from the wolf, and is put back after each step, so the wolf does
  // all the closing in.
  NPC* deer = Spawn("deer", Fpt3(0, -40, 0), 0.0f);
  wolf->mFood = 0.0f;
  // The search timer starts at a random value of up to 2 seconds, longer than the one second
  // simulated here, so it is cleared to make the wolf look at once.
  wolf->mSearchTimer = 0.0f;
  for (int i = 0; i < 20; ++i)
  {
    wolf->CalcAI(0.05f);
    deer->mModelView.mPos = Fpt3(0, -40, 0);
  }
  EXPECT_EQ(wolf->mState, NPC::eAttack);
  EXPECT_EQ(wolf->mTarget.Get<NPC>(ObjectRef::eNPC), deer);
  EXPECT_LT(wolf->Position().mY, -5.0f) << "it ran towards the deer";
}

TEST_F(NPCTest, NeverTargetsItself)
{
  // Wolves now hate their own faction, so nothing but the check for itself keeps the lone wolf
  // from being its own target. Both ways in are tried: the search and a direct Attack.
  Faction(1).AddReaction("wolves", 0.0f, 1.0f, 0.0f, 0.0f);
  NPC* wolf = Spawn("wolf", Fpt3(0, 0, 0));
  ObjectRef target;
  EXPECT_EQ(wolf->SearchForTarget(target), NPC::eNone);
  ObjectRef self;
  self.Set(ObjectRef::eNPC, wolf);
  wolf->Attack(self);
  EXPECT_NE(wolf->mState, NPC::eAttack);
}

TEST_F(NPCTest, AnUnresolvedFactionPerceivesNothing)
{
  AddType("ghost", "Ghost", "nobody", Model("wolf.tkel"));
  // Faction names are resolved here, so it has to run again for a type added after the world was
  // started.
  mNPCs->PostModInit();
  EXPECT_EQ(mLog.Count("Could not find faction with name: nobody when parsing NPC: ghost"), 1u);
  NPC* ghost = Spawn("ghost", Fpt3(0, 0, 0), 0.0f);
  Spawn("deer", Fpt3(0, -5, 0));
  // Starving, with a deer 5 units ahead, the ghost would hunt if it had a wolf's reactions;
  // without a faction it has none to look up.
  ghost->mFood = 0.0f;
  ObjectRef target;
  EXPECT_EQ(ghost->SearchForTarget(target), NPC::eNone);
  // A deer that fears wolves sees a ghost as nothing, and killing it credits no standing.
  ghost->Kill(false);
  EXPECT_FALSE(ghost->mAlive);
}

TEST_F(NPCTest, RingIndicesWrapWithATrueModulo)
{
  // The % operator keeps the sign of the dividend, so -1 % 100 is -1 and would index before the
  // ring. The wrapped result has to stay within 0 to 99.
  const struct
  {
    int64_t mIndex;
    int32_t mWrapped;
  } cases[] = {{0, 0}, {99, 99}, {100, 0}, {-1, 99}, {-101, 99}, {250, 50}};
  for (const auto& c : cases)
    EXPECT_EQ(WrapIndex(c.mIndex, 100), c.mWrapped) << c.mIndex;
  NPC* wolf = Spawn("wolf", Fpt3(0, 0, 0));
  // The index -7 wraps to 93, and the step then moves on to 94.
  wolf->mHistoryIndex = -7;
  wolf->CalcAI(0.01f);
  EXPECT_EQ(wolf->mHistoryIndex, 94);
}
} // namespace

} // namespace NPCTests
