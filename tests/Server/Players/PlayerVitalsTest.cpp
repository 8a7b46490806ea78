// The player's step: vitals under the game rules, effects, breath, the environmental deaths,
// crafting time and position.

#include "PlayerFixture.h"

#include "Server/Objects/ObjectManager.h"
#include "Shared/Protocol/PlayerMessages.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Content/UsableItemData.h"

#include <cmath>
#include <limits>

namespace
{
// Absolute tolerance for sums of float rates. It has to stay well below 0.005, the smallest rate
// other than zero in the table, or a missing term could pass unnoticed.
constexpr float kTolerance = 1e-4f;

struct VitalsCase
{
  const char* mName;
  float mHealth, mFood, mEndurance, mExertion, mDt;
  float mHealthAfter, mFoodAfter, mEnduranceAfter;
  float mHealthRate, mFoodRate, mEnduranceRate;
};

// The default rules: idle food 0.05/s, movement drain 0.05, endurance regen 10, food per
// endurance 0.025, health regen 1, food per health 0.5.
const VitalsCase kVitalsCases[] = {
    {"rested", 100, 100, 100, 0, 1, 100, 99.95f, 100, 0, -0.05f, 0},
    {"starving: health at the food rate, food at a tenth", 50, 0, 100, 0, 1, 49.95f, 0, 100, -0.05f, -0.005f, 0},
    {"hungry: half the starvation", 50, 5, 100, 0, 1, 49.975f, 4.975f, 100, -0.025f, -0.025f, 0},
    {"endurance just below full does not regenerate", 100, 100, 99.95f, 0, 1, 100, 99.95f, 99.95f, 0, -0.05f, 0},
    {"endurance regenerates and costs food", 100, 100, 50, 0, 0.1f, 100, 99.98f, 50.6f, 0, -0.2f, 6},
    {"endurance regeneration stops at full", 100, 100, 99, 0, 1, 100, 99.925f, 100, 0, -0.075f, 1},
    {"exertion drains full endurance", 100, 100, 100, 2, 1, 100, 99.95f, 99.9f, 0, -0.05f, -0.1f},
    {"health regenerates slower when hungry", 60, 40, 100, 0, 1, 60.416667f, 39.741667f, 100, 0.416667f,
     -0.258333f, 0},
};

// Tests write the player's fields directly, run Calc with a chosen step length and then check the
// fields, the messages sent, the texts and the log. One Calc call applies its rates over the whole
// step, so an expected value is a rate times the seconds given, however long the step is.
class PlayerVitalsTest : public PlayerFixture
{
protected:
  // Plain writes to the fields: no limit, message or death follows until the next Calc.
  void SetVitals(float health, float food, float endurance)
  {
    mPlayer->mHealth = health;
    mPlayer->mFood = food;
    mPlayer->mEndurance = endurance;
  }
  // A usable item with the effects {type, amount per second, seconds per unit}.
  uint32_t AddUsableItem(std::initializer_list<UsableItemEffect> effects)
  {
    // The item is handed to mMaterials by raw pointer and is not freed here.
    auto* item = new UsableItemData();
    item->mName = "Ration";
    for (const UsableItemEffect& effect : effects)
      item->AddEffect(effect.mType, effect.mAmount, effect.mDuration);
    mMaterials->AddUsableItem(item);
    // The new item is the last one, so its index is the count minus one. This index is what
    // AddEffect takes and what an effect record keeps in mItem.
    return mMaterials->GetUsableItemCount() - 1;
  }
  // The cause is the last byte of a life state message, after the alive byte and two floats.
  // EXPECT is used because ASSERT cannot return from a function with a result; the empty case then
  // returns 0 instead of calling back() on an empty vector.
  uint8_t LastDeathCause() const
  {
    std::vector<SentMessage> states = Sent(PlayerMessages::ePlayerStatus, PlayerMessages::eLifeState);
    EXPECT_FALSE(states.empty());
    return states.empty() ? 0 : states.back().mBytes.back();
  }
};

// The rates feed each other. Endurance 50 regenerates at 10 x (110 - 50) / 100 = 6 a second, which
// costs 6 x 0.025 = 0.15 food on top of the idle 0.05, hence -0.2. At 99 that would be 1.1, but
// only 1 is missing, so the rate is 1 and food pays for 1. In the last row, 0.416667 health a
// second costs half as much food: -0.05 - 0.208333 = -0.258333.
TEST_F(PlayerVitalsTest, OneStepFollowsTheRules)
{
  for (const VitalsCase& c : kVitalsCases)
  {
    SCOPED_TRACE(c.mName);
    SetVitals(c.mHealth, c.mFood, c.mEndurance);
    // One player runs through the whole table, so exertion is written for each row, zero included,
    // and no row depends on what the row before left there.
    mPlayer->mExertion = c.mExertion;
    mPlayer->Calc(c.mDt);
    EXPECT_NEAR(mPlayer->mHealth, c.mHealthAfter, kTolerance);
    EXPECT_NEAR(mPlayer->mFood, c.mFoodAfter, kTolerance);
    EXPECT_NEAR(mPlayer->mEndurance, c.mEnduranceAfter, kTolerance);
    EXPECT_NEAR(mPlayer->mHealthRate, c.mHealthRate, kTolerance);
    EXPECT_NEAR(mPlayer->mFoodRate, c.mFoodRate, kTolerance);
    EXPECT_NEAR(mPlayer->mEnduranceRate, c.mEnduranceRate, kTolerance);
    EXPECT_TRUE(mPlayer->mAlive);
  }
}

// The rule changes after the player was made, so the step has to read it afresh: 2 s at 1 food a
// second take 100 to 98.
TEST_F(PlayerVitalsTest, RulesComeFromTheGameRules)
{
  GameRules::Instance().mPlayerIdleFoodRate = 1.0f;
  mPlayer->Calc(2.0f);
  EXPECT_NEAR(mPlayer->mFood, 98.0f, kTolerance);
}

// Three steps of 0.1 s give a single message, and it carries the health after the third step:
// health gains about 0.06 a step, far more than the tolerance, so a message from the second step
// would fail the first check.
TEST_F(PlayerVitalsTest, VitalsAreSentEveryFifthOfASecondWithTheirRates)
{
  SetVitals(50, 100, 100);
  for (int i = 0; i < 3; ++i)
    mPlayer->Calc(0.1f);
  std::vector<SentMessage> vitals = Sent(1, 1);
  ASSERT_EQ(vitals.size(), 1u);
  PacketData reader = vitals[0].Reader();
  EXPECT_NEAR(reader.GetFloat(), mPlayer->mHealth, kTolerance);
  EXPECT_NEAR(reader.GetFloat(), 0.6f, 0.01f); // (110 - health) x 0.01
  EXPECT_NEAR(reader.GetFloat(), mPlayer->mFood, kTolerance);
  // Idle 0.05 plus half of the 0.6 health regeneration. The tolerance is wider for the rates
  // because regeneration slows a little as health rises.
  EXPECT_NEAR(reader.GetFloat(), -0.35f, 0.01f);
  EXPECT_FALSE(reader.IsBad());
}

// With the user detached the step still counts both timers down, and the protection stops at 0
// instead of reaching -0.25. Food is not used and no time is counted as played.
TEST_F(PlayerVitalsTest, NothingButTimersRunWithoutAUser)
{
  mUser->DetachPlayer();
  mPlayer->mRespawnTimer = 1.0f;
  mPlayer->mSpawnProtection = 0.5f;
  mPlayer->Calc(0.75f);
  EXPECT_FLOAT_EQ(mPlayer->mRespawnTimer, 0.25f);
  EXPECT_FLOAT_EQ(mPlayer->mSpawnProtection, 0.0f);
  EXPECT_FLOAT_EQ(mPlayer->mFood, 100.0f);
  EXPECT_EQ(mPlayer->mLifetimeStats.mTimePlayed, 0.0);
}

// The effect's 2 health a second is added to the natural 0.6, but food pays only for the natural
// part: 0.6 x 0.5 = 0.3.
TEST_F(PlayerVitalsTest, EffectsAddToTheRatesAndExpire)
{
  uint32_t ration = AddUsableItem({{eHealth, 2.0f, 3.0f}, {eFood, 1.0f, 1.0f}});
  SetVitals(50, 100, 100);
  mPlayer->AddEffect(ration, 1.0f);
  mPlayer->Calc(1.0f);
  EXPECT_NEAR(mPlayer->mHealthRate, 2.6f, kTolerance);
  EXPECT_NEAR(mPlayer->mFoodRate, 0.65f, kTolerance); // -0.05 - 0.3 + 1
  ASSERT_EQ(mPlayer->mEffects.size(), 1u);
  // A used-up entry keeps its place with 0 seconds left while another entry of the same item still
  // runs.
  EXPECT_EQ(mPlayer->mEffects[0].mRemaining, (std::vector<float>{2.0f, 0.0f}));
  mPlayer->Calc(1.0f);
  EXPECT_LT(mPlayer->mFoodRate, 0.0f); // the food effect has run out
  // This step uses the last second of health. The record still had time when the step began, so it
  // stays for one more step.
  mPlayer->Calc(1.0f);
  EXPECT_EQ(mPlayer->mEffects.size(), 1u);
  mPlayer->Calc(1.0f); // no entry had time left in this step
  EXPECT_TRUE(mPlayer->mEffects.empty());
}

// Seconds are units eaten times seconds per unit: 0.5 x 4 + 1 x 4 = 6. The second helping adds to
// the item's record instead of making another, so the amount per second does not double.
TEST_F(PlayerVitalsTest, EatingMoreExtendsTheRunningEffect)
{
  uint32_t ration = AddUsableItem({{eEndurance, 1.0f, 4.0f}});
  mPlayer->AddEffect(ration, 0.5f);
  mPlayer->AddEffect(ration, 1.0f);
  ASSERT_EQ(mPlayer->mEffects.size(), 1u);
  EXPECT_FLOAT_EQ(mPlayer->mEffects[0].mRemaining[0], 6.0f);
}

// After the first step the records have 0, 9 and 0 seconds left. In the second, the record at
// index 0 goes and the last one takes its place; that one has expired too, so the same index must
// be looked at again before moving on, or it would outlive this step.
TEST_F(PlayerVitalsTest, ExpiredRecordIsReplacedByTheLastOneWhichIsExaminedToo)
{
  uint32_t shortItem = AddUsableItem({{eFood, 1.0f, 1.0f}});
  uint32_t longItem = AddUsableItem({{eFood, 1.0f, 10.0f}});
  uint32_t lastItem = AddUsableItem({{eFood, 1.0f, 1.0f}});
  mPlayer->AddEffect(shortItem, 1.0f);
  mPlayer->AddEffect(longItem, 1.0f);
  mPlayer->AddEffect(lastItem, 1.0f);
  mPlayer->Calc(1.0f);
  mPlayer->Calc(1.0f);
  ASSERT_EQ(mPlayer->mEffects.size(), 1u);
  EXPECT_EQ(mPlayer->mEffects[0].mItem, longItem);
}

// By the starving row of the table, one second takes only 0.05 health, from 0.5 to 0.45. The
// player dies all the same, so death comes before health reaches exactly zero.
TEST_F(PlayerVitalsTest, StarvationKillsAndIsCounted)
{
  SetVitals(0.5f, 0, 100);
  mPlayer->Calc(1.0f);
  EXPECT_FALSE(mPlayer->mAlive);
  EXPECT_EQ(mPlayer->mDeathCause, Player::eStarved);
  EXPECT_EQ(LastDeathCause(), Player::eStarved);
  EXPECT_FLOAT_EQ(mPlayer->mRespawnTimer, GameRules::Instance().mRespawnTimeDelay);
  EXPECT_EQ(mPlayer->mRoundStats.mOtherDeaths, 1);
  EXPECT_EQ(mPlayer->mLifetimeStats.mOtherDeaths, 1);
  EXPECT_TRUE(mLog.Contains("User: user7 died of starvation"));
  // Everyone in the game is told; this user is the only one.
  EXPECT_EQ(Texts(), std::vector<std::string>{"user7 has starved to death"});
}

// The poison takes 1 health in 0.1 s and regeneration returns about 0.11, so 0.5 falls below zero.
// Food is full, which rules out starvation as the cause.
TEST_F(PlayerVitalsTest, PoisonedFoodKills)
{
  uint32_t poison = AddUsableItem({{eHealth, -10.0f, 5.0f}});
  SetVitals(0.5f, 100, 100);
  mPlayer->AddEffect(poison, 1.0f);
  mPlayer->Calc(0.1f);
  EXPECT_FALSE(mPlayer->mAlive);
  EXPECT_EQ(mPlayer->mDeathCause, Player::eFoodPoisoning);
  EXPECT_EQ(Texts(), std::vector<std::string>{"user7 has died of food poisoning"});
}

// The first step kills; the second runs on a dead player. It resets the vitals and breath, adds
// its 0.25 s to the time played, and at 0.25 s is long enough for another vitals message.
TEST_F(PlayerVitalsTest, ADeadPlayerHasEmptyVitalsFullBreathAndStillPlays)
{
  SetVitals(0.5f, 0, 100);
  mPlayer->Calc(1.0f);
  mPlayer->mBreath = 3.0f;
  mPlayer->Calc(0.25f);
  EXPECT_EQ(mPlayer->mHealth, 0.0f);
  EXPECT_EQ(mPlayer->mFood, 0.0f);
  EXPECT_EQ(mPlayer->mEndurance, 0.0f);
  EXPECT_EQ(mPlayer->mBreath, 100.0f);
  EXPECT_EQ(mPlayer->mLifetimeStats.mOtherDeaths, 1); // no second death
  EXPECT_DOUBLE_EQ(mPlayer->mLifetimeStats.mTimePlayed, 1.25);
  EXPECT_EQ(Sent(1, 1).size(), 2u); // vitals go on
}

TEST_F(PlayerVitalsTest, HealthAboveFullIsCut)
{
  uint32_t medicine = AddUsableItem({{eHealth, 50.0f, 1.0f}});
  SetVitals(90, 100, 100);
  mPlayer->AddEffect(medicine, 1.0f);
  mPlayer->Calc(1.0f);
  EXPECT_EQ(mPlayer->mHealth, 100.0f);
}

// Half a second at (2, 0, -4) moves (1, 2, 3) to (2, 2, 1). A NaN speed is logged and not applied,
// since a NaN once added to the position would never leave it.
TEST_F(PlayerVitalsTest, PositionMovesWithTheSpeedAndNaNIsLogged)
{
  mPlayer->SetPosition(Fpt3(1, 2, 3));
  mPlayer->mSpeed = Fpt3(2, 0, -4);
  mPlayer->Calc(0.5f);
  EXPECT_EQ(mPlayer->GetPosition(), Fpt3(2, 2, 1));
  mPlayer->mSpeed = Fpt3(std::numeric_limits<float>::quiet_NaN(), 0, 0);
  mPlayer->Calc(0.5f);
  EXPECT_EQ(mPlayer->GetPosition(), Fpt3(2, 2, 1));
  EXPECT_TRUE(mLog.Contains("User: user7 has NAN mSpeed"));
  // The speed is made valid again so that the last step meets a NaN in the position alone.
  mPlayer->mSpeed = Fpt3();
  mPlayer->SetPosition(Fpt3(0, std::numeric_limits<float>::quiet_NaN(), 0));
  mPlayer->Calc(0.5f);
  EXPECT_TRUE(mLog.Contains("User: user7 has NAN mModelView.Pos()"));
}

// EndRound moves the round's figures to mLastRoundStats and starts the round from zero; the
// lifetime figures are untouched. The steps are exact binary fractions, so their sum is exactly
// 0.75.
TEST_F(PlayerVitalsTest, TimePlayedAndRoundsCount)
{
  mPlayer->Calc(0.5f);
  mPlayer->Calc(0.25f);
  EXPECT_DOUBLE_EQ(mPlayer->mRoundStats.mTimePlayed, 0.75);
  mPlayer->EndRound();
  EXPECT_DOUBLE_EQ(mPlayer->mLastRoundStats.mTimePlayed, 0.75);
  EXPECT_EQ(mPlayer->mRoundStats.mTimePlayed, 0.0);
  EXPECT_DOUBLE_EQ(mPlayer->mLifetimeStats.mTimePlayed, 0.75);
}

// A quarter turn about z leaves right along +y and up along -x, while forward stays on the axis.
// The view is rebuilt from the yaw, and the position stored in it must survive that.
TEST_F(PlayerVitalsTest, ModelViewTurnsWithTheYawAndKeepsThePosition)
{
  mPlayer->SetPosition(Fpt3(5, 6, 7));
  mPlayer->mYaw = static_cast<float>(M_PI / 2);
  mPlayer->UpdateModelView();
  EXPECT_NEAR(mPlayer->mModelView.mRight.mY, 1.0f, kTolerance);
  EXPECT_NEAR(mPlayer->mModelView.mUp.mX, -1.0f, kTolerance);
  EXPECT_EQ(mPlayer->mModelView.mForward, Fpt3(0, 0, 1));
  EXPECT_EQ(mPlayer->GetPosition(), Fpt3(5, 6, 7));
}

// Breath and the void need the world: a voxel tree and the world map's bounds.
class PlayerWorldTest : public PlayerVitalsTest
{
protected:
  // The globals borrow the fixture's own tree and map. A failed SetWorldSize stops here, before
  // either global is set.
  void SetUp() override
  {
    PlayerVitalsTest::SetUp();
    ASSERT_EQ(mTree.SetWorldSize(256), 0);
    gVoxelTree = &mTree;
    mMap.mBoundsMin = Fpt3(-100, -100, -100);
    mMap.mBoundsMax = Fpt3(100, 100, 100);
    gWorldMap = &mMap;
  }
  // The globals are cleared first, because mTree and mMap are destroyed with the fixture and must
  // not stay reachable after it.
  void TearDown() override
  {
    gVoxelTree = nullptr;
    gWorldMap = nullptr;
    PlayerVitalsTest::TearDown();
  }
  // Water (or anything else) in the seven units above (x, y, z), world units.
  void FillColumn(int32_t x, int32_t y, int32_t z, uint32_t value, int32_t units = 7)
  {
    for (int32_t i = 0; i < units; ++i)
    {
      // One cell at a time: its region has to update successfully before the value is written. The
      // ASSERT leaves only this helper, not the test that called it.
      Ipt3 world(x, y, z + i);
      ASSERT_EQ(mTree.UpdateRegion(world, world), 0);
      mTree.SetVoxelAt(world, value);
    }
  }

