// A player's script callbacks as the mod registers them: the watch messages the client gets,
// firing from what the client reports and from what the player does (and what they tell the
// client, in order), changes made while a list runs, the periodic callbacks' period, and the
// lists' limits.

#include "QuestModFixture.h"

#include "Shared/Content/UsableItemData.h"
#include "Shared/Protocol/PlayerMessages.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
using AngelScript::asIScriptFunction;
using AngelScript::asIScriptModule;

// The mod's Watch script registers callbacks for the player and the Hunt quest, and those
// callbacks count their calls in script globals such as gActions and gItems. A test reports
// something as the client would, or calls the player directly, then reads the globals and the
// messages the client received.
class PlayerCallbacksTest : public QuestModFixture
{
protected:
  // The quest must exist before Watch runs, because the callbacks are registered with it.
  void SetUp() override
  {
    QuestModFixture::SetUp();
    mHunt = StartHunt(A());
    ASSERT_NE(mHunt, nullptr);
    Call("void Watch(Player@, Quest@)", &PlayerOf(A()), mHunt);
  }
  // Both reports go through the encoded packet, so decoding and dispatch on the server are tested
  // along with the callback.
  void ReportAction(const std::string& action) { Send(A(), Encode(ActionFiredPacket{action, 0})); }
  void ReportEvent(int32_t event) { Send(A(), Encode(eClientCallback, eEventFired, IntPacket{event})); }
  std::string LastWatchedAction(uint8_t sub) { return Last(A(), UserMessages::eWatchList, sub).GetString(); }

  ServerQuest* mHunt = nullptr;
};

// The client is told "Jump" but the server keeps "jump" and compares reports with that exactly.
// The expected numbers are running totals: "Jump" leaves 0, "jump" makes 1, the prefix "jum"
// leaves 1 and the next "jump" makes 2.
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

// "JUMP" and the quest's "Jump" are stored under the same name, yet removing one of them tells the
// client to stop watching although the other entry remains.
TEST_F(PlayerCallbacksTest, RemovingOneOfTwoWatchesStopsTheClientReportingTheAction)
{
  Player& player = PlayerOf(A());
  asIScriptFunction* onAction = mModule->GetFunctionByName("OnAction");
  // Add and remove each take over one reference to the function, as when a script passes a handle,
  // and GetFunctionByName does not add one. Without an AddRef before each call the module's own
  // reference would be used up.
  onAction->AddRef();
  player.AddActionCallback("JUMP", onAction, nullptr, 5);
  size_t removed = Received(A(), UserMessages::eWatchList, UserMessages::eActionWatchRemoved);
  onAction->AddRef();
  player.RemoveActionCallback("Jump", onAction, nullptr, 5);
  EXPECT_EQ(Received(A(), UserMessages::eWatchList, UserMessages::eActionWatchRemoved), removed + 1);
  EXPECT_EQ(LastWatchedAction(UserMessages::eActionWatchRemoved), "Jump");
  ASSERT_EQ(player.mActionCallbacks.Entries().size(), 1u) << "the quest's own watch stays";
  // The entry that stays belongs to mHunt while the removed one had no quest, so the quest is part
  // of what has to match.
  EXPECT_EQ(player.mActionCallbacks.Entries()[0].mQuest, mHunt);
  onAction->AddRef();
  player.RemoveActionCallback("Jump", onAction, nullptr, 5);
  EXPECT_EQ(Received(A(), UserMessages::eWatchList, UserMessages::eActionWatchRemoved), removed + 2)
    << "told again although nothing matched";
  EXPECT_EQ(player.mActionCallbacks.Entries().size(), 1u);
}

// Only the crafting tab event is watched, so a report of another event leaves the counter at 0.
TEST_F(PlayerCallbacksTest, ClientEventsFireTheirSourceOnly)
{
  EXPECT_EQ(Last(A(), UserMessages::eWatchList, UserMessages::eEventWatchAdded).GetInt(), int32_t(eCraftingTabOpen));
  ReportEvent(eGUIClose);
  EXPECT_EQ(Global<int>("gEvents"), 0);
  ReportEvent(eCraftingTabOpen);
  EXPECT_EQ(Global<int>("gEvents"), 1);
}

// One firing must raise gItems by exactly one, which shows that an entry hears its own source and
// not its neighbours'. The amount arrives unchanged, also the negative one for a drop, and an
// empty reference arrives as not set.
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

// Both callbacks are reached here through real play instead of by firing them: a use packet from
// the client for 1.5 of the 2 rations, then a crafting job that runs to its end.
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
  // A recipe index here means the job was accepted; -1 further down means there is no job any
  // more.
  ASSERT_EQ(player.mCraftRecipe, 0);
  // The job's last step: crafting comes first in the player's step.
  player.mCraftProgress = 0.999f;
  player.Calc(0.01f);
  EXPECT_EQ(player.mCraftRecipe, -1);
  EXPECT_EQ(Global<int>("gCrafted"), 1);
  EXPECT_EQ(Global<float>("gCraftAmount"), 0.25f);
}

