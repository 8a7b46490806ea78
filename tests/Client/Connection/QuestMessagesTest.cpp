// The quest messages as the connection applies them: a quest record joins the active quests,
// objective and stage states are stored with their console lines, spoken offers are queued and
// unknown quests end the message without a change.
#include "Support/ClientConnectionFixture.h"

#include "Shared/Content/Quest.h"
#include "Shared/Content/QuestData.h"
#include "Shared/Content/QuestManager.h"
#include "Shared/Protocol/GameMessages.h"

namespace
{
using namespace GameMessages;

constexpr int32_t kQuestId = 31;

// The fixture's content holds one quest, number 31, with the objectives 10 and 11. Messages go in
// through Receive, and the tests read the result from mQuests, the console and the log.
class QuestMessagesTest : public ConnectionFixture
{
protected:
  QuestMessagesTest()
  {
    gQuests = &mQuests;
    auto* water = new QuestData();
    water->mName = "Find Water";
    // The order of adding decides the index of an objective's state: 10 has index 0 and 11 index
    // 1. The states in a quest record and in mObjectiveStates follow it.
    for (uint32_t id : {10u, 11u})
    {
      auto* objective = new QuestObjectiveData();
      objective->mID = id;
      objective->mObjective = id == 10 ? "Reach the lake" : "Fill a bottle";
      water->AddObjective(objective);
    }
    mQuests.NewQuest(water);
  }
  // The global points at a member of this fixture, so it is cleared before that member is
  // destroyed.
  ~QuestMessagesTest() override { gQuests = nullptr; }

  // The quest record of an active quest of type 0 with both objectives hidden.
  static PacketData QuestRecord(int32_t questType = 0)
  {
    PacketData message;
    message.AddByte(UserMessages::eQuestEvents);
    message.AddByte(eQuestState);
    message.AddInt(kQuestId);
    message.AddInt(questType);
    message.AddInt(0);
    // The number of objectives comes first and must match the states written after it, here two
    // zeros.
    message.AddUInt(2);
    message.AddInt(0);
    message.AddInt(0);
    return message;
  }

  QuestManager mQuests;
};

TEST_F(QuestMessagesTest, ObjectivesAndStagesOfAnActiveQuest)
{
  Receive(QuestRecord());
  // An ASSERT, because the lines below index the first active quest.
  ASSERT_EQ(mQuests.GetPlayerQuests().size(), 1u);
  Receive(Encode(QuestObjectivePacket{kQuestId, 11, 1}));
  EXPECT_EQ(LastConsoleLine(), "New Objective: Fill a bottle");
  Receive(Encode(QuestObjectivePacket{kQuestId, 11, 2}));
  EXPECT_EQ(LastConsoleLine(), "Completed Objective: Fill a bottle");
  // Objective 11 went from 1 to 2 at index 1, while objective 10 at index 0 was never addressed
  // and keeps its 0.
  EXPECT_EQ(mQuests.GetPlayerQuests()[0].mObjectiveStates, (std::vector<int32_t>{0, 2}));
  Receive(Encode(QuestStagePacket{kQuestId, 3}));
  EXPECT_EQ(LastConsoleLine(), "Quest Complete: Find Water");
  // Counted before the message, so that a line written for state 0 would show up as a difference.
  size_t lines = mConsole.History().size();
  Receive(Encode(QuestStagePacket{kQuestId, 0}));
  EXPECT_EQ(mQuests.GetPlayerQuests()[0].mState, 0);
  EXPECT_EQ(mConsole.History().size(), lines) << "state 0 shows nothing";
}

TEST_F(QuestMessagesTest, UnknownQuestsObjectivesAndTypesChangeNothing)
{
  Receive(QuestRecord(5));
  EXPECT_TRUE(mQuests.GetPlayerQuests().empty());
  EXPECT_TRUE(mLog.Contains("Unknown quest type sent from server: 5"));
  // A valid record now makes the quest active, so what follows can fail only by its own wrong
  // number.
  Receive(QuestRecord());
  size_t lines = mConsole.History().size();
  // First an unknown objective of the known quest, then a known objective of quest 32, then a
  // spoken offer for quest 32. None may write a line, change a state or queue an offer.
  Receive(Encode(QuestObjectivePacket{kQuestId, 99, 1}));
  Receive(Encode(QuestObjectivePacket{kQuestId + 1, 10, 1}));
  Receive(QuestSound(kQuestId + 1, 4, "Greeting"));
  EXPECT_EQ(mConsole.History().size(), lines);
  EXPECT_EQ(mQuests.GetPlayerQuests()[0].mObjectiveStates, (std::vector<int32_t>{0, 0}));
  EXPECT_TRUE(mConnection.mWindows.mQuestOffers.empty());
}
} // namespace