  ServerVoxelOctTree mTree;
  WorldMap mMap;
};

// Three seconds at -10/3 take breath from 100 to 90. In the second step 1 - 3.33 stops at 0, and
// that same step already charges 10 health a second against the 0.6 regeneration.
TEST_F(PlayerWorldTest, UnderWaterBreathRunsOutThenHealthGoes)
{
  FillColumn(10, 10, 10, 4);
  mPlayer->SetPosition(Fpt3(10.5f, 10.5f, 10.5f));
  mPlayer->Calc(3.0f);
  EXPECT_FLOAT_EQ(mPlayer->mBreathRate, -10.0f / 3.0f);
  EXPECT_NEAR(mPlayer->mBreath, 90.0f, kTolerance);
  mPlayer->mBreath = 1.0f;
  SetVitals(50, 100, 100);
  mPlayer->Calc(1.0f);
  EXPECT_EQ(mPlayer->mBreath, 0.0f);
  EXPECT_NEAR(mPlayer->mHealthRate, 0.6f - 10.0f, kTolerance);
}

// Both causes act in this step: 5 - 10 - 0.05 is below zero. Drowning has to win over starvation
// in the cause, the text and the log.
TEST_F(PlayerWorldTest, DrowningIsTheCauseEvenWhenStarving)
{
  FillColumn(10, 10, 10, 1);
  mPlayer->SetPosition(Fpt3(10, 10, 10));
  mPlayer->mBreath = 0.0f;
  SetVitals(5, 0, 100);
  mPlayer->Calc(1.0f);
  EXPECT_FALSE(mPlayer->mAlive);
  EXPECT_EQ(mPlayer->mDeathCause, Player::eDrowned);
  EXPECT_EQ(Texts(), std::vector<std::string>{"user7 has died of drowning"});
  EXPECT_TRUE(mLog.Contains("User: user7 died of drowning"));
}

TEST_F(PlayerWorldTest, OneDryCellOfTenKeepsTheHeadAboveWater)
{
  // Six of seven samples water: 6/7 is not above 0.9. Solid samples are neither open nor water.
  FillColumn(20, 20, 20, 2, 6);
  // The seventh and topmost sample, 20 + 6, is left open and dry.
  FillColumn(20, 20, 26, 0, 1);
  mPlayer->SetPosition(Fpt3(20, 20, 20));
  mPlayer->Calc(0.1f);
  EXPECT_EQ(mPlayer->mBreathRate, 30.0f);
  FillColumn(20, 20, 26, 9, 1); // the dry cell becomes rock: all open samples are water
  mPlayer->Calc(0.1f);
  EXPECT_FLOAT_EQ(mPlayer->mBreathRate, -10.0f / 3.0f);
}

TEST_F(PlayerWorldTest, OutsideTheTreeThePlayerBreathes)
{
  mPlayer->SetPosition(Fpt3(90, 90, 600));
  mPlayer->mBreath = 50.0f;
  // The bounds are widened so that z 600 lies outside the tree but inside the world; otherwise the
  // void would kill the player before breath could be checked.
  mMap.mBoundsMax = Fpt3(1000, 1000, 1000);
  mPlayer->Calc(1.0f);
  EXPECT_EQ(mPlayer->mBreathRate, 30.0f);
  EXPECT_EQ(mPlayer->mBreath, 80.0f);
}

// The test point lies 5 above the position, so a player at 96 is already out although the position
// itself is within 100. The check comes before the move, which is why the step that crosses the
// bound does not kill.
TEST_F(PlayerWorldTest, LeavingTheWorldKillsInTheNextStep)
{
  mPlayer->SetPosition(Fpt3(0, 0, 94));
  mPlayer->mSpeed = Fpt3(0, 0, 2);
  mPlayer->Calc(1.0f); // the test point is 99 before the move
  EXPECT_TRUE(mPlayer->mAlive);
  mPlayer->Calc(1.0f); // 101 now
  EXPECT_FALSE(mPlayer->mAlive);
  EXPECT_EQ(mPlayer->mDeathCause, Player::eVoid);
  EXPECT_EQ(mPlayer->mLifetimeStats.mOtherDeaths, 1);
  EXPECT_EQ(Texts(), std::vector<std::string>{"user7 has died in the void"});
  EXPECT_TRUE(mLog.Contains("User: user7 died in the void"));
  mPlayer->Calc(1.0f);
  EXPECT_EQ(mPlayer->mLifetimeStats.mOtherDeaths, 1);
}
} // namespace

