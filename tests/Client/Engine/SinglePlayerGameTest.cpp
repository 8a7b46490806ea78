// The client's main loop with the real Server of a single-player game, from the start of the
// server to the player in the world.
#include "Support/SinglePlayerHarness.h"

#include "Client/Console/Console.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/State/ClientState.h"
#include "Client/World/WorldMap.h"
#include "Shared/Foundation/GameRules.h"
#include "Support/ProgramProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace
{
using Kind = std::pair<int, int>;

const SinglePlayerHarness::Settings kRules = {{"Day Length", "777"}, {"Player Jump", "12.5"},
                                              {"Respawn Time Delay", "3"}, {"Users Noclip", "True"}};

size_t IndexOf(const std::vector<int>& codes, int code)
{
  return size_t(std::find(codes.begin(), codes.end(), code) - codes.begin());
}
} // namespace

TEST(SinglePlayerGameTest, NewWorldStartsTheServerAndThePlayerEntersTheGame)
{
  SinglePlayerHarness game(kRules);
  ASSERT_EQ(game.Initialize(), 0);
  game.StartNewGame();
  ASSERT_TRUE(game.RunUntilInGame()) << "frame result " << game.FrameResult() << "\n" << game.Home().Read("Vostrel.log");

  const std::vector<int>& codes = game.LinkCodes();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), 0);
  EXPECT_LT(IndexOf(codes, 2), IndexOf(codes, 1));
  EXPECT_EQ(codes.back(), 1);

  // Clock echoes come between the rest, and the chunk cache's answers to the streamed terrain
  // follow the game start; the server starts the player after the echo that follows the loaded
  // message.
  std::vector<Kind> steps;
  size_t firstEchoAfterLoaded = 0;
  for (const Kind& kind : game.Sent())
  {
    if (kind == Kind{eObjectRequest, eChunkCacheHits})
      continue;
    if (kind != Kind{eClockEcho, eClockEchoValue})
      steps.push_back(kind);
    else if (firstEchoAfterLoaded == 0 && !steps.empty() && steps.back() == Kind{ePlayerInfo, eLoaded})
      firstEchoAfterLoaded = steps.size();
  }
  EXPECT_EQ(steps, (std::vector<Kind>{{eInit, kNoSubType},
                                      {eUserOptions, eFileRequest},
                                      {eUserOptions, eViewRange},
                                      {ePlayerInfo, eLoaded},
                                      {ePlayerInfo, eCreatePlayer},
                                      {eJump, eCorrectionAck},
                                      {eReloadWeapon, eWeaponSwap}}))
    << "the spawn placement is acknowledged and the server's choice of weapon answered with the swap";
  EXPECT_EQ(firstEchoAfterLoaded, 4u);
  EXPECT_EQ(gLogin->mState, Login::eInGame);
}

TEST(SinglePlayerGameTest, ClientHoldsTheServersWorldMapAndGameRules)
{
  SinglePlayerHarness game(kRules);
  ASSERT_EQ(game.Initialize(), 0);
  game.StartNewGame();
  ASSERT_TRUE(game.RunUntilInGame()) << game.Home().Read("Vostrel.log");

  // The test world is 64 x 64 x 1024 units; the grid covers it and one 32-unit column around.
  EXPECT_EQ(gWorldMap->mBoundsMax, Fpt3(32, 32, 512));
  EXPECT_EQ(gWorldMap->mBoundsMin, Fpt3(-32, -32, -512));
  EXPECT_EQ(gWorldMap->mOuterMax, Fpt3(64, 64, 544));
  EXPECT_EQ(gWorldMap->mOuterMin, Fpt3(-64, -64, -544));
  ASSERT_EQ(gWorldMap->mColumnGridWidth, 4);
  ASSERT_EQ(gWorldMap->mColumnGridHeight, 4);
  ASSERT_EQ(gWorldMap->mColumnHeights.size(), 16u);
  // The generated ground lies inside the map, and the columns of the map's middle have it.
  for (int32_t height : gWorldMap->mColumnHeights)
    EXPECT_TRUE(height >= -512 && height <= 512) << height;
  EXPECT_NE(gWorldMap->mColumnHeights[5], 0);

  SettingsFile serverSettings;
  ASSERT_TRUE(serverSettings.LoadSettings(game.Home().File("Server.cfg")));
  GameRules expected;
  expected.LoadSettings(serverSettings);
  for (const GameRules::Field& field : GameRules::Fields())
  {
    if (field.mKind == GameRules::Field::eFloat)
    {
      EXPECT_EQ(GameRules::Instance().*field.mFloat, expected.*field.mFloat) << field.mKey;
    }
    else if (field.mKind == GameRules::Field::eBool)
    {
      EXPECT_EQ(GameRules::Instance().*field.mBool, expected.*field.mBool) << field.mKey;
    }
    else
      EXPECT_EQ(GameRules::Instance().*field.mByte, expected.*field.mByte) << field.mKey;
  }
  EXPECT_EQ(GameRules::Instance().mDayLength, 777.0f);
  EXPECT_TRUE(GameRules::Instance().mSinglePlayer);

  // The game start's lines, in their order.
  std::string log = game.Home().Read("Vostrel.log");
  size_t at = 0;
  for (const char* line : {"Mod Data loaded in ", "GUI loaded", "Recipes processed", "Skybox loaded",
                           "Main game init in ", "Loaded Shaders in ", "Loaded Terrain textures in ",
                           " terrain textures", "Loaded 10 materials."})
  {
    const size_t found = log.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << " after " << log.substr(0, at);
    at = found == std::string::npos ? at : found;
  }
}

