/*
 * Runs a small AngelScript mod inside a live server world so that tests can drive quests through
 * real script calls. SetUp starts the loopback world, registers the server interface with the
 * engine, compiles kQuestMod and runs its Declare, which hands the quest types and user scripts to
 * the managers. A test then enters the mod through Call or StartHunt, reads the mod's counters
 * through Global, and checks what a client got with QuestMessages and Last. Set-up and tear-down
 * order matters, because players hold script objects that need a live engine.
 */
#pragma once
// Two players in game over loopback (the interaction tests' world) with the server's whole script
// interface and a small quest mod: the quest "Hunt" with two objectives, a stage, a script class
// and started, accepted and finished scripts; the skippable game-start quest "Chores"; a callback
// of every kind, each counting its calls in globals the tests read, and callbacks that tell the
// client they ran.

#include "Server/Quests/ServerQuest.h"
#include "Server/Scripting/ServerScriptManager.h"
#include "Server/Shell/ServerScriptInterface.h"
#include "Server/Users/UserInteractFixture.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Content/QuestManager.h"
#include "Shared/Protocol/GameMessages.h"
#include "Shared/Script/ScriptCall.h"

#include <angelscript.h>

// The text is compiled only when SetUp builds it, so a signature that does not fit the registered
// interface shows up as a failed build with the reason in the log. OnKill swaps itself for
// OnLaterKill while it is running; the first adds 1 and the second 100, so gKills tells which of
// them ran. OutOfRange indexes the items with their own count, one past the last element.
constexpr const char* kQuestMod = R"(
int gStarted = 0, gAccepted = 0, gFinished = 0, gStage = 0, gClassMade = 0;
int gHeard = 0; uint gHeardQuest = 0, gHeardValue = 0;
int gActions = 0, gEvents = 0, gItems = 0, gCrafted = 0, gKills = 0, gPeriodic = 0, gDeaths = 0, gFirstSpawns = 0;
int gLastSource = -1; float gLastCount = 0; float gCraftAmount = 0; bool gFromSet = false;

class Hunt { Hunt() { gClassMade++; } }

int Started(User@ user, Quest@ quest) { gStarted++; quest.DisplayObjective(1); return 0; }
int Accepted(User@ user, Quest@ quest) { gAccepted++; return 0; }
int Finished(User@ user, Quest@ quest) { gFinished++; return 0; }
int Stage(User@ user, Quest@ quest) { gStage++; return 0; }
int SoundDone(User@ user, uint quest, uint value) { gHeard++; gHeardQuest = quest; gHeardValue = value; return 0; }
int OnAction(User@ user, Quest@ quest, uint value) { gActions += value; return 0; }
int OnEvent(User@ user, Quest@ quest, uint value) { gEvents += value; return 0; }
int OnItems(User@ user, Quest@ quest, InventoryObjectRefArray@ items, CallbackSource source, uint value, ObjectRef@ from)
{
  gItems++;
  gLastSource = source;
  gLastCount = items[0].mCount;
  gFromSet = from.GetPlayer() !is null;
  return 0;
}
int OnCrafted(User@ user, Quest@ quest, uint recipe, float amount, uint value) { gCrafted++; gCraftAmount = amount; return 0; }
int OnKill(User@ user, Quest@ quest, ObjectRef@ victim, uint value)
{
  gKills++;
  user.mPlayer.RemoveKillCallback(OnKill, quest, value);
  user.mPlayer.AddKillCallback(OnLaterKill, quest, value);
  return 0;
}
int OnLaterKill(User@ user, Quest@ quest, ObjectRef@ victim, uint value) { gKills += 100; return 0; }
int OnPeriodic(User@ user, Quest@ quest) { gPeriodic++; return 0; }
int OnDeath(User@ user) { gDeaths++; return 0; }
int OnFirstSpawn(User@ user) { gFirstSpawns++; return 0; }
int OutOfRange(User@ user, Quest@ quest, InventoryObjectRefArray@ items, CallbackSource source, uint value, ObjectRef@ from)
{
  gItems += int(items[items.Size()].mCount);
  return 0;
}