// What the callbacks tell the client comes before the eating sound, and before the crafting
// progress that shows the job done: they run while the job still stands.
TEST_F(PlayerCallbacksTest, CallbacksSpeakBeforeTheEatingSoundAndBeforeTheFinishedJobIsCleared)
{
  // Tell adds callbacks that write "Heard items" and "Heard crafting" to the client's console,
  // which gives the order something visible to be measured by.
  Call("void Tell(Player@, Quest@)", &PlayerOf(A()), mHunt);
  auto* ration = new UsableItemData();
  ration->mName = ration->mEditorName = "Ration";
  mMaterials.AddUsableItem(ration);
  Give(A(), "Ration", 2);
  Give(A(), "Ore", 3);
  // Both before the world steps on: the players stand nowhere and would soon die in the void.
  Send(A(), Encode(UseItemPacket{int32_t(mMaterials.GetObjectByName("Ration").mID), 1.0f}));
  Player& player = PlayerOf(A());
  player.Craft(0, 0.25f);
  ASSERT_EQ(player.mCraftRecipe, 0);
  player.mCraftProgress = 0.999f;
  player.Calc(0.01f);
  ASSERT_EQ(player.mCraftRecipe, -1);

  const std::vector<std::vector<uint8_t>>& messages = ClientOf(A()).Messages();
  // The text of a console message starts at byte 5 and ends before the closing byte. At 6 bytes it
  // is empty; the size check keeps shorter messages from giving a range that ends before it
  // begins.
  auto isText = [](const std::vector<uint8_t>& message, const std::string& text) {
    return message[0] == UserMessages::eConsole && message.size() > 5 &&
           std::string(message.begin() + 5, message.end() - 1) == text;
  };
  // Index of the first matching message at or after from, or the message count when there is none.
  auto firstAfter = [&](size_t from, const std::function<bool(const std::vector<uint8_t>&)>& wanted) {
    for (size_t i = from; i < messages.size(); ++i)
      if (wanted(messages[i]))
        return i;
    return messages.size();
  };
  // True when a wanted message follows the first one with the text. If the text has not come, the
  // inner search gives the count, the outer search has nothing left to look at, and the result is
  // false.
  auto after = [&](const std::string& text, const std::function<bool(const std::vector<uint8_t>&)>& wanted) {
    return firstAfter(firstAfter(0, [&](const std::vector<uint8_t>& m) { return isText(m, text); }), wanted) <
           messages.size();
  };
  auto eatingSound = [](const std::vector<uint8_t>& m) {
    return m[0] == UserMessages::eSound2D && std::string(m.begin() + 1, m.end() - 1) == "Eating2D";
  };
  auto craftingProgress = [](const std::vector<uint8_t>& m) {
    return m[0] == PlayerMessages::ePlayerStatus && m.size() > 1 && m[1] == PlayerMessages::eCraftingProgress;
  };
  EXPECT_TRUE(PollUntil([&] { return after("Heard items", eatingSound); })) << "the eating sound after the callback";
  // Progress messages sent before the text do not count, because the search starts at the text.
  EXPECT_TRUE(PollUntil([&] { return after("Heard crafting", craftingProgress); }))
    << "the cleared job's progress after the callback";
}

// The first kill adds 1 and the replacement adds 100. A replacement called in the same pass would
// give 101 at once, and an old callback still called on the second kill would give 102.
TEST_F(PlayerCallbacksTest, AKillCallbackThatReplacesItselfKeepsItsPlaceUntilThePassEnds)
{
  Player& player = PlayerOf(A());
  player.KillAction("Wolf", 0.0f, true);
  EXPECT_EQ(Global<int>("gKills"), 1) << "the callback added during the pass waits for the next kill";
  player.KillAction("Wolf", 0.0f, true);
  EXPECT_EQ(Global<int>("gKills"), 101) << "the removed callback is not called again";
  EXPECT_TRUE(Heard(A(), "user7 killed a Wolf"));
}

// 250 steps of 0.1 s are 25 s, so calls fall due at 10 and 20. The 5 s left over keep the rounding
// of 0.1 from changing the count.
TEST_F(PlayerCallbacksTest, PeriodicCallbacksRunEveryTenSecondsWhateverTheirPeriod)
{
  Player& player = PlayerOf(A());
  for (int step = 0; step < 250; ++step)
    player.Calc(0.1f);
  EXPECT_EQ(Global<int>("gPeriodic"), 2);
}

