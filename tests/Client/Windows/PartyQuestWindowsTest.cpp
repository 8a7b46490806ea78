// The party and quest windows by numbers, with the connection, the glass and the content managers
// as start-up makes them (no window, no renderer): their requests come out of the connection.
#include "Client/Windows/PartyMenu.h"
#include "Client/Windows/QuestMenu.h"

#include "Support/ClientConnectionFixture.h"

#include "Client/Gui/GUIGlass.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Players/EntityManager.h"
#include "Client/State/ClientState.h"
#include "Shared/Content/Quest.h"
#include "Shared/Content/QuestData.h"
#include "Shared/Content/QuestManager.h"
#include "Shared/Protocol/ClientMessages.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// Takes only the first Size() bytes of the encoded packet's buffer, so the result can be compared
// whole with a message the server received.
Bytes Request(const InteractRequestPacket& request)
{
  PacketData message = Encode(request);
  return {message.mData.begin(), message.mData.begin() + message.Size()};
}
} // namespace

// Holds both windows on a joined connection. A test notes the size of mServer.mReceived, presses
// buttons, and then compares everything that arrived after that point with the requests it
// expects.
class PartyQuestWindowsTest : public ConnectionFixture
{
protected:
  PartyQuestWindowsTest()
  {
    gGlass = &mGlass;
    mGlass.mLockCount = 0;
    gLocalPlayer = &mPlayer;
    gEntities = &mEntities;
    gQuests = &mQuests;
    // The order fixes the quest types the tests use: type 0 is "Build a Hut", which cannot be
    // skipped, and type 1 is "Find Water", which can.
    for (bool skippable : {false, true})
    {
      auto* quest = new QuestData();
      quest->mName = skippable ? "Find Water" : "Build a Hut";
      quest->mDescription = skippable ? "The lake is north." : "Walls first.";
      quest->mQuestSkipable = skippable;
      // Four objectives per quest, matched by position with the four states given to AddQuest: the
      // first state belongs to step 10, the last to step 13.
      for (uint32_t id : {10u, 11u, 12u, 13u})
      {
        auto* objective = new QuestObjectiveData();
        objective->mID = id;
        objective->mObjective = "Step " + std::to_string(id);
        quest->AddObjective(objective);
      }
      mQuests.NewQuest(quest);
    }
    // As the program wires the windows when the player enters a game.
    const auto send = Callback<void(PacketData)>::Bind<&Connection::SendToServer>(&mConnection);
    mParty.mSend = send;
    mQuest.mSend = send;
    mParty.Register();
    mQuest.Register();
    Join();
    gGameState = eInGame;
  }
  // The body runs before the members are destroyed, so the globals are cleared while the objects
  // they point at still exist.
  ~PartyQuestWindowsTest() override
  {
    gQuests = nullptr;
    gEntities = nullptr;
    gLocalPlayer = nullptr;
    gGlass = nullptr;
  }

  // Waits for count messages past from, then pumps once more so that an unexpected extra message
  // can still arrive and spoil the comparison. The std::min keeps the start within the vector when
  // fewer than from messages are there.
  std::vector<Bytes> SentSince(size_t from, size_t count)
  {
    PumpUntil([&] { return mServer.mReceived.size() >= from + count; });
    Pump();
    return {mServer.mReceived.begin() + std::ptrdiff_t(std::min(from, mServer.mReceived.size())),
            mServer.mReceived.end()};
  }

  // Gives the player a quest instance. As the tests below show, state 0 is hidden, 1 on offer, 2
  // active and 3 completed; the default objective states of 0 keep all four steps out of the log.
  void AddQuest(int32_t id, int32_t type, int32_t state, std::vector<int32_t> objectives = {0, 0, 0, 0})
  {
    Quest quest;
    quest.mID = id;
    quest.mQuestType = type;
    quest.mState = state;
    quest.mObjectiveStates = std::move(objectives);
    mQuests.AddPlayerQuest(std::move(quest));
  }

