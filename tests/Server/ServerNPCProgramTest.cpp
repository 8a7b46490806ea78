// NPCs in the real Server program: a mod declares factions and a wolf, and its periodic scripts
// keep four wolves in the world while another culls one every second.

#include "ServerProcess.h"
#include "Support/ServerTestWorld.h"
#include "Support/TempFolder.h"

#include "Shared/Model/ModelFileBuilder.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
// Keep calls Validate first so that wolves that are gone no longer count, then fills the list up
// to four; without a viable spot it gives up until its next call. GetCount is the present number
// and gSpawned the total ever made, so a first pass that finds every spot logs "wolves 1 spawned
// 1" up to "wolves 4 spawned 4".
constexpr const char* kWolves = R"(
ObjectRefArray gWolves;
uint gSpawned = 0;

int Keep()
{
  gWolves.Validate();
  while (gWolves.GetCount() < 4)
  {
    Fpt3 spot;
    if (!gNPCs.FindViableSpawn(true, 0.0f, spot))
      return 0;
    NPC@ wolf = gNPCs.CreateNPC(gNPCs.GetNPCTypeID("Wolf"));
    Matrix place = wolf.mModelView;
    place.mPos = spot;
    wolf.mModelView = place;
    gNPCs.FinalizeNPC(wolf);
    gWolves.AddNPC(wolf);
    gSpawned++;
    gScript.Log("wolves " + gWolves.GetCount() + " spawned " + gSpawned);
  }
  return 0;
}

int Cull()
{
  if (gWolves.Validate() > 0)
  {
    gWolves.GetObjectRef(0).GetNPC().Kill(true);
    gScript.Log("culled");
  }
  return 0;
}

int InstallScript()
{
  Faction player;
  player.mName = "Player";
  gNPCs.AddFaction(player);
  Faction wolves;
  wolves.mName = "Wolves";
  wolves.AddReaction("player", 0.0f, 1.0f, 0.0f, 0.0f);
  gNPCs.AddFaction(wolves);
  NPCData wolf;
  wolf.mName = "Wolf";
  wolf.mEditorName = "WOLF";
  wolf.mModelName = "Models\\box.tkel";
  wolf.mFactionName = "wolves";
  gNPCs.AddNPC(wolf);
  gScript.AddPeriodicScript(Keep, 0.1f);
  gScript.AddPeriodicScript(Cull, 0.5f);
  return 0;
}
)";

TEST(ServerNPCProgramTest, ASpawningScriptKeepsAPopulationOfWolves)
{
  TempFolder folder;
  folder.Write("Server.cfg", "Server Name=Test Server\nPort=0\nFrame Time=10\n");
  ServerTestWorld::Write(folder.Path());
  folder.Write("data/shared/wolves.ini", "Enabled=true\nDataLocation=mods\\wolves\nDataFilename=wolves.inf\n");
  folder.Write("data/shared/mods/wolves/wolves.inf", "Version=1\nGameVersion=1\nModName=wolves\n"
                                                     "ModLongName=Wolves\nInstallScript=Wolves.as\nWebpage=none\n");
  folder.Write("data/shared/mods/wolves/wolves.as", kWolves);
  // The doubled backslash in the script is an escape, so the mod asks for Models\box.tkel, which
  // differs from this path in case and separator.
  folder.Write("data/shared/models/box.tkel", ModelFileBytes(SquareContent()));

  ServerProcess server(folder.Path());
  ASSERT_TRUE(server.WaitForLog("Script: wolves 4 spawned 4")) << server.Log();
  // The total reaches 6 with four in the list only after two wolves have gone and been replaced: 4
  // + 2 = 6.
  ASSERT_TRUE(server.WaitForLog("Script: wolves 4 spawned 6")) << server.Log();
  server.Signal(SIGINT);
  EXPECT_EQ(server.WaitForExit(), 0);
  std::string log = server.Log();
  // Keep logs after each wolf it adds, so a fifth one in the list would leave this text in the
  // log.
  EXPECT_EQ(log.find("Script: wolves 5"), std::string::npos) << "never more than four";
  // The script declares Wolves and Player but refers to them as wolves and player, so a lookup
  // that minds case would not match them.
  EXPECT_EQ(log.find("Could not find faction"), std::string::npos) << log;
  EXPECT_EQ(log.find("Unable to find faction Player"), std::string::npos) << log;
}
} // namespace
