// The sky of a single-player game over the test terrain, drawn at 640 x 360: a camera above the
// west of the map looks east over the ground towards the horizon at noon, at dusk (the sun low in
// the east, ahead of the camera) and at night, with the clouds at full and at half resolution.
#include "Support/PictureCompare.h"
#include "TerrainGame.h"

#include "Client/Gui/GUIManager.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/Texture.h"
#include "Client/Render/TextureManager.h"
#include "Client/Render/VertexBufferPool.h"
#include "Client/Sky/Clouds.h"
#include "Client/Sky/OITRenderer.h"
#include "Client/Sky/SkyScene.h"
#include "Client/Sky/Skydome.h"
#include "Client/State/ClientState.h"
#include "Shared/Foundation/SettingsFile.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;
constexpr float kNoon = 0.25f;
constexpr float kDusk = 0.55f;
constexpr float kNight = 0.75f;
constexpr float kCloudClock = 100.0f;

void PlaceCamera()
{
  TerrainGame::PlaceCamera(TerrainGame::WestGround() + Fpt3(0.0f, 0.0f, 30.0f), Fpt3(1.0f, 0.1f, -0.12f));
}

// Frames with the sky held at the time of day and the cloud clock until one is drawn whole (new
// shaders compile on the workers meanwhile), then a frame of its own.
Picture Capture(SinglePlayerHarness& game, float timeOfDay)
{
  const auto hold = [timeOfDay] {
    gSkydome->SetTimeOfDay(timeOfDay);
    gSkydome->SetCloudClock(kCloudClock);
  };
  EXPECT_TRUE(TerrainGame::RunUntilDrawnWhole(game, hold));
  Picture picture = TerrainGame::DrawAndRead(game, hold);
  EXPECT_EQ(picture.mWidth, kWidth);
  EXPECT_EQ(picture.mHeight, kHeight);
  return picture;
}

int Luminance(const Picture& picture, uint32_t x, uint32_t y)
{
  const uint8_t* p = &picture.mRgba[(size_t(y) * picture.mWidth + x) * 4];
  return (p[0] * 3 + p[1] * 6 + p[2]) / 10;
}

// The mean and the spread (brightest less darkest) of the luminance in the band of rows.
void SkyBand(const Picture& picture, uint32_t top, uint32_t bottom, int& mean, int& spread)
{
  int sum = 0, count = 0, darkest = 255, brightest = 0;
  for (uint32_t y = top; y < bottom; ++y)
    for (uint32_t x = 0; x < picture.mWidth; x += 2)
    {
      int value = Luminance(picture, x, y);
      sum += value;
      ++count;
      darkest = std::min(darkest, value);
      brightest = std::max(brightest, value);
    }
  mean = count ? sum / count : 0;
  spread = brightest - darkest;
}
} // namespace

TEST(SkyPictureGameTest, TheSkyFollowsTheTimeOfDayWithCloudsAtFullAndHalfResolution)
{
  SinglePlayerHarness game;
  TerrainGame::WriteMap(game);
  TerrainGame::WriteScreenSettings(game, int(kWidth), int(kHeight), 1);
  TerrainGame::AllowFlying(game);
  ASSERT_EQ(game.Initialize(), 0);
  game.StartNewGame();
  ASSERT_TRUE(game.RunUntilInGame()) << game.Home().Read("Vostrel.log");
  ASSERT_TRUE(TerrainGame::Fly(game));
  ASSERT_NE(gSkydome, nullptr);
  ASSERT_NE(gSkyScene->GetClouds(), nullptr);
  EXPECT_EQ(gSkyScene->GetClouds()->GetResolution(), 1u);
  // The build's noise volume and night sky.
  const Texture* noise = gTextureManager->GetTexture("Textures\\Noise3D.dds", false);
  ASSERT_NE(noise->GetView(), nullptr) << game.Home().Read("Vostrel.log");
  EXPECT_EQ(noise->mDepth, 32u);
  EXPECT_NE(gTextureManager->GetTexture("Textures\\NightSky.dds", true)->GetView(), nullptr);
  PlaceCamera();
  ASSERT_TRUE(TerrainGame::RunUntilMeshed(game)) << game.Home().Read("Vostrel.log");
  ASSERT_TRUE(game.RunUntil([] { return !gVoxelOctree->mRebuildBelow; }));
  gGUIManager->mVisible = false;

  const Picture noon = Capture(game, kNoon);
  const Picture dusk = Capture(game, kDusk);
  const Picture night = Capture(game, kNight);
  int noonMean = 0, noonSpread = 0, nightMean = 0, nightSpread = 0;
  SkyBand(noon, 4, 40, noonMean, noonSpread);
  SkyBand(night, 4, 40, nightMean, nightSpread);
  // Daylight sky is far brighter than the night's; its clouds make it uneven.
  EXPECT_GT(noonMean, nightMean + 60) << noonMean << " " << nightMean;
  EXPECT_GT(noonSpread, 20);
  ExpectPictureMatches(noon, "SkyNoon.png");
  ExpectPictureMatches(dusk, "SkyDusk.png");
  ExpectPictureMatches(night, "SkyNight.png");

  // A new sky from a game start with the clouds at half resolution: their own target, then the
  // composite over the same sky.
  gClientSettings->SetInt("Cloud Resolution", 2);
  ASSERT_EQ(gSkyScene->StartGame(), 0);
  ASSERT_EQ(gSkyScene->GetClouds()->GetResolution(), 2u);
  ASSERT_NE(gOITRenderer, nullptr);
  EXPECT_EQ(gOITRenderer, gSkyScene->GetTransparency());
  EXPECT_EQ(gVertexBufferPool->Batches(eVertexFormatComposite).size(), 1u) << "the first game's composite quad is gone";
  EXPECT_EQ(gOITRenderer->Accumulation().mWidth, kWidth);
  EXPECT_EQ(gOITRenderer->Revealage().mHeight, kHeight);
  EXPECT_EQ(gSkyScene->GetClouds()->Target().mWidth, kWidth / 2);
  EXPECT_EQ(gSkyScene->GetClouds()->Target().mHeight, kHeight / 2);
  const Picture half = Capture(game, kNoon);
  int halfMean = 0, halfSpread = 0;
  SkyBand(half, 4, 40, halfMean, halfSpread);
  EXPECT_NEAR(halfMean, noonMean, 8);
  EXPECT_GT(halfSpread, 20);
  ExpectPictureMatches(half, "SkyNoonHalfClouds.png");
}
