// The quests, script callbacks and quest sounds of the saved player record: written and read back
// unchanged, callbacks found again by function and module name, and what a changed mod or a
// damaged record leaves of the player.

#include "QuestModFixture.h"

#include "Server/Save/SaveTranslation.h"

namespace
{
// SetUp fills one player with quest progress, callbacks, sounds, an item and a hotkey. Tests write
// that player with Record, change the mod or the bytes if needed, and build a second player with
// Read to compare with the first.
class PlayerScriptRecordTest : public QuestModFixture
{
protected:
  void SetUp() override
  {
    QuestModFixture::SetUp();
    Player& player = PlayerOf(A());
    mHunt = StartHunt(A());
    ASSERT_NE(mHunt, nullptr);
    mHunt->CompleteObjective(2);
    mHunt->StartStage(10);
    Call("void Watch(Player@, Quest@)", &player, mHunt);
    Call("void PlayTwoSounds(Quest@)", nullptr, mHunt);
    // Of the two sounds, number 0 becomes heard and number 1 stays pending, so both lists have an
    // entry to save and the next number is 2.
    ASSERT_TRUE(player.VerifyAudio(0));
    player.ChangeInventory(Item("Wood"), 4.0f);
    // Hotkeys are stored after the callbacks, so this entry comes back only if the reader consumed
    // exactly the bytes of the parts before it.
    player.mHotkeys.push_back({true, 3});
  }

  // Writing leaves the position at the end, so it is set back to 0 for the reader.
  PacketData Record(const Player& player) const
  {
    PacketData record;
    player.WriteRecord(record, 0);
    record.mPosition = 0;
    return record;
  }
  // Gives null when the record is refused. The party number is read but not used by these tests.
  std::unique_ptr<Player> Read(PacketData& record)
  {
    int32_t party = 0;
    return Player::ReadRecord(record, SaveTranslation(), party);
  }
  static std::vector<uint8_t> Bytes(const PacketData& record) { return {record.mData.begin(), record.mData.end()}; }