  // Selects the list row of that quest instance and updates the window.
  void Select(int32_t id)
  {
    // The first update brings newly added quests into the list, since the loop below can only find
    // rows that exist. An id without a row leaves the selection at -1, which is how Select(-1)
    // clears it; the second update lets the window follow the new selection.
    mQuest.Update(0.0);
    mQuest.mList.mSelection = -1;
    for (size_t i = 0; i < mQuest.mList.mItems.size(); ++i)
      if (mQuest.mList.mItems[i].mKey == id)
        mQuest.mList.mSelection = int(i);
    mQuest.Update(0.0);
  }

  // Members are destroyed in reverse order, so the two windows go before the glass, the player and
  // the managers declared above them.
  GUIGlass mGlass;
  LocalPlayer mPlayer;
  EntityManager mEntities;
  QuestManager mQuests;
  PartyMenu mParty{mInterface.mInput};
  QuestMenu mQuest{mInterface.mInput};
};

TEST_F(PartyQuestWindowsTest, WithoutAPartyCreatingNeedsANameAndSendsIt)
{
  const size_t before = mServer.mReceived.size();
  mInterface.mInput.GetAction("Party Menu").Fire(eInputPress);
  ASSERT_TRUE(mParty.IsShown());
  EXPECT_EQ(mParty.Parent(), &mGlass);
  mParty.Update(0.0);
  EXPECT_EQ(mParty.MemberText(), "Party Members:\nNot in a party");
  EXPECT_EQ(mParty.mPartyButton.mLabel, "Create Party");
  EXPECT_FALSE(mParty.ChangeNameOffered());
  // The name box is still empty, so this press only writes the console line. The count was taken
  // before it, so the check below would also catch a request sent here.
  mParty.OnButton(mParty.mPartyButton);
  EXPECT_EQ(LastConsoleLine(), "New party needs a name");
  mParty.mName.mText = "Diggers";
  mParty.OnButton(mParty.mPartyButton);
  EXPECT_EQ(SentSince(before, 1), (std::vector<Bytes>{Request({6, 0, 0, "Diggers"})})) << "the empty name sent nothing";
  mInterface.mInput.GetAction("Party Menu").Fire(eInputPress);
  EXPECT_FALSE(mParty.IsShown());
  EXPECT_EQ(mParty.Parent(), nullptr);
}

TEST_F(PartyQuestWindowsTest, InAPartyTheMembersAreListedAndARenameIsOfferedWhileTheNameDiffers)
{
  // The player's own name comes from the login, not from an entity: only Bob and Cid are added
  // below, yet Ann heads the member list.
  mLogin.mUserName = "Ann";
  mPlayer.mPartyId = 4;
  mEntities.mParties.push_back({"Diggers", 4});
  mEntities.mParties.push_back({"Others", 5});
  mEntities.AddEntity(2, "Bob", 0).mPartyId = 4;
  mEntities.AddEntity(3, "Cid", 0).mPartyId = 5;
  mParty.Update(0.0);
  EXPECT_EQ(mParty.MemberText(), "Party Members:\nAnn\nBob\n");
  EXPECT_EQ(mParty.mPartyButton.mLabel, "Leave Party");
  EXPECT_EQ(mParty.mName.mText, "Diggers");
  EXPECT_FALSE(mParty.ChangeNameOffered());
  // The first update filled the box with the party's name. "Miners" now differs from "Diggers", so
  // the next update must offer the rename without writing the old name back.
  mParty.mName.mText = "Miners";
  mParty.Update(0.0);
  EXPECT_TRUE(mParty.ChangeNameOffered());
  EXPECT_EQ(mParty.mChangeName.Parent(), &mParty);
  EXPECT_EQ(mParty.mName.mText, "Miners") << "the player's edit survives the frame";
  const size_t before = mServer.mReceived.size();
  mParty.OnButton(mParty.mChangeName);
  // An empty name differs from "Diggers" too, but it is refused with a console line. That leaves
  // two requests for the check below: the rename and the leave.
  mParty.mName.mText = "";
  mParty.OnButton(mParty.mChangeName);
  EXPECT_EQ(LastConsoleLine(), "Party needs a name");
  // The party list still says "Diggers" after the rename request, so typing that name again makes
  // the two equal and takes the button off the window.
  mParty.mName.mText = "Diggers";
  mParty.Update(0.0);
  EXPECT_FALSE(mParty.ChangeNameOffered());
  EXPECT_EQ(mParty.mChangeName.Parent(), nullptr);
  mParty.OnButton(mParty.mPartyButton);
  EXPECT_EQ(SentSince(before, 2), (std::vector<Bytes>{Request({10, 0, 0, "Miners"}), Request({5, 0, 0, {}})}));

  // A party id the list does not name lists the player alone and offers no rename.
  mPlayer.mPartyId = 9;
  mParty.Update(0.0);
  EXPECT_EQ(mParty.MemberText(), "Party Members:\nAnn\n");
  EXPECT_FALSE(mParty.ChangeNameOffered());
}

