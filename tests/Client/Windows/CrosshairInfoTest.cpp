// The HUD's text lines: the weapon with its condition, the ammunition line with its counts (which
// never overlap it), the status line's order of rules with and without the game server, the
// scanned name's fade, and the quest tracker, built from a local player, the settings and a real connection to a test server.
#include "Client/Windows/CrosshairInfo.h"

#include "Support/ClientConnectionFixture.h"
#include "Support/FixtureArsenal.h"

#include "Client/Player/LocalPlayer.h"
#include "Shared/Content/Quest.h"
#include "Shared/Content/QuestData.h"
#include "Shared/Content/QuestManager.h"

#include <string>
#include <vector>

namespace
{
// Inventory ids, which mSelectedWeapon refers to; the weapon's type is set separately.
constexpr uint32_t kRifleID = 100;
constexpr uint32_t kBeltGunID = 101;

// Gives the player a rifle and a belt gun, both at half condition and loaded with 4 ball rounds,
// plus loose stacks of 30 ball and 20 shot. The rifle is selected at the start. Tests change the
// player or the quests, call Update and read the lines that mInfo built.
class CrosshairInfoTest : public ConnectionFixture
{
protected:
  CrosshairInfoTest()
  {
    mInterface.mFonts.mLargeHudFont = mInterface.mFont.get();
    mInterface.mFonts.mConsoleFont = mInterface.mFont.get();
    // Set before the CrosshairInfo is built from these settings; the status line test checks what
    // becomes of the unreadable key name.
    mSettings.SetString("Context Key2", "nonsense");
    mInfo = std::make_unique<CrosshairInfo>(mSettings, mInterface.mInput);
    gQuests = &mQuests;
    for (auto [type, id] : {std::pair{FixtureArsenal::eRifle, kRifleID}, {FixtureArsenal::eBeltGun, kBeltGunID}})
    {
      WeaponObject weapon;
      weapon.mTypeID.mID = type;
      weapon.mInvID = id;
      weapon.mCondition = 0.5f;
      weapon.mAmmo = FixtureArsenal::Ammo(FixtureArsenal::eBall);
      weapon.mAmmoCount = 4;
      mPlayer.mInventory.mWeapons.push_back(weapon);
    }
    AddStack(FixtureArsenal::eBall, 30);
    AddStack(FixtureArsenal::eShot, 20);
    mPlayer.mInventory.mSelectedWeapon = kRifleID;
  }
  // The global points at a member of this fixture, so it must not outlive it.
  ~CrosshairInfoTest() override { gQuests = nullptr; }

  void AddStack(FixtureArsenal::SubType sub, uint32_t count)
  {
    AmmoObject stack;
    stack.mTypeID.mID = FixtureArsenal::Ammo(sub).Packed();
    // Starting at 200 keeps the stacks' inventory ids apart from the weapons' 100 and 101.
    stack.mInvID = 200 + uint32_t(sub);
    stack.mCount = count;
    mPlayer.mInventory.mAmmoStacks.push_back(stack);
  }
  // With the default step of zero the lines are rebuilt without any time passing for the name's
  // fade.
  void Update(double dt = 0.0) { mInfo->Update(dt, mPlayer); }

  FixtureArsenal mArsenal;
  QuestManager mQuests;
  LocalPlayer mPlayer;
  std::unique_ptr<CrosshairInfo> mInfo;
};
} // namespace

