// Quests and player scripts in the real Server program, with a player logged in through the real
// announce service: a new player's game-start quest runs its started script (an objective shown,
// a stage, an action watch, a periodic callback, a sound waiting for its confirmation), the
// client's reports fire the callbacks, and after restarts (one with nobody joining) the quest, its
// callbacks (found again by name) and the waiting sound come back to the returning player.

#include "AnnouncedServerTest.h"
#include "Support/FixtureScripts.h"

#include "Shared/Content/Quest.h"
#include "Shared/Protocol/GameMessages.h"
#include "Shared/Protocol/UserMessages.h"

#include <tuple>

namespace
{
const std::string kContent = FixtureScripts::kMaterial + FixtureScripts::Region() + FixtureScripts::WelcomeQuest("Jump") +
                              FixtureScripts::kScout + R"(
int Heard(User@ user, uint quest, uint value) { user.SendMessage("Heard " + value); return 0; }
int Jumped(User@ user, Quest@ quest, uint value) { user.SendMessage("Jumped " + value); return 0; }
int Tick(User@ user, Quest@ quest) { return 0; }

int Begin(User@ user, Quest@ quest)
{
  quest.DisplayObjective(1);
  quest.StartStage(5);
  user.mPlayer.AddActionCallback("Jump", Jumped, quest, 3);
  user.mPlayer.AddPeriodicCallback(Tick, quest, 1.0f);
  quest.PlaySoundWithCallback("Welcome", Heard, 9);
  return 0;
}

int FirstSpawn(User@ user)
{
  user.AddMaterial("Ore", 5.0f);
  return 0;
}

int InstallScript()
{
  array<string> names = {"Air", "Water Level 1", "Water Level 2", "Water Level 3", "Water", "Stone", "Dirt", "Sand",
                         "Ore"};
  for (uint i = 0; i < names.length(); i++)
    AddMaterial(names[i]);
  AddRegion();
  AddRegion();
  AddScout();

  AddWelcomeQuest();
  gUsers.AddFirstSpawnScript(FirstSpawn);
  return 0;
}
)";

class ServerQuestsProgramTest : public AnnouncedServerTest
{
protected:
  void SetUp() override { WriteServer("Quest Test", kContent); }

  // The quest record of the player's last 16/0.
  Quest LastQuest(const AnnouncedPlayer& player)
  {
    PacketData message = player.Last(UserMessages::eQuestEvents, GameMessages::eQuestState);
    Quest quest;
    quest.mID = message.GetInt();
    quest.mQuestType = message.GetInt();
    quest.mState = message.GetInt();
    uint32_t count = message.GetUInt();
    for (uint32_t i = 0; i < count && !message.IsBad(); ++i)
      quest.mObjectiveStates.push_back(message.GetInt());
    return quest;
  }
  // The waiting sound: quest id, verify id, name.
  std::tuple<int32_t, int32_t, std::string> LastSound(const AnnouncedPlayer& player)
  {
    PacketData message = player.Last(UserMessages::eQuestEvents, GameMessages::eQuestSound);
    int32_t quest = message.GetInt();
    int32_t verify = message.GetInt();
    return {quest, verify, message.GetString()};
  }
  bool Receives(AnnouncedPlayer& player, uint8_t id, uint8_t sub)
  {
    return WaitFor([&] { return player.Count(id, sub) > 0; });
  }
  void Confirm(AnnouncedPlayer& player, int32_t verifyId)
  {
    player.Send(Encode(eClientCallback, eQuestSoundDone, IntPacket{verifyId}));
  }
};
} // namespace

TEST_F(ServerQuestsProgramTest, AQuestUnderWayKeepsItsCallbacksAndWaitingSoundThroughARestart)
{
  StartServer();
  AnnouncedPlayer& ann = Join("Ann");
  ASSERT_TRUE(Receives(ann, UserMessages::eQuestEvents, GameMessages::eQuestSound)) << mServer->Log();
  ASSERT_TRUE(Receives(ann, UserMessages::eWatchList, UserMessages::eActionWatchAdded));
  EXPECT_EQ(ann.Last(UserMessages::eWatchList, UserMessages::eActionWatchAdded).GetString(), "Jump");
  Quest started = LastQuest(ann);
  auto [soundQuest, verifyId, sound] = LastSound(ann);
  EXPECT_EQ(soundQuest, started.mID);
  EXPECT_EQ(verifyId, 0);
  EXPECT_EQ(sound, "Welcome");
  ann.Send(Encode(ActionFiredPacket{"jump", 0}));
  EXPECT_TRUE(Hears(ann, "Jumped 3")) << mServer->Log();
  StopServer();

  StartServer();
  AnnouncedPlayer& back = Join("Ann", false);
  ASSERT_TRUE(Receives(back, UserMessages::eQuestEvents, GameMessages::eQuestSound)) << mServer->Log();
  EXPECT_EQ(back.Count(UserMessages::eQuestEvents, GameMessages::eQuestState), 1u)
    << "a returning player starts no game-start quest again";
  Quest kept = LastQuest(back);
  EXPECT_EQ(kept.mID, started.mID);
  EXPECT_EQ(kept.mObjectiveStates, (std::vector<int32_t>{1, 0}));
  auto [keptQuest, keptVerifyId, keptSound] = LastSound(back);
  EXPECT_EQ(keptQuest, started.mID);
  EXPECT_EQ(keptVerifyId, 0) << "the waiting sound keeps its verify id";
  EXPECT_EQ(keptSound, "Welcome");
  ASSERT_TRUE(Receives(back, UserMessages::eWatchList, UserMessages::eActionWatchAdded));
  EXPECT_EQ(back.Last(UserMessages::eWatchList, UserMessages::eActionWatchAdded).GetString(), "jump");

  back.Send(Encode(ActionFiredPacket{"jump", 0}));
  EXPECT_TRUE(Hears(back, "Jumped 3"));
  StopServer();

  // A server that only loads and saves again keeps it all.
  StartServer();
  StopServer();
  StartServer();
  AnnouncedPlayer& again = Join("Ann", false);
  ASSERT_TRUE(Receives(again, UserMessages::eQuestEvents, GameMessages::eQuestSound)) << mServer->Log();
  EXPECT_EQ(LastQuest(again).mID, started.mID);
  Confirm(again, 0);
  EXPECT_TRUE(Hears(again, "Heard 9")) << "the sound's callback was found again by name\n" << mServer->Log();
  StopServer();
  EXPECT_EQ(mServer->Log().find("Saved callback"), std::string::npos) << mServer->Log();
}