void Declare()
{
  QuestData hunt;
  hunt.mName = "The Hunt";
  hunt.mEditorName = "Hunt";
  QuestObjectiveData objective;
  objective.mID = 1;
  objective.mObjective = "Find the tracks";
  hunt.AddObjective(objective);
  objective.mID = 2;
  objective.mObjective = "Bring the pelt";
  hunt.AddObjective(objective);
  QuestStageData stage;
  stage.mID = 10;
  stage.SetStageScript(Stage);
  hunt.AddStage(stage);
  hunt.SetStartedScript(Started);
  hunt.SetAcceptedScript(Accepted);
  hunt.SetFinishedScript(Finished);
  hunt.SetQuestClass("quests", "Hunt");
  gQuests.NewQuest(hunt);
  QuestData chores;
  chores.mName = "Chores";
  chores.mEditorName = "Chores";
  chores.mGameStart = true;
  chores.mQuestSkipable = true;
  gQuests.NewQuest(chores);
  gUsers.AddFirstSpawnScript(OnFirstSpawn);
  gUsers.AddDeathScript(OnDeath);
}

Quest@ StartHunt(Player@ player) { return player.StartQuest("hUNT"); }
void Watch(Player@ player, Quest@ quest)
{
  player.AddActionCallback("Jump", OnAction, quest, 1);
  player.AddClientCallback(eCraftingTabOpen, OnEvent, quest, 1);
  player.AddItemCallback(eHarvest, OnItems, quest, 0);
  player.AddItemCallback(eButcher, OnItems, quest, 0);
  player.AddItemCallback(eSkinned, OnItems, quest, 0);
  player.AddItemCallback(eEaten, OnItems, quest, 0);
  player.AddItemCallback(eDropped, OnItems, quest, 0);
  player.AddCraftingCallback(OnCrafted, quest, 0);
  player.AddKillCallback(OnKill, quest, 0);
  player.AddPeriodicCallback(OnPeriodic, quest, 0.5f);
}
int TellItems(User@ user, Quest@ quest, InventoryObjectRefArray@ items, CallbackSource source, uint value, ObjectRef@ from)
{
  user.SendMessage("Heard items");
  return 0;
}
int TellCrafted(User@ user, Quest@ quest, uint recipe, float amount, uint value)
{
  user.SendMessage("Heard crafting");
  return 0;
}
void Tell(Player@ player, Quest@ quest)
{
  player.AddItemCallback(eEaten, TellItems, quest, 0);
  player.AddCraftingCallback(TellCrafted, quest, 0);
}
void PlayTwoSounds(Quest@ quest) { quest.PlaySound("Intro"); quest.PlaySoundWithCallback("Briefing", SoundDone, 7); }
)";

class QuestModFixture : public UserInteractFixture
{
protected:
  // Both global pointers are set before Declare runs, since Declare reaches the quest manager
  // through gQuests. A failed ASSERT leaves only this method, so a derived SetUp continues unless
  // it checks for itself.
  void SetUp() override
  {
    UserInteractFixture::SetUp();
    gQuests = &mQuests;
    ASSERT_EQ(mScripts.Initialize(), 0);
    gScript = &mScripts;
    ASSERT_EQ(RegisterServerScriptInterface(mScripts.Engine(), mWorldMap), 0) << mLog.Text();
    mModule = Build("quests", kQuestMod);
    ASSERT_NE(mModule, nullptr);
    Call("void Declare()");
  }
  void TearDown() override
  {
    // Players give their quests' script objects and callbacks back while the engine still runs.
    UserInteractFixture::TearDown();
    // The globals are cleared after the base has let the players go, because giving back callbacks
    // and script objects may still need them.
    gScript = nullptr;
    gQuests = nullptr;
  }