TEST_F(CrosshairInfoTest, TheWeaponAndAmmunitionLinesShowTheLoadedAndTheChosenRounds)
{
  Inventory& inventory = mPlayer.mInventory;
  struct Case
  {
    uint32_t mWeapon;
    AmmoRef mChosen;
    const char* mAmmoLine;
    const char* mCounts;
  };
  // When the chosen rounds are the loaded ones, the line names type and sub-type; otherwise it
  // announces the reload. The first count is what is loaded, the second what is carried of the
  // chosen kind. With ball loaded and shot chosen that gives 4/20, and with nothing chosen 4/0.
  const Case cases[] = {
    {kRifleID, FixtureArsenal::Ammo(FixtureArsenal::eBall), "rounds:ball", "4/30"},
    {kRifleID, FixtureArsenal::Ammo(FixtureArsenal::eShot), " Reload: shot", "4/20"},
    {kRifleID, AmmoRef(), " Reload: None", "4/0"},
    {kBeltGunID, FixtureArsenal::Ammo(FixtureArsenal::eBall), "rounds:ball", "4~~/30"},
  };
  for (const Case& c : cases)
  {
    inventory.mSelectedWeapon = c.mWeapon;
    inventory.mChosenAmmo = c.mChosen;
    Update();
    EXPECT_EQ(mInfo->mAmmoLine, c.mAmmoLine);
    EXPECT_EQ(mInfo->mCountLine, c.mCounts);
  }
  // The last case left the belt gun selected, and its condition of 0.5 is shown as 50%.
  EXPECT_EQ(mInfo->mWeaponLine, "beltgun (50%)");

  // No weapon, or one without a magazine: no lines.
  inventory.mSelectedWeapon = 0;
  Update();
  EXPECT_EQ(mInfo->mWeaponLine, "");
  EXPECT_EQ(mInfo->mAmmoLine, "");
  EXPECT_EQ(mInfo->mCountLine, "");
}

// The counts keep their place after a short ammunition line, and follow one that reaches it
// after a space instead of being written over it.
TEST_F(CrosshairInfoTest, TheCountsFollowAnAmmunitionLineThatReachesTheirPlace)
{
  const Font& font = *mInterface.mFont;
  const float space = font.MeasureText(" ").mWidth;
  mPlayer.mInventory.mSelectedWeapon = kRifleID;
  mPlayer.mInventory.mChosenAmmo = FixtureArsenal::Ammo(FixtureArsenal::eBall);
  struct Case
  {
    const char* mSubName;
    bool mKeepsPlace;
  };
  for (const Case& c : {Case{"ball", true}, Case{"Full Metal Jacket Ball With A Long Name", false}})
  {
    // The sub-type's name is part of the ammunition line, so renaming it moves the end of the
    // line.
    mArsenal.Sub(FixtureArsenal::eBall).mName = c.mSubName;
    Update();
    const float lineEnd = CrosshairInfo::kAmmoX + font.MeasureText(mInfo->mAmmoLine).mWidth;
    // Confirms the premise first: in this font the short name really leaves room for a space
    // before kCountX and the long one does not.
    EXPECT_EQ(lineEnd + space <= CrosshairInfo::kCountX, c.mKeepsPlace) << c.mSubName;
    // A line that leaves room keeps the counts at exactly kCountX; a longer one pushes them at
    // least a space past its end, with 0.01 allowed for rounding.
    if (c.mKeepsPlace)
      EXPECT_EQ(mInfo->mCountX, CrosshairInfo::kCountX) << c.mSubName;
    else
      EXPECT_GE(mInfo->mCountX, lineEnd + space - 0.01f) << c.mSubName;
  }
}

