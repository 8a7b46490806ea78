// The terrain a single-player game streams, drawn at 1280 x 720: a camera above the west of the
// map looks east across the ground, with the clear colour above the horizon.
#include "Support/PictureCompare.h"
#include "TerrainGame.h"

#include "Client/Render/Graphics.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Threads/ThreadPool.h"
#include "Client/World/CubeOctTree.h"
#include "Platform/Gfx/GfxDevice.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
// Looking along +x and down from above the west part of the map, z up, with the basis a
// left-handed look-at gives: right = up x forward, up = forward x right.
void PlaceCamera()
{
  Graphics& g = *gGraphics;
  const Fpt3 low = gWorldMap->mBoundsMin, high = gWorldMap->mBoundsMax;
  Fpt3 forward(1.0f, 0.2f, -0.45f);
  forward.Normalize();
  Fpt3 right = Fpt3(0, 0, 1).CrossProduct(forward);
  right.Normalize();
  Matrix camera;
  camera.mRight = right;
  camera.mUp = forward.CrossProduct(right);
  camera.mForward = forward;
  const float x = low.mX + 8.0f, y = (low.mY + high.mY) * 0.5f;
  camera.mPos = Fpt3(x, y, float(gWorldMap->GetColumnHeight(int32_t(x), int32_t(y))) + 40.0f);
  g.mCamera = camera;
  g.mView = Matrix::InvertRigid(camera);
}

uint32_t Pixel(const Picture& picture, uint32_t x, uint32_t y)
{
  const uint8_t* p = &picture.mRgba[(size_t(y) * picture.mWidth + x) * 4];
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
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
  ASSERT_EQ(game.Initialize(), 0);
  game.StartNewGame();
  ASSERT_TRUE(game.RunUntilInGame()) << game.Home().Read("Vostrel.log");
  PlaceCamera();
  // A placed cube against the sky, ahead of the camera and above the ground.
  const Fpt3 cube = gGraphics->mCamera.mPos + Fpt3(48.0f, 0.0f, 8.0f);
  {
    std::unique_lock<std::shared_mutex> lock(gThreadPool->VoxelLock());
    ASSERT_EQ(gCubeOctTree->AddCube(cube, 8.0f, 5), 0);
  }
  ASSERT_TRUE(TerrainGame::RunUntilMeshed(game)) << game.Home().Read("Vostrel.log");
  // A few more frames: the pixel shaders' compiles finish and the frame shows the last meshes.
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(game.RunUntil([&] { return std::chrono::steady_clock::now() - start > std::chrono::seconds(2); }));

  Picture picture;
  ASSERT_EQ(gDevice->ReadPixels(*gDevice->BackBuffer(), picture.mRgba, picture.mWidth, picture.mHeight), 0);
  ASSERT_EQ(picture.mWidth, 1280u);
  ASSERT_EQ(picture.mHeight, 720u);
  // The frame clears to black in game until the sky is drawn; the ground and the cube are lit grey.
  EXPECT_EQ(Pixel(picture, 640, 20), 0x000000u);
  uint32_t ground = Pixel(picture, 640, 600);
  EXPECT_NE(ground, 0x000000u);
  EXPECT_EQ(ground >> 16 & 0xFF, ground & 0xFF) << std::hex << ground;
  uint32_t placed = Pixel(picture, 465, 50);
  EXPECT_NE(placed, 0x000000u);
  EXPECT_EQ(placed >> 16 & 0xFF, placed & 0xFF) << std::hex << placed;
  ExpectPictureMatches(picture, "TerrainScene.png");
}
