// A player's quests as the mod drives them: starting, objectives, stages, states and their
// scripts, the completion cleanup, quest sounds and their confirmation, and the client's quest
// answers (interaction requests 11 and 13), each checked in the messages the client receives.

#include "QuestModFixture.h"

namespace
{
using GameMessages::eQuestObjective;
using GameMessages::eQuestSound;
using GameMessages::eQuestStage;
using GameMessages::eQuestState;

// Each test begins with user A already holding one "Hunt" quest, so gStarted is 1 and one state
// message has been sent before the test's own steps.
class ServerQuestTest : public QuestModFixture
{
protected:
  void SetUp() override
  {
    QuestModFixture::SetUp();
    // The base must have declared the mod's quests first, or there is no "Hunt" to start.
    mHunt = StartHunt(A());
    ASSERT_NE(mHunt, nullptr);
  }
  // Plays the client's part when a quest sound has ended: verifyId is the number that the server
  // sent along with the sound.
  void Confirm(User& user, int32_t verifyId) { Send(user, Encode(eClientCallback, eQuestSoundDone, IntPacket{verifyId})); }

  ServerQuest* mHunt = nullptr;
};

TEST_F(ServerQuestTest, StartingByNameInAnyCaseRunsTheStartedScriptAndTellsTheClient)
{
  EXPECT_EQ(Global<int>("gStarted"), 1);
  EXPECT_EQ(Global<int>("gClassMade"), 1);
  EXPECT_NE(mHunt->mScriptObject, nullptr);
  EXPECT_EQ(PlayerOf(A()).GetQuest(uint32_t(mHunt->mID)), mHunt);
  // One message for one started quest; the objective shown by the started script goes out under
  // its own sub-type and is counted separately below.
  ASSERT_EQ(QuestMessages(A(), eQuestState), 1u);
  PacketData state = Last(A(), UserMessages::eQuestEvents, eQuestState);
  Quest seen;
  // Reads the message with the client's own parser, so both ends of the format are checked
  // together.
  ASSERT_EQ(seen.StartQuestClient(state, [](const std::string&) {}), 0);
  EXPECT_EQ(seen.mID, mHunt->mID);
  EXPECT_EQ(seen.mObjectiveStates, (std::vector<int32_t>{0, 0})) << "the state goes out before the started script";
  // The started script calls DisplayObjective(1), which raises the first state from 0 to 1 on the
  // server. The client learns of it from the objective message checked next.
  EXPECT_EQ(mHunt->mObjectiveStates, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(QuestMessages(A(), eQuestObjective), 1u);

  // An unknown name gives null and a log line.
  EXPECT_EQ(PlayerOf(A()).StartQuest("Nothing"), nullptr);
  EXPECT_TRUE(mLog.Contains("User: user7 tried to start invalid quest: Nothing")) << mLog.Text();
  ServerQuest* second = PlayerOf(A()).StartQuest("HUNT");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->mID, mHunt->mID) << "a player may hold two quests of one type";
}

TEST_F(ServerQuestTest, ObjectiveChangesAreSentOnlyWhenTheyChangeSomething)
{
  struct Case
  {
    void (ServerQuest::*mOperation)(uint32_t);
    uint32_t mObjective;
    int32_t mState;
    size_t mSent;
  };
  // The cases share one quest, so each starts from the state the one before it left. Objective 2
  // goes 0 to 2 (sent), stays 2 (not sent), goes to 3 (sent), stays 3 but is sent again, then goes
  // to 1 (sent). Completing the undeclared objective 99 sends nothing and leaves it at 1.
  const Case cases[] = {
    {&ServerQuest::CompleteObjective, 2, 2, 1}, {&ServerQuest::CompleteObjective, 2, 2, 0},
    {&ServerQuest::FailObjective, 2, 3, 1},     {&ServerQuest::FailObjective, 2, 3, 1},
    {&ServerQuest::DisplayObjective, 2, 1, 1},  {&ServerQuest::CompleteObjective, 99, 1, 0},
  };
  for (const Case& c : cases)
  {
    size_t before = QuestMessages(A(), eQuestObjective);
    (mHunt->*c.mOperation)(c.mObjective);
    EXPECT_EQ(QuestMessages(A(), eQuestObjective) - before, c.mSent) << c.mObjective;
    // Objectives are addressed by their ID but stored in the order they were declared, so ID 2 is
    // at index 1.
    EXPECT_EQ(mHunt->mObjectiveStates[1], c.mState) << c.mObjective;
  }
}

TEST_F(ServerQuestTest, AStageRunsItsScriptOnceAndAnUnknownStageIsLogged)
{
  EXPECT_FALSE(mHunt->GetStage(10));
  mHunt->StartStage(10);
  // The second start of the same stage must not run the script again, which is why gStage is still
  // 1.
  mHunt->StartStage(10);
  EXPECT_EQ(Global<int>("gStage"), 1);
  EXPECT_TRUE(mHunt->GetStage(10));
  EXPECT_TRUE(mLog.Contains("User: user7 activated stage: Hunt:10"));
  mHunt->StartStage(99);
  // A stage that the quest type does not declare is not recorded as reached.
  EXPECT_FALSE(mHunt->GetStage(99));
  EXPECT_TRUE(mLog.Contains("User: user7 activated non existant stage: Hunt:99")) << mLog.Text();
}

TEST_F(ServerQuestTest, OnlyOfferedToActiveAcceptsAndOnlyActiveToCompletedFinishes)
{
  struct Case
  {
    int32_t mFrom;
    int32_t mTo;
    int mAccepted;
    int mFinished;
  };
  // Only the step from shown to active runs the accepted script and only the step from active to
  // completed runs the finished one. Going straight from shown to completed runs neither, yet each
  // of the five changes is still sent to the client.
  const Case cases[] = {
    {eHidden, eActive, 0, 0}, {eShown, eActive, 1, 0},   {eShown, eCompleted, 0, 0},
    {eActive, eFailed, 0, 0}, {eActive, eCompleted, 0, 1},
  };
  for (const Case& c : cases)
  {
    // Writing the field directly sets the starting state without a message or a script, so the
    // counts below belong to SetQuestState alone.
    mHunt->mState = c.mFrom;
    // The script counters add up over all the cases, so each case compares differences.
    int accepted = Global<int>("gAccepted");
    int finished = Global<int>("gFinished");
    size_t sent = QuestMessages(A(), eQuestStage);
    mHunt->SetQuestState(c.mTo);
    EXPECT_EQ(mHunt->mState, c.mTo);
    EXPECT_EQ(QuestMessages(A(), eQuestStage), sent + 1);
    EXPECT_EQ(Global<int>("gAccepted") - accepted, c.mAccepted) << c.mFrom << " to " << c.mTo;
    EXPECT_EQ(Global<int>("gFinished") - finished, c.mFinished) << c.mFrom << " to " << c.mTo;
  }
}

TEST_F(ServerQuestTest, CompletionHidesShownObjectivesAndDropsTheQuestsCallbacks)
{
  Player& player = PlayerOf(A());
  // Watch adds one action, one client and one periodic callback, and seven entries to
  // mItemCallbacks: five for items, one for crafting and one for kills.
  Call("void Watch(Player@, Quest@)", &player, mHunt);
  // A second quest of the same type registers the same functions, so the removal has to go by
  // quest and not by function. Of fourteen item entries, seven must be left.
  ServerQuest* other = PlayerOf(A()).StartQuest("Hunt");
  Call("void Watch(Player@, Quest@)", &player, other);
  Call("void PlayTwoSounds(Quest@)", nullptr, mHunt);
  mHunt->CompleteObjective(2);
  // Taken as a baseline just before completion, so that only the action watch removed by it is
  // counted.
  size_t watchesRemoved = Received(A(), UserMessages::eWatchList, UserMessages::eActionWatchRemoved);
  mHunt->mState = eActive;
  mHunt->SetQuestState(eCompleted);

  // Objective 1 was shown by the started script and falls back from 1 to 0; objective 2 was
  // completed above and keeps 2.
  EXPECT_EQ(mHunt->mObjectiveStates, (std::vector<int32_t>{0, 2})) << "shown hidden again, completed kept";
  EXPECT_EQ(player.mActionCallbacks.Entries().size(), 1u);
  EXPECT_EQ(player.mClientCallbacks.Entries().size(), 1u);
  EXPECT_EQ(player.mItemCallbacks.Entries().size(), 7u) << "the other quest's item, crafting and kill callbacks stay";
  EXPECT_EQ(player.mPeriodicCallbacks.Entries().size(), 1u);
  EXPECT_EQ(player.mActionCallbacks.Entries().front().mQuest, other);
  EXPECT_EQ(Received(A(), UserMessages::eWatchList, UserMessages::eActionWatchRemoved), watchesRemoved + 1);
  EXPECT_EQ(Received(A(), UserMessages::eWatchList, UserMessages::eEventWatchRemoved), 1u);
  // The entries must outlive the quest's callbacks, because the client can still confirm these
  // sounds by their verify ids. Only the script function in each is cleared.
  ASSERT_EQ(player.mPendingSounds.Entries().size(), 2u) << "the sounds stay pending";
  for (const PendingSound& sound : player.mPendingSounds.Entries())
    EXPECT_EQ(sound.mFunction.Get(), nullptr) << sound.mName;

  // Verify id 1 is the second sound, "Briefing", the one that was played with a callback.
  Confirm(A(), 1);
  EXPECT_EQ(Global<int>("gHeard"), 0) << "a sound of a completed quest is heard without its callback";
  ASSERT_EQ(player.mHeardSounds.size(), 1u);
  EXPECT_EQ(player.mHeardSounds[0].mName, "Briefing");
}

TEST_F(ServerQuestTest, VerifyIdsCountPendingAndHeardSoundsAndAConfirmationRunsTheCallback)
{
  Player& player = PlayerOf(A());
  Call("void PlayTwoSounds(Quest@)", nullptr, mHunt);
  ASSERT_EQ(QuestMessages(A(), eQuestSound), 2u);
  PacketData second = Last(A(), UserMessages::eQuestEvents, eQuestSound);
  // The sound message holds the quest ID, the verify id and the sound name, in that order. Ids
  // start at 0, so the second sound has 1.
  EXPECT_EQ(second.GetInt(), mHunt->mID);
  EXPECT_EQ(second.GetInt(), 1);
  EXPECT_EQ(second.GetString(), "Briefing");

  // The sounds are confirmed in reverse order, which shows that a confirmation is matched by id
  // and not by its place in the queue.
  Confirm(A(), 1);
  EXPECT_EQ(Global<int>("gHeard"), 1);
  EXPECT_EQ(Global<uint32_t>("gHeardQuest"), uint32_t(mHunt->mID));
  EXPECT_EQ(Global<uint32_t>("gHeardValue"), 7u);
  Confirm(A(), 0);
  EXPECT_EQ(player.mHeardSounds.size(), 2u);
  EXPECT_TRUE(player.mPendingSounds.Entries().empty());
  // The next id is the number of pending sounds plus heard ones, here 0 + 2, so confirming a sound
  // does not free its id for reuse.
  EXPECT_EQ(player.NextVerifyId(), 2);
}

TEST_F(ServerQuestTest, UnknownConfirmationsAreLoggedAndThePendingSoundsListedOnce)
{
  Call("void PlayTwoSounds(Quest@)", nullptr, mHunt);
  for (int i = 0; i < 3; ++i)
    Confirm(A(), 42);
  EXPECT_EQ(mLog.Count("Could not find sound to verify for user: user7 with vertifyID of 42"), 3u) << mLog.Text();
  // Each wrong confirmation is logged, but the list of pending sounds is written for the first one
  // only, so a client repeating itself does not fill the log.
  EXPECT_EQ(mLog.Count("Audio Verify ID dump: Briefing : 1"), 1u);
  EXPECT_EQ(PlayerOf(A()).mPendingSounds.Entries().size(), 2u);
}

TEST_F(ServerQuestTest, TheClientAcceptsOfferedQuestsAndSkipsOnlySkippableOnes)
{
  ServerQuest* chores = PlayerOf(A()).StartQuest("Chores");
  struct Case
  {
    ServerQuest* mQuest;
    int32_t mFrom;
    uint8_t mRequest;
    int32_t mTo;
  };
  // Request 11 accepts a quest and works only from shown. Request 13 skips one and needs both an
  // active quest and a type marked mQuestSkipable: "Hunt" stays active, "Chores" completes, and
  // "Chores" stays shown when it is not active yet.
  const Case cases[] = {
    {mHunt, eShown, 11, eActive},  {mHunt, eHidden, 11, eHidden},      {mHunt, eActive, 13, eActive},
    {chores, eActive, 13, eCompleted}, {chores, eShown, 13, eShown},
  };
  for (const Case& c : cases)
  {
    c.mQuest->mState = c.mFrom;
    Ask(A(), c.mRequest, c.mQuest->mID);
    EXPECT_EQ(c.mQuest->mState, c.mTo) << int(c.mRequest) << " from " << c.mFrom;
  }
  EXPECT_TRUE(mLog.Contains("asked to complete quest " + std::to_string(mHunt->mID) + ", which cannot be skipped"));
  Ask(A(), 11, 424242);
  EXPECT_TRUE(mLog.Contains("User: user7 answered quest 424242, which it does not have"));
  mHunt->mState = eShown;
  // Quest IDs are looked up among the asking player's own quests, so B naming the ID of A's quest
  // changes nothing.
  Ask(B(), 11, mHunt->mID);
  EXPECT_EQ(mHunt->mState, eShown) << "another player cannot answer this player's quest";
}

TEST_F(ServerQuestTest, ANewPlayersFirstSpawnRunsTheScriptsAndStartsGameStartQuests)
{
  A().RunFirstSpawnScripts();
  EXPECT_EQ(Global<int>("gFirstSpawns"), 1);
  // "Hunt" from SetUp is at index 0; "Chores" joins it at index 1 because its type has mGameStart
  // set.
  ASSERT_EQ(PlayerOf(A()).mQuests.size(), 2u);
  EXPECT_EQ(PlayerOf(A()).mQuests[1]->Type()->mEditorName, "Chores");
  B().Die(User::eOtherDeath);
  EXPECT_EQ(Global<int>("gDeaths"), 1);
}
} // namespace
