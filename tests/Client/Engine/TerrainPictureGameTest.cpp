// The terrain a single-player game streams, drawn at 1280 x 720 with the build's plain terrain
// textures (one flat colour per material): a camera above the west of the map looks east across
// the ground, with the clear colour above the horizon and a red light on the ground. The driver
// gives no video memory figure here, as some do: the range must stay whole all the same.
#include "Support/PictureCompare.h"
#include "TerrainGame.h"

#include "Client/Console/Console.h"
#include "Client/Gui/GUIManager.h"
#include "Client/Lights/Light.h"
#include "Client/Lights/LightManager.h"
#include "Client/Render/Graphics.h"
#include "Client/Sky/SkyScene.h"
#include "Client/Threads/ThreadPool.h"
#include "Client/World/CubeOctTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace TerrainPictureGameTests
{

namespace
{
// Looking along +x and down from above the west part of the map.
void PlaceCamera()
{
  TerrainGame::PlaceCamera(TerrainGame::WestGround() + Fpt3(0.0f, 0.0f, 40.0f), Fpt3(1.0f, 0.2f, -0.45f));
}
} // namespace

TEST(TerrainPictureGameTest, GroundIsDrawnBelowTheHorizonAndTheClearColourAbove)
{
  SinglePlayerHarness game;
  TerrainGame::WriteMap(game);
  SettingsFile settings;
  settings.LoadSettings(game.Home().File("Vostrel.cfg"));
  settings.SetInt("Screen Width", 1280);
  settings.SetInt("Screen Height", 720);
  settings.SaveSettings(game.Home().File("Vostrel.cfg"));
  TerrainGame::AllowFlying(game);
  ::setenv("VOSTREL_TEST_VIDEO_MEMORY_MB", "0", 1);
  const int started = game.Initialize();
  ::unsetenv("VOSTREL_TEST_VIDEO_MEMORY_MB");
  ASSERT_EQ(started, 0);
  ASSERT_EQ(gGraphics->mVideoMemory, 0);
  game.StartNewGame();
  ASSERT_TRUE(game.RunUntilInGame()) << game.Home().Read("Vostrel.log");
  ASSERT_TRUE(TerrainGame::Fly(game));
  // The terrain alone under plain white light.
  TerrainGame::PlainWhiteLight();
  PlaceCamera();
  // A placed cube against the sky, ahead of the camera and above the ground.
  const Fpt3 cube = gGraphics->mCamera.mPos + Fpt3(48.0f, 0.0f, 8.0f);
  {
    std::unique_lock<std::shared_mutex> lock(gThreadPool->VoxelLock());
    ASSERT_EQ(gCubeOctTree->AddCube(cube, 8.0f, 5), 0);
  }
  ASSERT_TRUE(TerrainGame::RunUntilMeshed(game)) << game.Home().Read("Vostrel.log");
  // A red light just above the ground, left of the view's middle, out of reach of the ground probe.
  const Fpt3 camera = gGraphics->mCamera.mPos;
  Fpt3 down(0.0f, 0.0f, -1.0f);
  Ipt3 hit;
  uint32_t voxel = 0;
  const Fpt3 above(camera.mX + 40.0f, camera.mY - 30.0f, camera.mZ);
  ASSERT_TRUE(RaycastVoxels(*gVoxelOctree, down, above, above - Fpt3(0.0f, 0.0f, 200.0f), hit, voxel));
  const Fpt3 lit(float(hit.mX), float(hit.mY), float(hit.mZ) + 2.0f);
  Light light;
  light.mPosition = lit + Fpt3(0.0f, 0.0f, 3.0f);
  light.mIntensity[0] = 6.0f;
  light.mIntensity[1] = light.mIntensity[2] = 0.0f;
  light.SetDistance(12.0f, 0.01f);
  light.Enable();
  // Every render chunk merges its regions' meshes (one octant box around the camera a frame).
  ASSERT_TRUE(game.RunUntil([] { return !gVoxelOctree->mRebuildBelow; }));
  // The world alone: the interface (crosshair, glass pane) stays out of the picture.
  gGUIManager->mVisible = false;
  // Frames until one shows the last meshes with every pixel shader compiled, after a memory check.
  ASSERT_TRUE(game.RunUntil([] { return gVoxelRender->MemoryChecks() > 0; }));
  ASSERT_TRUE(TerrainGame::RunUntilDrawnWhole(game));
  for (const std::string& line : gConsole->History())
    EXPECT_EQ(line.find("Viewing range reduced"), std::string::npos) << line;
  EXPECT_EQ(game.Home().Read("Vostrel.log").find("Viewing range reduced"), std::string::npos);

  const Picture picture = TerrainGame::DrawAndRead(game);
  ASSERT_EQ(picture.mWidth, 1280u);
  ASSERT_EQ(picture.mHeight, 720u);
  // Without the sky the frame shows its clear colour, black. The terrain shows its materials'
  // textures: the rock of the slope on the left grey (its painted stone a hair off neutral), the
  // soil of the hill brown. The placed cube is drawn untextured, lit grey by the default sun and
  // ambient colours.
  EXPECT_EQ(Pixel(picture, 640, 20), 0x000000u);
  uint32_t rock = Pixel(picture, 330, 400);
  EXPECT_NE(rock, 0x000000u);
  EXPECT_LE(std::abs(int(rock >> 16 & 0xFF) - int(rock & 0xFF)), 8) << std::hex << rock;
  uint32_t soil = Pixel(picture, 1000, 650);
  EXPECT_GT(soil >> 16 & 0xFF, soil >> 8 & 0xFF) << std::hex << soil;
  EXPECT_GT(soil >> 8 & 0xFF, soil & 0xFF) << std::hex << soil;
  uint32_t placed = Pixel(picture, 465, 50);
  EXPECT_NE(placed, 0x000000u);
  EXPECT_EQ(placed >> 16 & 0xFF, placed & 0xFF) << std::hex << placed;
  // Under the light the ground turns red: far redder against its green than the lit soil.
  uint32_t x = 0, y = 0;
  ASSERT_TRUE(TerrainGame::ProjectToFrame(lit, 1280, 720, x, y));
  uint32_t red = Pixel(picture, x, y);
  auto redness = [](uint32_t pixel) { return int(pixel >> 16 & 0xFF) - int(pixel >> 8 & 0xFF); };
  EXPECT_GT(redness(red), redness(soil) + 60) << std::hex << red << " at " << std::dec << x << "," << y;
  ExpectPictureMatches(picture, "TerrainScene.png");
}

} // namespace TerrainPictureGameTests