namespace
{
TEST_F(PlayerVitalsTest, SpawnPointIsSetOnlyOnALiveObject)
{
  ObjectManager objects;
  auto spawn = std::make_unique<Object>(objects, 0);
  spawn->mModelView.mPos = Fpt3(1, 2, 3);
  ObjectRef reference;
  reference.Set(ObjectRef::eObject, spawn.get());
  mPlayer->SetSpawnPoint(reference);
  EXPECT_EQ(mPlayer->GetSpawnObject(), spawn.get());
  spawn.reset(); // the object dies: the spawn point empties with it
  EXPECT_EQ(mPlayer->GetSpawnObject(), nullptr);
  // The local reference emptied as well when the object died, so this call unsets the spawn point.
  // Its message is a single 0 byte, without the position that follows a 1.
  mPlayer->SetSpawnPoint(reference);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Spawn point set", "Spawn point unset"}));
  std::vector<SentMessage> points = Sent(PlayerMessages::ePlayerStatus, PlayerMessages::eSpawnPoint);
  ASSERT_EQ(points.size(), 2u);
  PacketData set = points[0].Reader();
  EXPECT_EQ(set.GetByte(), 1);
  EXPECT_EQ(set.GetFpt3(), Fpt3(1, 2, 3));
  PacketData unset = points[1].Reader();
  EXPECT_EQ(unset.GetByte(), 0);
  EXPECT_EQ(unset.Remaining(), 0u);
}

// The message carries alive, two times that both equal the 15 s delay at the moment of death, and
// the cause given to Die. Revive needs no message of its own: the single one counted at the end is
// that of the death.
TEST_F(PlayerVitalsTest, DeathTellsTheLifeStateAndRevivalRestoresTheVitals)
{
  mPlayer->mEffects.push_back(ActiveEffect{0, {5.0f}});
  mPlayer->Die(2);
  EXPECT_FALSE(mPlayer->mAlive);
  PacketData dead = Sent(PlayerMessages::ePlayerStatus, PlayerMessages::eLifeState).back().Reader();
  EXPECT_EQ(dead.GetByte(), 0);
  EXPECT_EQ(dead.GetFloat(), 15.0f);
  EXPECT_EQ(dead.GetFloat(), 15.0f);
  EXPECT_EQ(dead.GetByte(), 2);
  mPlayer->Calc(15.0f);
  mPlayer->Revive();
  EXPECT_TRUE(mPlayer->mAlive);
  EXPECT_EQ(mPlayer->mHealth, 100.0f);
  EXPECT_EQ(mPlayer->mFood, 100.0f);
  EXPECT_TRUE(mPlayer->mEffects.empty());
  EXPECT_EQ(mPlayer->mSpawnProtection, Player::kSpawnProtection);
  EXPECT_EQ(mPlayer->mDeathCause, Player::eRespawned);
  EXPECT_EQ(Sent(PlayerMessages::ePlayerStatus, PlayerMessages::eLifeState).size(), 1u)
    << "the user tells the client once the body is placed";
}
} // namespace