// One firing reaches the callback that raises the exception and the quest's own harvest callback;
// the exception is logged and the own callback still counts its call. The second half asks for the
// weapon one past the last index, which must be null and not an exception.
TEST_F(PlayerCallbacksTest, TheItemListRaisesOutOfRangeAndTheListHandlesEndAtTheCount)
{
  Player& player = PlayerOf(A());
  asIScriptFunction* outOfRange = mModule->GetFunctionByName("OutOfRange");
  outOfRange->AddRef();
  player.AddItemCallback(eHarvestSource, outOfRange, nullptr, 0);
  player.FireItemCallbacks(eHarvestSource, ObjectRef(), Item("Berry"), 1.0f);
  EXPECT_TRUE(mLog.Contains("Out of range")) << mLog.Text();
  EXPECT_EQ(Global<int>("gItems"), 1) << "the pass goes on after the exception";

  // A module of its own lets the script ask the player directly, without touching the mod.
  asIScriptModule* probe = Build("probe", R"(
    bool Ends(Player@ player) { return player.GetWeaponByIndex(player.GetWeaponCount()) is null; }
    string Offline(Player@ player) { return player.GetOfflineUsername(); })");
  ScriptCall ends(mScripts, probe->GetFunctionByDecl("bool Ends(Player@)"));
  ends.Context()->SetArgObject(0, &player);
  ASSERT_EQ(ends.Execute(), 0);
  // AngelScript returns a bool as a byte.
  EXPECT_TRUE(ends.Context()->GetReturnByte());
}

// Account 7 has a player in the manager, 31 is only in the list of known accounts, and 32 is in
// neither and so gets "Unknown".
TEST_F(PlayerCallbacksTest, TheOfflineNameComesFromTheKnownAccountsElseIsUnknown)
{
  const std::pair<int32_t, const char*> cases[] = {{7, "user7"}, {31, "Ann"}, {32, "Unknown"}};
  mUsers->mKnownAccounts.push_back({"Ann", 31});
  for (const auto& [id, name] : cases)
  {
    Player* player = mUsers->FindPlayerById(id);
    // Owns the player made for an id the manager does not have; it must live until the name has
    // been checked.
    std::unique_ptr<Player> offline;
    if (player == nullptr)
      player = (offline = std::make_unique<Player>(id, 0)).get();
    EXPECT_EQ(player->GetOfflineUsername(), name);
  }
}

// Two sounds are played and the client reports the one with id 0 as done, which leaves one heard
// and one pending. SendQuestState then sends the pending one again, while the heard one appears
// only in the list.
TEST_F(PlayerCallbacksTest, GameStartRepeatsTheQuestsSoundsAndWatches)
{
  Call("void PlayTwoSounds(Quest@)", nullptr, mHunt);
  Send(A(), Encode(eClientCallback, eQuestSoundDone, IntPacket{0}));
  size_t states = QuestMessages(A(), GameMessages::eQuestState);
  size_t sounds = QuestMessages(A(), GameMessages::eQuestSound);
  // The counts are taken just before the repeat, because the same kinds of message were already
  // sent when the quest and its watches were set up.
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

// The whole inventory as a player entering the game gets it: items, then the quests and what the
// client watches for them, the heard and the pending quest sounds, then the spawn point and the
// selected weapon.
TEST_F(PlayerCallbacksTest, TheInventoryAtGameStartComesInItsOrder)
{
  Call("void PlayTwoSounds(Quest@)", nullptr, mHunt);
  Send(A(), Encode(eClientCallback, eQuestSoundDone, IntPacket{0}));
  // Counted before the gift, so that the wait below is for this very message and not an earlier
  // one.
  const size_t items = Received(A(), UserMessages::eInventoryItems, 2);
  Give(A(), "Ore", 1);
  // The item is the last thing sent before the mark: once it is in, so is all that came before.
  ASSERT_TRUE(PollUntil([&] { return Received(A(), UserMessages::eInventoryItems, 2) > items; }));
  const size_t mark = ClientOf(A()).Messages().size();
  PlayerOf(A()).SendInventory();
  ASSERT_TRUE(WaitReceived(A(), PlayerMessages::ePlayerStatus, PlayerMessages::eSelectedWeapon));
  // Runs of the same kind are folded into one entry, so the check is about the order of the groups
  // and not about how many items or watches there are.
  std::vector<std::pair<int, int>> kinds;
  const std::vector<std::vector<uint8_t>>& messages = ClientOf(A()).Messages();
  using namespace UserMessages;
  const std::pair<int, int> last{PlayerMessages::ePlayerStatus, PlayerMessages::eSelectedWeapon};
  // Starts at the mark and stops once the selected weapon has been noted, so messages that arrive
  // afterwards cannot disturb the result. A message of a single byte gets -1 as its second number.
  for (size_t i = mark; i < messages.size() && (kinds.empty() || kinds.back() != last); ++i)
    if (std::pair<int, int> kind{messages[i][0], messages[i].size() > 1 ? messages[i][1] : -1};
        kinds.empty() || kinds.back() != kind)
      kinds.push_back(kind);
  const std::vector<std::pair<int, int>> expected = {
    {eInventoryItems, 2},
    {eQuestEvents, GameMessages::eQuestState},
    {eWatchList, eActionWatchAdded},
    {eWatchList, eEventWatchAdded},
    {eQuestEvents, GameMessages::eQuestList},
    {eQuestEvents, GameMessages::eQuestSound},
    {PlayerMessages::ePlayerStatus, PlayerMessages::eSpawnPoint},
    {PlayerMessages::ePlayerStatus, PlayerMessages::eSelectedWeapon},
  };
  EXPECT_EQ(kinds, expected);
}
} // namespace