  // Returns the module even when the build failed, since ASSERT can not be used in a function with
  // a result; the failed EXPECT carries the script errors from the log.
  AngelScript::asIScriptModule* Build(const char* name, const char* source)
  {
    // asGM_ALWAYS_CREATE discards a module that already has this name, so building "quests" again
    // would leave mModule pointing at a discarded one.
    AngelScript::asIScriptModule* module = mScripts.Engine()->GetModule(name, AngelScript::asGM_ALWAYS_CREATE);
    // The mask decides which registered functions and types the module can see, so it has to be
    // set before Build.
    module->SetAccessMask(ScriptManager::kGameAccess);
    module->AddScriptSection(name, source);
    EXPECT_GE(module->Build(), 0) << mLog.Text();
    return module;
  }

  // Runs a function of the mod with the player (and the quest) as arguments.
  void Call(const char* declaration, Player* player = nullptr, ServerQuest* quest = nullptr)
  {
    // The declaration must match the script function in return type and parameters; otherwise the
    // lookup gives null, and the Ready check reports the text that was asked for.
    ScriptCall call(mScripts, mModule->GetFunctionByDecl(declaration));
    ASSERT_TRUE(call.Ready()) << declaration;
    // Counts the arguments really passed, so a null player takes no slot: for
    // PlayTwoSounds(Quest@) the quest becomes argument 0, for Watch(Player@, Quest@) it is
    // argument 1.
    int argument = 0;
    if (player != nullptr)
      call.Context()->SetArgObject(argument++, player);
    if (quest != nullptr)
      call.Context()->SetArgObject(argument++, quest);
    ASSERT_EQ(call.Execute(), 0) << declaration << "\n" << mLog.Text();
  }
  ServerQuest* StartHunt(User& user)
  {
    ScriptCall call(mScripts, mModule->GetFunctionByDecl("Quest@ StartHunt(Player@)"));
    call.Context()->SetArgObject(0, user.GetPlayer());
    EXPECT_EQ(call.Execute(), 0) << mLog.Text();
    // The pointer is read while the call's context still exists. It is not a counted reference;
    // the quest stays valid because the player holds it.
    return static_cast<ServerQuest*>(call.Context()->GetReturnObject());
  }
  template <class T>
  T& Global(const char* name)
  {
    // Nothing checks the type, so T must have the layout of the script variable: int for int,
    // uint32_t for uint. The name must be one the mod declares, as an unknown one has no address
    // to read.
    return *static_cast<T*>(mModule->GetAddressOfGlobalVar(mModule->GetGlobalVarIndexByName(name)));
  }

  // The quest messages (16/x) of one sub-type a client has received.
  size_t QuestMessages(const User& user, uint8_t sub) { return Received(user, UserMessages::eQuestEvents, sub); }
  // The last message of that id and sub-type a client has received, read from after the two.
  PacketData Last(const User& user, uint8_t id, uint8_t sub)
  {
    Received(user, id, sub);
    const std::vector<std::vector<uint8_t>>& messages = ClientOf(user).Messages();
    // Searches from the newest message back, so the first match is the latest. Messages under two
    // bytes are passed over before their id and sub-type are read.
    for (auto message = messages.rbegin(); message != messages.rend(); ++message)
      if (message->size() >= 2 && (*message)[0] == id && (*message)[1] == sub)
      {
        PacketData reader(message->data(), static_cast<uint32_t>(message->size()));
        // Skips the id and the sub-type, so the caller's first Get reads the payload.
        reader.mPosition = 2;
        return reader;
      }
    // An empty packet means that no such message arrived.
    return PacketData();
  }

  QuestManager mQuests;
  ServerScriptManager mScripts{nullptr};
  WorldMap mWorldMap;
  // Owned by the script engine, so it is not deleted here and must not be used once mScripts is
  // gone.
  AngelScript::asIScriptModule* mModule = nullptr;
};
