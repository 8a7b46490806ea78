// A creature that a first-spawn script makes beside a new player, in a single-player game of the
// real Server: the player who is just joining learns of it as everyone in game does, so the
// client shows it and no creature update names one the client does not know.
#include "TerrainGame.h"
#include "Support/ServerTestWorld.h"
#include "Support/SinglePlayerHarness.h"

#include "Client/NPCs/ClientNPCManager.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The test world with a still deer that the first spawn of each new player puts beside it.
std::string Content()
{
  return TerrainGame::ContentWith(R"(  Faction animals;
  animals.mName = "Animals";
  gNPCs.AddFaction(animals);
  NPCData deer;
  deer.mName = "Deer";
  deer.mEditorName = "deer";
  deer.mFactionName = "Animals";
  deer.mSpeed = 0.0f;
  gNPCs.AddNPC(deer);
#if SERVER
  gUsers.AddFirstSpawnScript(FirstSpawn);
#endif
)",
                                  R"(
#if SERVER
int FirstSpawn(User@ user)
{
  NPC@ deer = gNPCs.CreateNPC(gNPCs.GetNPCTypeID("Deer"));
  Matrix place = deer.mModelView;
  place.mPos = user.mPlayer.mModelView.mPos + Fpt3(2, 0, 0);
  deer.mModelView = place;
  gNPCs.FinalizeNPC(deer);
  return 0;
}
#endif
)");
}

TEST(FirstSpawnCreatureGameTest, ACreatureMadeAtANewPlayersFirstSpawnIsShownToThatPlayer)
{
  SinglePlayerHarness game;
  ServerTestWorld::WriteContent(game.Home().Path(), Content());
  ASSERT_EQ(game.Initialize(), 0) << game.Home().Read("Vostrel.log");
  game.StartNewGame();
  ASSERT_TRUE(game.RunUntilInGame()) << game.Home().Read("Vostrel.log");
  EXPECT_TRUE(game.RunUntil([] { return gClientNPCs->mNPCs.size() == 1; }, std::chrono::seconds(120)))
    << game.Home().Read("Server.log") << game.Home().Read("Vostrel.log");
  EXPECT_EQ(game.Home().Read("Vostrel.log").find("Could not find NPC"), std::string::npos)
    << game.Home().Read("Vostrel.log");
}
} // namespace