TEST_F(PartyQuestWindowsTest, TheQuestLogShowsTheStateAndTheObjectivesInTheirColours)
{
  // One objective in each state, 0 to 3: step 10 is hidden, so the log starts its steps at 11.
  AddQuest(7, 1, 2, {0, 1, 2, 3});
  AddQuest(8, 0, 3);
  AddQuest(9, 0, 0);
  AddQuest(10, 6, 1); // a quest type the content lacks
  mQuest.Update(0.0);
  ASSERT_EQ(mQuest.mList.mItems.size(), 2u) << "hidden quests and unknown types are left out";
  EXPECT_EQ(mQuest.mList.mItems[0].mText, "Find Water");
  Select(7);
  EXPECT_EQ(mQuest.mTitle.Lines(), (std::vector<std::string>{"Find Water"}));
  // The description with the quest's state comes first, then a blank line, then one line per
  // visible objective, which starts with its colour code.
  EXPECT_EQ(mQuest.mLog.Lines(),
            (std::vector<std::string>{"The lake is north. (Active)", "", "%ffffffffStep 11: In progress",
                                      "%ff00ff00Step 12: Finished", "%ff0000ffStep 13: Failed"}));
  Select(8);
  EXPECT_EQ(mQuest.mLog.Lines().front(), "Walls first. (Completed)");
  // The two lines are the description and the blank line after it.
  EXPECT_EQ(mQuest.mLog.Lines().size(), 2u) << "hidden objectives add no line";
}

TEST_F(PartyQuestWindowsTest, AQuestOnOfferIsAcceptedAndAnActiveSkippableOneSkipped)
{
  AddQuest(21, 0, 1);
  AddQuest(22, 0, 2);
  AddQuest(23, 1, 2);
  struct Case
  {
    int32_t mId;
    bool mAccept;
    bool mSkip;
  };
  // Quest 22 is active like 23 but of the type that cannot be skipped, so it offers neither
  // button. Quest 23 comes last because the skip after the loop relies on it still being selected.
  for (const Case& c : {Case{21, true, false}, Case{22, false, false}, Case{23, false, true}})
  {
    Select(c.mId);
    EXPECT_EQ(mQuest.AcceptOffered(), c.mAccept) << c.mId;
    EXPECT_EQ(mQuest.SkipOffered(), c.mSkip) << c.mId;
    // A button is a child of the window only while its answer is offered.
    EXPECT_EQ(mQuest.mAccept.Parent() == &mQuest, c.mAccept);
    EXPECT_EQ(mQuest.mSkip.Parent() == &mQuest, c.mSkip);
  }
  const size_t before = mServer.mReceived.size();
  mQuest.OnAnswer(mQuest.mSkip);
  Select(21);
  mQuest.OnAnswer(mQuest.mAccept);
  // No row has the key -1, so nothing is selected and the accept below must send nothing; a third
  // message would break the comparison.
  Select(-1);
  EXPECT_FALSE(mQuest.AcceptOffered());
  mQuest.OnAnswer(mQuest.mAccept);
  EXPECT_EQ(SentSince(before, 2), (std::vector<Bytes>{Request({13, 23, 0, {}}), Request({11, 21, 0, {}})}))
    << "without a selection nothing is sent";
}
