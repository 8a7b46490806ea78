// The quest window in a game of the real Server, through the client's own wiring: a quest the
// content starts for every new player is offered, "Accept Quest" makes it active on the server,
// the log shows its state and shown objectives, and "Skip Quest" completes the skippable quest.
#include "WindowPicture.h"

#include "Support/WindowGame.h"

#include "Client/Input/InputManager.h"
#include "Client/Windows/QuestMenu.h"
#include "Shared/Content/Quest.h"
#include "Shared/Content/QuestData.h"
#include "Shared/Content/QuestManager.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// A skippable quest started at every player's first spawn and offered at once, its first objective
// shown.
const std::string kQuests = R"(
#if SERVER
int Started(User@ user, Quest@ quest)
{
  quest.SetQuestState(eShown);
  quest.DisplayObjective(1);
  return 0;
}
#endif

int InstallScript()
{
  QuestData hunt;
  hunt.mName = "The Hunt";
  hunt.mEditorName = "Hunt";
  hunt.mDescription = "Tracks lead north.";
  hunt.mGameStart = true;
  hunt.mQuestSkipable = true;
  QuestObjectiveData objective;
  objective.mID = 1;
  objective.mObjective = "Find the tracks";
  hunt.AddObjective(objective);
  objective.mID = 2;
  objective.mObjective = "Bring the pelt";
  hunt.AddObjective(objective);
#if SERVER
  hunt.SetStartedScript(Started);
#endif
  gQuests.NewQuest(hunt);
  return 0;
}
)";

const Quest* TheHunt()
{
  for (const Quest& quest : gQuests->GetPlayerQuests())
    if (const QuestData* type = gQuests->GetQuest(uint32_t(quest.mQuestType)); type && type->mName == "The Hunt")
      return &quest;
  return nullptr;
}

class QuestGameTest : public WindowGameTest
{
protected:
  void SetUp() override { StartAndJoin("Hunter", "quests", kQuests); }
};
} // namespace

TEST_F(QuestGameTest, AnOfferedQuestIsAcceptedThenSkippedThroughTheWindow)
{
  ASSERT_TRUE(RunUntil([] { return TheHunt() != nullptr && TheHunt()->mState == eShown; })) << ClientLog();
  gInput->GetAction("Quest Menu").Fire(eInputPress);
  QuestMenu* quests = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (quests = ShownInGlass<QuestMenu>()) && !quests->mList.mItems.empty(); }));
  quests->mList.mSelection = 0;
  ASSERT_TRUE(RunUntil([&] { return quests->AcceptOffered(); }));
  EXPECT_FALSE(quests->SkipOffered()) << "a quest on offer offers only acceptance";
  quests->OnAnswer(quests->mAccept);
  ASSERT_TRUE(RunUntil([&] { return TheHunt()->mState == eActive && quests->SkipOffered(); })) << mGame.Server().Log();
  EXPECT_FALSE(quests->AcceptOffered());
  EXPECT_EQ(quests->mLog.Lines(),
            (std::vector<std::string>{"Tracks lead north. (Active)", "", "%ffffffffFind the tracks: In progress"}));
  WindowPicture::ExpectSettledWindow(mHarness, "QuestWindow.png", {300.0f, 100.0f}, {1570.0f, 831.0f});
  quests->OnAnswer(quests->mSkip);
  ASSERT_TRUE(RunUntil([&] { return TheHunt()->mState == eCompleted && !quests->SkipOffered(); }))
    << mGame.Server().Log();
  EXPECT_EQ(quests->mLog.Lines().front(), "Tracks lead north. (Completed)");
}