TEST_F(CrosshairInfoTest, TheStatusLineKeepsTheLastRuleThatHoldsAndALostServerOverAll)
{
  // Nothing has joined a server yet, so the disconnected text shows.
  Update();
  EXPECT_EQ(mInfo->mStatusLine, "Disconnected from Server");
  Join();
  bool editing = false;
  // The callback holds the address of the local flag, so each case switches editing mode by
  // assigning to it.
  mInfo->mTerrainEditActive = Callback<bool()>(&editing, [](void* flag) { return *static_cast<bool*>(flag); });
  struct Case
  {
    bool mEditing;
    float mHealth, mFood, mEndurance, mAir;
    const char* mLine;
  };
  // Each later rule replaces the earlier ones, in the order editing, endurance, food, health, air.
  // With health 25, food 10 and endurance 20 three rules hold and health is shown; with health 25
  // and air 50 the air line wins. The last case shows that the percentage is rounded: 29.6 reads
  // 30%.
  const Case cases[] = {
    {false, 100, 100, 100, 100, ""},
    {true, 100, 100, 100, 100, "Editing mode"},
    {true, 100, 100, 20, 100, "Endurance: 20%"},
    {false, 100, 10, 20, 100, "Low Food: 10%"},
    {false, 25, 10, 20, 100, "Low Health: 25%"},
    {false, 25, 100, 100, 50, "Air: 50%"},
    {false, 29.6f, 100, 100, 100, "Low Health: 30%"},
  };
  for (const Case& c : cases)
  {
    editing = c.mEditing;
    mPlayer.mVitals.mHealth = c.mHealth;
    mPlayer.mVitals.mFood = c.mFood;
    mPlayer.mVitals.mEndurance = c.mEndurance;
    mPlayer.mVitals.mBreath = c.mAir;
    Update();
    EXPECT_EQ(mInfo->mStatusLine, c.mLine);
  }
  EXPECT_EQ(mInfo->mContextKey2, -1) << "a key name that cannot be read is never held";
}

TEST_F(CrosshairInfoTest, AScannedNameStaysASecondFadesByThreeAndGoesAtFive)
{
  mInfo->ShowTargetName("Bob");
  struct Step
  {
    double mDt;
    float mAlpha;
    bool mVisible;
  };
  // The steps add up to 0, 1, 2, 3, 4.5 and 5.1 seconds. Between one and three seconds the alpha
  // falls from 1 to 0, so at two it is 0.5. The name still counts as visible at 4.5 with an alpha
  // of 0, and stops only after five.
  const Step steps[] = {{0.0, 1.0f, true}, {1.0, 1.0f, true}, {1.0, 0.5f, true},
                        {1.0, 0.0f, true}, {1.5, 0.0f, true}, {0.6, 0.0f, false}};
  double time = 0.0;
  for (const Step& step : steps)
  {
    time += step.mDt;
    Update(step.mDt);
    EXPECT_FLOAT_EQ(mInfo->mNameAlpha, step.mAlpha) << time;
    EXPECT_EQ(mInfo->mNameVisible, step.mVisible) << time;
  }
  // Hiding the name does not clear its text.
  EXPECT_EQ(mInfo->mTargetName, "Bob");
}

TEST_F(CrosshairInfoTest, TheQuestTrackerListsActiveQuestsWithTheirShownObjectivesOnly)
{
  auto* type = new QuestData();
  type->mName = "Find Water";
  QuestObjectiveData first, second;
  first.mObjective = "Walk north";
  second.mObjective = "Drink";
  type->mObjectives = {first, second};
  // The first quest type added, which the cases refer to as type 0.
  mQuests.NewQuest(type);
  struct Case
  {
    int32_t mType;
    int32_t mState;
    std::vector<int32_t> mObjectives;
    std::vector<std::string> mLines;
  };
  // Objective states run parallel to the type's objectives: state 1 is listed, while 0 and 2 are
  // not. A quest with no listed objective loses its title line too, and so does one that is not
  // active, even with both objectives at 1. In the expected title the quest's name starts after
  // the prefix %FF00FFFF.
  const Case cases[] = {
    {0, eActive, {1, 2}, {"%FF00FFFFFind Water", "Walk north"}},
    {0, eActive, {0, 2}, {}},
    {0, eActive - 1, {1, 1}, {}},
    {7, eActive, {1, 1}, {}}, // a quest type the client does not know
  };
  for (const Case& c : cases)
  {
    // Leaves only the quest of the current case, so lines from an earlier one cannot pass for its
    // result.
    mQuests.GetPlayerQuests().clear();
    Quest quest;
    quest.mQuestType = c.mType;
    quest.mState = c.mState;
    quest.mObjectiveStates = c.mObjectives;
    mQuests.AddPlayerQuest(quest);
    Update();
    EXPECT_EQ(mInfo->mQuestTracker.Lines(), c.mLines);
  }
}