// A server of a multiplayer game refuses a single-player join, and the player reads why.
TEST(SinglePlayerGameTest, MultiplayerServerRefusesASinglePlayerJoin)
{
  SinglePlayerHarness game;
  ASSERT_EQ(game.Initialize(), 0);
  ProgramProcess server("Server", game.Home().Path());
  ASSERT_TRUE(server.WaitForLog("Generation Scripts Complete")) << server.Log();
  // The multiplayer server has the same port; the client joins it as a single-player client.
  gLogin->OnSinglePlayerMessage(Login::eServerReady, 0);
  const std::string text = "%ff0000ffCan't connect to multiplayer server in single player mode";
  auto shown = [&] {
    const auto& lines = gConsole->History();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  };
  EXPECT_TRUE(game.RunUntil(shown, std::chrono::seconds(60))) << game.Home().Read("Vostrel.log");
  EXPECT_EQ(gGameState, eNotInGame);
}

// A server that sends the login's and the game start's messages again mid-game: the client
// refuses each with a line, loads nothing again, and plays on.
TEST(SinglePlayerGameTest, ASecondGameStartMidGameIsRefusedAndThePlayGoesOn)
{
  SinglePlayerHarness game(kRules);
  ASSERT_EQ(game.Initialize(), 0);
  game.StartNewGame();
  ASSERT_TRUE(game.RunUntilInGame()) << game.Home().Read("Vostrel.log");
  ASSERT_NE(gConnection->mServer, nullptr);

  // What arrives on the game server's connection goes to the receive callback the client
  // installed on it.
  PacketData links = UserMessages::GameStart();
  links.mData[1] = UserMessages::eLoginAccepted;
  links.AddUInt(0);
  for (PacketData message : {UserMessages::GameStart(), links, UserMessages::GameStartDone()})
  {
    message.mPosition = 0;
    EXPECT_EQ(gConnection->mServer->mReceive(message), 0);
  }
  int frames = 0;
  ASSERT_TRUE(game.RunUntil([&] { return ++frames > 30; })) << "frame result " << game.FrameResult() << "\n"
                                                             << game.Home().Read("Vostrel.log");
  EXPECT_EQ(gGameState, eInGame);
  EXPECT_NE(gConnection->mServer, nullptr);
  std::string log = game.Home().Read("Vostrel.log");
  for (const char* line : {"Refused GameStartPacket (message 0/2): not allowed while in game",
                           "Refused LoginAcceptedPacket (message 0/0): not allowed while in game",
                           "Refused GameStartDonePacket (message 0/3): not allowed while in game"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_EQ(log.find("Mod Data loaded in "), log.rfind("Mod Data loaded in ")) << "the game was loaded once";
  EXPECT_EQ(std::count(game.Sent().begin(), game.Sent().end(), Kind{ePlayerInfo, eLoaded}), 1) << "loaded once";
}

// The server gone mid-game, the game runs on and its senders with it (the player's state goes
// every 50 ms): one log line says the messages are dropped, not one a message.
TEST(SinglePlayerGameTest, SendsAfterTheServerIsLostAreDroppedWithOneLogLine)
{
  SinglePlayerHarness game(kRules);
  ASSERT_EQ(game.Initialize(), 0);
  game.StartNewGame();
  ASSERT_TRUE(game.RunUntilInGame()) << game.Home().Read("Vostrel.log");
  const pid_t server = gLogin->mSinglePlayer.ServerPid();
  ASSERT_GT(server, 0);
  ASSERT_EQ(kill(server, SIGTERM), 0);
  ASSERT_TRUE(game.RunUntil([] { return gConnection->mServer == nullptr; })) << game.Home().Read("Vostrel.log");

  int stateSends = 0;
  float timer = gLocalPlayer->mStateTimer;
  ASSERT_TRUE(game.RunUntil([&] {
    stateSends += gLocalPlayer->mStateTimer < timer;
    timer = gLocalPlayer->mStateTimer;
    return stateSends >= 20;
  })) << "the player's state is sent on";
  EXPECT_EQ(gLogin->mState, Login::eInGame);
  const std::string log = game.Home().Read("Vostrel.log");
  EXPECT_EQ(log.find("Attempted to send packet to null connection"), std::string::npos) << log;
  const std::string dropped = "No game server to send to: messages are dropped until the next connection";
  ASSERT_NE(log.find(dropped), std::string::npos) << log;
  EXPECT_EQ(log.find(dropped), log.rfind(dropped)) << log;
}
