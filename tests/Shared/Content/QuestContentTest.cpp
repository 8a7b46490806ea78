// Quests declared by a content script (indices, objectives, stages, script classes) and the
// client's reading of the server's quest state message.

#include "ContentTestSupport.h"

#include "Shared/Content/QuestManager.h"
#include "Shared/Foundation/PacketData.h"

#include <angelscript.h>

#include <gtest/gtest.h>

namespace
{
// Runs the quest script once per test and keeps the manager it filled, so each test starts from
// the same three quests. The tests then either inspect the stored quests or feed a message to a
// Quest that looks its type up among them.
class QuestContentTest : public ContentTest
{
protected:
  void SetUp() override
  {
    // The base comes first because both registrations need its script engine. Types are registered
    // before the functions that mention them, and both before the script is built, since the
    // compiler must already know every name it uses.
    ContentTest::SetUp();
    mQuests = std::make_unique<QuestManager>();
    gQuests = mQuests.get();
    ASSERT_EQ(QuestManager::RegisterScriptTypes(mScripts.Engine()), 0);
    ASSERT_EQ(QuestManager::RegisterScriptInterface(mScripts.Engine()), 0);
    mModule = BuildFixture("content", "quests.as");
    ASSERT_NE(mModule, nullptr) << LogText();
    ASSERT_EQ(Call("bool InstallQuests()"), 0) << LogText();
    // Read right after the call, because it reports the result of the last script function that
    // ran.
    mInstallResetRecords = ReturnedBool();
  }
  void TearDown() override
  {
    // The global is cleared before the manager goes, so it never points at a destroyed object. The
    // manager goes before the base, as its quests refer to classes and functions of the script
    // engine.
    gQuests = nullptr;
    mQuests.reset();
    ContentTest::TearDown();
  }

  // Runs a quest state message through a fresh record; the console lines land in mLines.
  int Start(std::initializer_list<int32_t> fields, Quest& quest)
  {
    PacketData packet;
    for (int32_t field : fields)
      packet.AddInt(field);
    packet.mPosition = 0;
    // Lines are added to what is already there, so a test that sends several messages clears
    // mLines between them.
    return quest.StartQuestClient(packet, [this](const std::string& line) { mLines.push_back(line); });
  }

  std::unique_ptr<QuestManager> mQuests;
  std::vector<std::string> mLines;
  bool mInstallResetRecords = false;
};
} // namespace

TEST_F(QuestContentTest, QuestsAreNumberedInOrderAndTheScriptsRecordsReset)
{
  EXPECT_TRUE(mInstallResetRecords);
  ASSERT_EQ(mQuests->GetQuestCount(), 3u);
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(mQuests->GetQuest(i)->mIndex, static_cast<int32_t>(i));
  EXPECT_EQ(mQuests->GetQuest(3), nullptr);

  const QuestData* hunt = mQuests->GetQuest(0);
  EXPECT_EQ(hunt->mName, "Hunt");
  EXPECT_TRUE(hunt->mGameStart);
  ASSERT_EQ(hunt->mObjectives.size(), 3u);
  EXPECT_EQ(hunt->mObjectives[1].mID, 11u);
  EXPECT_EQ(hunt->mObjectives[2].mObjective, "Bring the meat");
  ASSERT_EQ(hunt->mStages.size(), 2u);
  EXPECT_EQ(hunt->mStages[1].mDescription, "Return");
  // The next quest started from an empty record.
  EXPECT_TRUE(mQuests->GetQuest(1)->mObjectives.empty());
  EXPECT_TRUE(mQuests->GetQuest(1)->mQuestSkipable);
  EXPECT_FALSE(mQuests->GetQuest(1)->mGameStart);
}

