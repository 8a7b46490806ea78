/*
 * Starts the server as a separate process on a temporary folder holding one script mod, and judges
 * it from outside by its log, its error output and its exit code. Each test writes the folder
 * through the fixture before it constructs the ServerProcess, because the mod has to be in place
 * when the server starts. One script registers hooks for a whole server life, one does not build,
 * and one has parts for server and client. A server that is expected to stay up is ended with
 * SIGINT and must exit with 0.
 */
#include "ServerProcess.h"
#include "Support/ServerTestWorld.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
constexpr const char* kHooks = R"(
int gTicks = 0;
int Tick() { gTicks++; gScript.Log("tick " + gTicks); return 0; }
int Broken() { int zero = 0; return 1 / zero; }
int Started() { gScript.Log("started"); return 0; }
int Stopping() { gScript.Log("stopping"); return 0; }
int InstallScript()
{
  gScript.AddPeriodicScript(Tick, 0.1f);
  gScript.AddPeriodicScript(Broken, 0.5f);
  gScript.AddStartupScript(Started);
  gScript.AddShutdownScript(Stopping);
  gScript.Log("installed for " + gScript.GetConfigInt("Max Users") + " users");
  gWeapons.AddWeapon(WeaponData());
  gArmors.AddArmor(ArmorData());
  gScript.Log("content: " + gWeapons.GetWeaponCount() + " weapon");
  RecipeData stew;
  stew.mName = "Stew";
  stew.AddInput("Nothing", 1);
  gMaterials.AddRecipe(stew);
  NPCData wolf;
  wolf.mEditorName = "Wolf";
  gNPCs.AddNPC(wolf);
  QuestData hunt;
  gQuests.NewQuest(hunt);
  gScript.Log("wolf is type " + gNPCs.GetNPCTypeID("WOLF"));
  return 0;
}
)";

// A server folder with one mod whose install script is the given text.
class ServerModProgramTest : public testing::Test
{
protected:
  // The ini leads to the inf, and the inf names the script. Hooks.as is stored as hooks.as and
  // DataLocation holds a backslash, so on a case-sensitive file system the mod loads only if the
  // server copes with both.
  void WithMod(const std::string& script)
  {
    mFolder.Write("Server.cfg", "Frame Time=10\nMax Users=8\nPort=0\n");
    ServerTestWorld::Write(mFolder.Path());
    mFolder.Write("data/shared/hooks.ini", "Enabled=true\nDataLocation=mods\\hooks\nDataFilename=hooks.inf\n");
    mFolder.Write("data/shared/mods/hooks/hooks.inf", "Version=1\nGameVersion=1\nModName=hooks\n"
                                                      "ModLongName=Hook test\nInstallScript=Hooks.as\nWebpage=none\n");
    mFolder.Write("data/shared/mods/hooks/hooks.as", script);
  }
  static size_t Find(const std::string& log, const std::string& text) { return log.find(text); }

  TempFolder mFolder;
};
} // namespace

TEST_F(ServerModProgramTest, HooksRunAtStartEveryStepAndAtShutdown)
{
  WithMod(kHooks);
  ServerProcess server(mFolder.Path());
  ASSERT_TRUE(server.WaitForLog("Script: tick 3")) << server.Log();
  ASSERT_TRUE(server.WaitForLog("Divide by zero")) << server.Log();
  // The error in a periodic script must not bring the process down.
  EXPECT_TRUE(server.Running());
  server.Signal(SIGINT);
  EXPECT_EQ(server.WaitForExit(), 0);

  std::string log = server.Log();
  size_t installed = Find(log, "Script: installed for 8 users");
  EXPECT_NE(Find(log, "Script: content: 1 weapon"), std::string::npos) << log;
  // Recipes are resolved once the mods have run.
  size_t recipe = Find(log, "Could not find recipe ingredient: Nothing while parsing recipe: Stew");
  EXPECT_NE(recipe, std::string::npos) << log;
  EXPECT_LT(installed, recipe);
  EXPECT_NE(Find(log, "Script: wolf is type 0"), std::string::npos) << log;
  size_t started = Find(log, "Script: started");
  size_t tick = Find(log, "Script: tick 1");
  size_t stopping = Find(log, "Script: stopping");
  size_t end = Find(log, "Program end: ");
  // A missing text gives npos, the largest size_t. With stopping known to be found, the less-than
  // chain up to it also proves that started and tick were found.
  ASSERT_NE(installed, std::string::npos) << log;
  ASSERT_NE(stopping, std::string::npos) << log;
  EXPECT_LT(installed, started);
  EXPECT_LT(started, tick);
  EXPECT_LT(tick, stopping);
  EXPECT_LT(stopping, end);
  EXPECT_NE(Find(log, "Error: Divide by zero in "), std::string::npos);
  EXPECT_NE(Find(log, "hooks int Broken():4"), std::string::npos) << log;
}

TEST_F(ServerModProgramTest, ScriptThatDoesNotBuildStopsStartUpWithItsCompilerMessage)
{
  WithMod("int InstallScript()\n{\n  return undefinedThing;\n}\n");
  ServerProcess server(mFolder.Path());
  EXPECT_NE(server.WaitForExit(), 0);
  std::string log = server.Log();
  EXPECT_NE(Find(log, "(3:10) No matching symbol 'undefinedThing'"), std::string::npos) << log;
  EXPECT_NE(Find(log, "Error: Initialization Failure"), std::string::npos) << log;
  EXPECT_NE(Find(log, "Program end: "), std::string::npos);
  EXPECT_NE(server.Errors().find("Program error:\n"), std::string::npos) << server.Errors();
  EXPECT_NE(server.Errors().find("Initialization Failure\n"), std::string::npos);
}

// Talk and the line that registers it stand under the same condition, so they come and go
// together. No player joins, so Talk is registered without being called.
TEST_F(ServerModProgramTest, ModWithAServerInteractionScriptStarts)
{
  WithMod(R"(
#if SERVER
void Talk(User @ user, NPC @ npc) { gScript.Log("talking at " + npc.mModelView.mPos.mZ); }
#endif
#if CLIENT
void Burst(Fpt3 at) {}
#endif
int Started() { gScript.Log("started"); return 0; }
int InstallScript()
{
  NPCData trader;
  trader.mEditorName = "Trader";
  trader.mInteract = true;
  trader.mInteractText = "Trade";
#if SERVER
  trader.SetInteractScript(@Talk);
#endif
#if CLIENT
  trader.SetGoreScript(@Burst);
#endif
  gNPCs.AddNPC(trader);
  gScript.AddStartupScript(Started);
  gScript.Log("trader is type " + gNPCs.GetNPCTypeID("TRADER"));
  return 0;
}
)");
  ServerProcess server(mFolder.Path());
  ASSERT_TRUE(server.WaitForLog("Script: started")) << server.Log();
  // Startup scripts run after InstallScript, so once "started" is logged this line needs no wait.
  EXPECT_NE(server.Log().find("Script: trader is type 0"), std::string::npos);
  EXPECT_TRUE(server.Running());
  server.Signal(SIGINT);
  EXPECT_EQ(server.WaitForExit(), 0);
  EXPECT_EQ(server.Log().find("Initialization Failure"), std::string::npos) << server.Log();
}
