// A player's script callbacks as the mod registers them: the watch messages the client gets,
// firing from what the client reports and from what the player does, changes made while a list
// runs, the periodic callbacks' period, and the lists' limits.

#include "QuestModFixture.h"

#include "Shared/Content/UsableItemData.h"

namespace
{
using AngelScript::asIScriptFunction;
using AngelScript::asIScriptModule;

class PlayerCallbacksTest : public QuestModFixture
{
protected:
  void SetUp() override
  {
    QuestModFixture::SetUp();
    mHunt = StartHunt(A());
    ASSERT_NE(mHunt, nullptr);
    Call("void Watch(Player@, Quest@)", &PlayerOf(A()), mHunt);
  }
  void ReportAction(const std::string& action) { Send(A(), Encode(ActionFiredPacket{action, 0})); }
  void ReportEvent(int32_t event) { Send(A(), Encode(eClientCallback, eEventFired, IntPacket{event})); }
  std::string LastWatchedAction(uint8_t sub) { return Last(A(), UserMessages::eWatchList, sub).GetString(); }

  ServerQuest* mHunt = nullptr;
};

TEST_F(PlayerCallbacksTest, AnActionIsWatchedAsWrittenAndFiresOnlyForItsLowerCasedName)
{
  EXPECT_EQ(LastWatchedAction(UserMessages::eActionWatchAdded), "Jump");
  EXPECT_EQ(PlayerOf(A()).mActionCallbacks.Entries()[0].mAction, "jump");
  const std::pair<const char*, int> reports[] = {{"Jump", 0}, {"jump", 1}, {"jum", 1}, {"jump", 2}};
  for (const auto& [action, fired] : reports)
  {
    ReportAction(action);
    EXPECT_EQ(Global<int>("gActions"), fired) << action;
  }
}

TEST_F(PlayerCallbacksTest, RemovingOneOfTwoWatchesStopsTheClientReportingTheAction)
{
  Player& player = PlayerOf(A());
  asIScriptFunction* onAction = mModule->GetFunctionByName("OnAction");
  onAction->AddRef();
  player.AddActionCallback("JUMP", onAction, nullptr, 5);
  size_t removed = Received(A(), UserMessages::eWatchList, UserMessages::eActionWatchRemoved);
  onAction->AddRef();
  player.RemoveActionCallback("Jump", onAction, nullptr, 5);
  EXPECT_EQ(Received(A(), UserMessages::eWatchList, UserMessages::eActionWatchRemoved), removed + 1);
  EXPECT_EQ(LastWatchedAction(UserMessages::eActionWatchRemoved), "Jump");
  ASSERT_EQ(player.mActionCallbacks.Entries().size(), 1u) << "the quest's own watch stays";
  EXPECT_EQ(player.mActionCallbacks.Entries()[0].mQuest, mHunt);
  onAction->AddRef();
  player.RemoveActionCallback("Jump", onAction, nullptr, 5);
  EXPECT_EQ(Received(A(), UserMessages::eWatchList, UserMessages::eActionWatchRemoved), removed + 2)
    << "told again although nothing matched";
  EXPECT_EQ(player.mActionCallbacks.Entries().size(), 1u);
}

TEST_F(PlayerCallbacksTest, ClientEventsFireTheirSourceOnly)
{
  EXPECT_EQ(Last(A(), UserMessages::eWatchList, UserMessages::eEventWatchAdded).GetInt(), int32_t(eCraftingTabOpen));
  ReportEvent(eGUIClose);
  EXPECT_EQ(Global<int>("gEvents"), 0);
  ReportEvent(eCraftingTabOpen);
  EXPECT_EQ(Global<int>("gEvents"), 1);
}

TEST_F(PlayerCallbacksTest, ItemCallbacksHearTheirSourceWithTheItemsAndWhereTheyCameFrom)
{
  Player& player = PlayerOf(A());
  ObjectRef from;
  from.Set(ObjectRef::ePlayer, &PlayerOf(B()));
  struct Case
  {
    CallbackSource mSource;
    float mAmount;
    bool mWithSource;
  };
  const Case cases[] = {
    {eHarvestSource, 3.0f, true}, {eButcherSource, 2.0f, true}, {eSkinnedSource, 1.0f, true},
    {eEatenSource, 0.5f, false},  {eDroppedSource, -4.0f, true},
  };
  int calls = 0;
  for (const Case& c : cases)
  {
    player.FireItemCallbacks(c.mSource, c.mWithSource ? from : ObjectRef(), Item("Berry"), c.mAmount);
    EXPECT_EQ(Global<int>("gItems"), ++calls) << c.mSource;
    EXPECT_EQ(Global<int>("gLastSource"), int(c.mSource));
    EXPECT_EQ(Global<float>("gLastCount"), c.mAmount);
    EXPECT_EQ(Global<bool>("gFromSet"), c.mWithSource);
  }
  player.FireCraftingCallbacks(0, 2.5f);
  EXPECT_EQ(Global<int>("gCrafted"), 1);
  EXPECT_EQ(Global<float>("gCraftAmount"), 2.5f);
  EXPECT_EQ(Global<int>("gItems"), calls) << "crafting entries are not item entries";
}

TEST_F(PlayerCallbacksTest, EatingAndCraftingFireTheirCallbacks)
{
  auto* berry = new UsableItemData();
  berry->mName = berry->mEditorName = "Ration";
  mMaterials.AddUsableItem(berry);
  ObjectID ration = mMaterials.GetObjectByName("Ration");
  Give(A(), "Ration", 2);
  Send(A(), Encode(UseItemPacket{int32_t(ration.mID), 1.5f}));
  EXPECT_EQ(Global<int>("gItems"), 1);
  EXPECT_EQ(Global<int>("gLastSource"), int(eEatenSource));
  EXPECT_EQ(Global<float>("gLastCount"), 1.5f);

  Give(A(), "Ore", 3);
  Player& player = PlayerOf(A());
  player.Craft(0, 0.25f);
  ASSERT_EQ(player.mCraftRecipe, 0);
  // The job's last step: crafting comes first in the player's step.
  player.mCraftProgress = 0.999f;
  player.Calc(0.01f);
  EXPECT_EQ(player.mCraftRecipe, -1);
  EXPECT_EQ(Global<int>("gCrafted"), 1);
  EXPECT_EQ(Global<float>("gCraftAmount"), 0.25f);
}

TEST_F(PlayerCallbacksTest, AKillCallbackThatReplacesItselfKeepsItsPlaceUntilThePassEnds)
{
  Player& player = PlayerOf(A());
  player.KillAction("Wolf", 0.0f, true);
  EXPECT_EQ(Global<int>("gKills"), 1) << "the callback added during the pass waits for the next kill";
  player.KillAction("Wolf", 0.0f, true);
  EXPECT_EQ(Global<int>("gKills"), 101) << "the removed callback is not called again";
  EXPECT_TRUE(Heard(A(), "user7 killed a Wolf"));
}

TEST_F(PlayerCallbacksTest, PeriodicCallbacksRunEveryTenSecondsWhateverTheirPeriod)
{
  Player& player = PlayerOf(A());
  for (int step = 0; step < 250; ++step)
    player.Calc(0.1f);
  EXPECT_EQ(Global<int>("gPeriodic"), 2);
}

TEST_F(PlayerCallbacksTest, TheItemListRaisesOutOfRangeAndTheListHandlesEndAtTheCount)
{
  Player& player = PlayerOf(A());
  asIScriptFunction* outOfRange = mModule->GetFunctionByName("OutOfRange");
  outOfRange->AddRef();
  player.AddItemCallback(eHarvestSource, outOfRange, nullptr, 0);
  player.FireItemCallbacks(eHarvestSource, ObjectRef(), Item("Berry"), 1.0f);
  EXPECT_TRUE(mLog.Contains("Out of range")) << mLog.Text();
  EXPECT_EQ(Global<int>("gItems"), 1) << "the pass goes on after the exception";

  asIScriptModule* probe = Build("probe", R"(
    bool Ends(Player@ player) { return player.GetWeaponByIndex(player.GetWeaponCount()) is null; }
    string Offline(Player@ player) { return player.GetOfflineUsername(); })");
  ScriptCall ends(mScripts, probe->GetFunctionByDecl("bool Ends(Player@)"));
  ends.Context()->SetArgObject(0, &player);
  ASSERT_EQ(ends.Execute(), 0);
  EXPECT_TRUE(ends.Context()->GetReturnByte());
}

TEST_F(PlayerCallbacksTest, TheOfflineNameComesFromTheKnownAccountsElseIsUnknown)
{
  const std::pair<int32_t, const char*> cases[] = {{7, "user7"}, {31, "Ann"}, {32, "Unknown"}};
  mUsers->mKnownAccounts.push_back({"Ann", 31});
  for (const auto& [id, name] : cases)
  {
    Player* player = mUsers->FindPlayerById(id);
    std::unique_ptr<Player> offline;
    if (player == nullptr)
      player = (offline = std::make_unique<Player>(id, 0)).get();
    EXPECT_EQ(player->GetOfflineUsername(), name);
  }
}

TEST_F(PlayerCallbacksTest, GameStartRepeatsTheQuestsSoundsAndWatches)
{
  Call("void PlayTwoSounds(Quest@)", nullptr, mHunt);
  Send(A(), Encode(eClientCallback, eQuestSoundDone, IntPacket{0}));
  size_t states = QuestMessages(A(), GameMessages::eQuestState);
  size_t sounds = QuestMessages(A(), GameMessages::eQuestSound);
  size_t actions = Received(A(), UserMessages::eWatchList, UserMessages::eActionWatchAdded);
  PlayerOf(A()).SendQuestState();
  EXPECT_EQ(QuestMessages(A(), GameMessages::eQuestState), states + 1);
  EXPECT_EQ(QuestMessages(A(), GameMessages::eQuestSound), sounds + 1) << "the pending sound again";
  EXPECT_EQ(Last(A(), UserMessages::eQuestEvents, GameMessages::eQuestSound).GetInt(), mHunt->mID);
  std::vector<GameMessages::QuestListEntry> heard;
  PacketData list = Last(A(), UserMessages::eQuestEvents, GameMessages::eQuestList);
  ASSERT_EQ(GameMessages::Decode(list, heard), 0);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].mName, "Intro");
  EXPECT_EQ(Received(A(), UserMessages::eWatchList, UserMessages::eActionWatchAdded), actions + 1);
  EXPECT_EQ(LastWatchedAction(UserMessages::eActionWatchAdded), "jump") << "the stored name";
}
} // namespace