// A quest whose script class is found gets both the class and the factory that creates it. The
// other two have neither, so code that starts a quest has to expect null for both.
TEST_F(QuestContentTest, QuestClassesComeFromBuiltModulesOnly)
{
  const QuestData* hunt = mQuests->GetQuest(0);
  ASSERT_NE(hunt->mQuestClass.Get(), nullptr);
  EXPECT_STREQ(hunt->mQuestClass.Get()->GetName(), "HuntQuest");
  ASSERT_NE(hunt->mClassFactory.Get(), nullptr);
  EXPECT_STREQ(hunt->mClassFactory.Get()->GetDeclaration(), "HuntQuest@ HuntQuest()");

  for (uint32_t index : {1u, 2u})
  {
    EXPECT_EQ(mQuests->GetQuest(index)->mQuestClass.Get(), nullptr) << index;
    EXPECT_EQ(mQuests->GetQuest(index)->mClassFactory.Get(), nullptr) << index;
  }
}

TEST_F(QuestContentTest, QuestStateMessages)
{
  // Fields are sent as quest id, quest type, state, number of objectives and then one state per
  // objective.
  struct Case
  {
    std::initializer_list<int32_t> fields;
    std::vector<std::string> lines;
    std::vector<int32_t> objectives;
  };
  // The wording follows the state: a shown quest is announced as available, a completed one gives
  // no line, and an active one is listed as existing. In the third case the states are 1, 2 and 0,
  // and only the objective in state 1 gets a line.
  const Case cases[] = {
    {{7, 0, eShown, 3, 0, 0, 0}, {"Quest Available: Hunt"}, {0, 0, 0}},
    {{7, 0, eCompleted, 3, 2, 2, 2}, {}, {2, 2, 2}},
    {{7, 0, eActive, 3, 1, 2, 0}, {"Existing Quest: Hunt", "Existing Objective: Find a deer"}, {1, 2, 0}},
    {{8, 1, eActive, 0}, {"Existing Quest: Gather"}, {}},
  };
  for (const Case& c : cases)
  {
    mLines.clear();
    Quest quest;
    EXPECT_EQ(Start(c.fields, quest), 0);
    EXPECT_EQ(quest.mID, *c.fields.begin());
    EXPECT_EQ(quest.mQuestType, *(c.fields.begin() + 1));
    EXPECT_EQ(quest.mState, *(c.fields.begin() + 2));
    EXPECT_EQ(mLines, c.lines);
    EXPECT_EQ(quest.mObjectiveStates, c.objectives);
  }
}

// The message sends two states for a quest with three objectives. None is taken over, since they
// could belong to the wrong objectives. The list keeps the quest's own length with zeros, and the
// quest still starts and is announced.
TEST_F(QuestContentTest, AWrongObjectiveCountLeavesTheStatesZero)
{
  Quest quest;
  EXPECT_EQ(Start({7, 0, eActive, 2, 1, 1}, quest), 0);
  EXPECT_EQ(quest.mObjectiveStates, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_TRUE(LoggedBy("Quest::StartQuestClient", "Error: Incorrect objective count sent from server"));
  EXPECT_EQ(mLines, std::vector<std::string>{"Existing Quest: Hunt"});
}

TEST_F(QuestContentTest, UnknownQuestTypesAndShortMessagesAreRefused)
{
  // The type is checked against the three known quests, and each of the other messages stops at a
  // different field, so every read has to notice the end of the buffer.
  const std::initializer_list<int32_t> refused[] = {
    {7, 3, eShown, 0},     // one past the last quest type
    {7, -1, eShown, 0},    // reads as 4294967295
    {7, 0},                // ends before the state
    {7, 0, eActive},       // ends before the count
    {7, 0, eActive, 3, 1}, // ends inside the states
  };
  for (const auto& fields : refused)
  {
    mLines.clear();
    Quest quest;
    EXPECT_EQ(Start(fields, quest), -1);
  }
  EXPECT_TRUE(LoggedBy("Quest::StartQuestClient", "Error: Unknown quest type sent from server: 3"));
  EXPECT_TRUE(LoggedBy("Quest::StartQuestClient", "Error: Unknown quest type sent from server: -1"));
  EXPECT_TRUE(LoggedBy("Quest::StartQuestClient", "Error: Quest message from server ended early"));
}