  ServerQuest* mHunt = nullptr;
};

TEST_F(PlayerScriptRecordTest, QuestsCallbacksAndSoundsComeBackAsTheyWere)
{
  PacketData record = Record(PlayerOf(A()));
  // The saved player's inventory ids are free again, as after a restart.
  PlayerOf(A()).ClearInventory();
  std::unique_ptr<Player> loaded = Read(record);
  ASSERT_NE(loaded, nullptr) << mLog.Text();
  ASSERT_EQ(loaded->mQuests.size(), 1u);
  const ServerQuest& quest = *loaded->mQuests[0];
  EXPECT_EQ(quest.mID, mHunt->mID);
  EXPECT_EQ(quest.mObjectiveStates, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(quest.mStageStates, (std::vector<int32_t>{1}));
  EXPECT_NE(quest.mScriptObject, nullptr) << "the quest class is made again";
  EXPECT_EQ(Global<int>("gStarted"), 1) << "loading runs no started script";
  ASSERT_EQ(loaded->mActionCallbacks.Entries().size(), 1u) << mLog.Text();
  // The callback must point to the loaded player's own quest, not to mHunt, which belongs to the
  // player that was saved.
  EXPECT_EQ(loaded->mActionCallbacks.Entries()[0].mQuest, &quest);
  EXPECT_EQ(loaded->mClientCallbacks.Entries().size(), 1u);
  EXPECT_EQ(loaded->mItemCallbacks.Entries().size(), 7u);
  EXPECT_EQ(loaded->mPeriodicCallbacks.Entries().size(), 1u);
  ASSERT_EQ(loaded->mHeardSounds.size(), 1u);
  ASSERT_EQ(loaded->mPendingSounds.Entries().size(), 1u);
  EXPECT_NE(loaded->mPendingSounds.Entries()[0].mFunction.Get(), nullptr);
  EXPECT_EQ(loaded->NextVerifyId(), 2);
  EXPECT_EQ(loaded->mHotkeys.size(), 1u) << "the fields after the callbacks stay in step";
  EXPECT_NE(loaded->GetQuest(uint32_t(mHunt->mID)), nullptr);
  // The loaded quest's id counts as taken, so a new quest cannot receive the same one.
  EXPECT_NE(loaded->mQuestIDs.NewID(), mHunt->mID);

  EXPECT_EQ(Bytes(Record(*loaded)), Bytes(record)) << "written again, the record is the same";
}

// The module is rebuilt between writing and reading. A callback survives only if its function is
// still there with the same arguments: OnEvent is, OnAction has lost its quest argument, OnKill is
// missing.
TEST_F(PlayerScriptRecordTest, CallbacksAModChangedAreDroppedAndTheRestLoads)
{
  PacketData record = Record(PlayerOf(A()));
  // The mod now declares OnAction with other arguments and lacks the other callbacks.
  Build("quests", R"(
    int OnAction(User@ user, uint value) { return 0; }
    int OnEvent(User@ user, Quest@ quest, uint value) { return 0; }
    class Hunt {})");
  std::unique_ptr<Player> loaded = Read(record);
  ASSERT_NE(loaded, nullptr) << mLog.Text();
  EXPECT_TRUE(loaded->mActionCallbacks.Entries().empty());
  EXPECT_TRUE(mLog.Contains("Saved callback quests:OnAction of player 7 was dropped: it is no longer a UserFunctionCallback"))
    << mLog.Text();
  EXPECT_EQ(loaded->mClientCallbacks.Entries().size(), 1u) << "an unchanged callback is found again";
  EXPECT_TRUE(loaded->mItemCallbacks.Entries().empty());
  EXPECT_TRUE(mLog.Contains("Saved callback quests:OnKill of player 7 was dropped: the module has no single function"));
  EXPECT_EQ(loaded->mPendingSounds.Entries().size(), 1u) << "the sound stays, without its callback";
  EXPECT_EQ(loaded->mPendingSounds.Entries()[0].mFunction.Get(), nullptr);
  EXPECT_EQ(loaded->GetInventoryQuantity(Item("Wood")), 4.0f);
}

TEST_F(PlayerScriptRecordTest, AQuestWhoseTypeIsGoneIsDroppedWithItsPeriodicCallback)
{
  // Changed before the record is written, so the record itself names a type the mod does not have.
  mHunt->mQuestType = 9;
  PacketData record = Record(PlayerOf(A()));
  std::unique_ptr<Player> loaded = Read(record);
  ASSERT_NE(loaded, nullptr) << mLog.Text();
  EXPECT_TRUE(loaded->mQuests.empty());
  EXPECT_TRUE(mLog.Contains("names quest type 9, which no longer exists; it was dropped")) << mLog.Text();
  EXPECT_TRUE(loaded->mPeriodicCallbacks.Entries().empty());
  EXPECT_TRUE(mLog.Contains("Saved periodic callback quests:OnPeriodic of player 7 was dropped: its quest is gone"));
  // An action callback can live without a quest and stays with a null one, whereas the periodic
  // callback goes with its quest.
  ASSERT_EQ(loaded->mActionCallbacks.Entries().size(), 1u);
  EXPECT_EQ(loaded->mActionCallbacks.Entries()[0].mQuest, nullptr);
  EXPECT_EQ(loaded->mHotkeys.size(), 1u);
}

// A record cut at any length must give null and mark the packet bad, never a player with only some
// of the data.
TEST_F(PlayerScriptRecordTest, ATruncatedOrInflatedRecordIsRefusedWhole)
{
  std::vector<uint8_t> bytes = Bytes(Record(PlayerOf(A())));
  for (size_t length = 0; length < bytes.size(); ++length)
  {
    PacketData shortened(bytes.data(), uint32_t(length));
    EXPECT_EQ(Read(shortened), nullptr) << length;
    EXPECT_TRUE(shortened.IsBad()) << length;
  }
  // Every 4-byte field in turn set to a huge count.
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
  {
    // A fresh copy each time, so only one place is damaged per read.
    std::vector<uint8_t> inflated = bytes;
    for (size_t i = 0; i < 4; ++i)
      inflated[at + i] = 0xFF;
    PacketData record(inflated.data(), uint32_t(inflated.size()));
    // The result is ignored: changed bytes may still form a readable record, and only a crash or
    // overread would count against it.
    Read(record);
  }
  SUCCEED() << "no crash, no overread";
}

TEST_F(PlayerScriptRecordTest, TheLaterOfTwoRecordsOfOneAccountIsDropped)
{
  PacketData record = Record(PlayerOf(A()));
  PacketData section;
  section.AddUInt(0);
  section.AddUInt(0);
  // The number of records that follow.
  section.AddUInt(2);
  for (int copy = 0; copy < 2; ++copy)
    section.AddBytes(record.mData.data(), record.Size());
  // One empty spawn point for each stored record, the dropped one included. LoadSpawnPoints goes
  // on where LoadUsers stopped and has to read both although one player was kept; otherwise bytes
  // would be left over.
  for (int copy = 0; copy < 2; ++copy)
    section.AddInt(0);
  section.mPosition = 0;
  UserManager loading(mSettings, mFolder.File("data/private/"), false);
  ASSERT_EQ(loading.LoadUsers(section, SaveTranslation()), 0) << mLog.Text();
  EXPECT_EQ(loading.GetPlayers().size(), 1u);
  EXPECT_TRUE(mLog.Contains("The save holds a second record of player 7; the later one is dropped"));
  EXPECT_EQ(loading.LoadSpawnPoints(section), 0) << "one spawn point per stored record is read";
  EXPECT_EQ(section.Remaining(), 0u);
}
} // namespace
