// The pond of the test map in a single-player game, drawn at 640 x 360 at noon: a camera south
// west of the pond looks down across it towards the middle of the map, so the frame holds the
// water, the ground around it and the sky with the water plane out to the horizon. The same view
// without the sky's objects (no water surfaces, no horizon, a black clear colour) shows what lies
// under the water.
#include "Support/PictureCompare.h"
#include "TerrainGame.h"

#include "Client/Gui/GUIManager.h"
#include "Client/Player/PlayerView.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/MergedChunkMesh.h"
#include "Client/Sky/SkyScene.h"
#include "Client/Sky/Skydome.h"
#include "Client/Sky/WaterShader.h"
#include "Shared/Foundation/SettingsFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace WaterPictureGameTests
{

namespace
{
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;
constexpr float kNoon = 0.25f;

// The pond lies a quarter of the way across the map in x and y.
Fpt3 PondCentre()
{
  const Fpt3 low = gWorldMap->mBoundsMin, high = gWorldMap->mBoundsMax;
  return Fpt3(low.mX + (high.mX - low.mX) * 0.25f, low.mY + (high.mY - low.mY) * 0.25f, 0.0f);
}

// Frames at noon until one is drawn whole (shaders compile on the workers), then a frame of its
// own.
Picture CaptureAtNoon(SinglePlayerHarness& game)
{
  const auto hold = [] {
    if (gSkydome)
    {
      gSkydome->SetTimeOfDay(kNoon);
      gSkydome->SetCloudClock(100.0f);
    }
  };
  EXPECT_TRUE(TerrainGame::RunUntilDrawnWhole(game, hold));
  Picture picture = TerrainGame::DrawAndRead(game, hold);
  EXPECT_EQ(picture.mWidth, kWidth);
  EXPECT_EQ(picture.mHeight, kHeight);
  return picture;
}

const uint8_t* At(const Picture& picture, size_t pixel)
{
  return &picture.mRgba[pixel * 4];
}

bool Differ(const uint8_t* a, const uint8_t* b, int tolerance)
{
  for (int c = 0; c < 3; ++c)
    if (std::abs(int(a[c]) - int(b[c])) > tolerance)
      return true;
  return false;
}

void PlaceCamera()
{
  const Fpt3 pond = PondCentre();
  const float ground = float(gWorldMap->GetColumnHeight(int32_t(pond.mX), int32_t(pond.mY)));
  TerrainGame::PlaceCamera(Fpt3(pond.mX - 24.0f, pond.mY - 24.0f, ground + 30.0f), Fpt3(1.0f, 1.0f, -0.9f));
}

// Feet in the pond, nearest its centre and highest, at which the player's camera counts as under
// water; nullopt when there is none (the pond is not streamed).
std::optional<Fpt3> SubmergedFeet()
{
  const Fpt3 pond = PondCentre();
  for (float reach = 0.0f; reach <= 12.0f; reach += 1.0f)
    for (float dx : {-reach, reach})
      for (float dy : {-reach, reach})
      {
        const float x = pond.mX + dx, y = pond.mY + dy;
        const float ground = float(gWorldMap->GetColumnHeight(int32_t(x), int32_t(y)));
        for (float z = ground + 8.0f; z > ground - 16.0f; z -= 0.25f)
          if (PlayerView::IsUnderWater(*gVoxelOctree, Fpt3(x, y, z)))
            return Fpt3(x, y, z);
      }
  return std::nullopt;
}

// A single-player game of the test map at 640 x 360 with flying allowed, the player flying and
// the terrain around the pond meshed, the interface hidden.
void StartOverThePond(SinglePlayerHarness& game)
{
  TerrainGame::WriteMap(game);
  TerrainGame::WriteScreenSettings(game, int(kWidth), int(kHeight), 2);
  TerrainGame::AllowFlying(game);
  ASSERT_EQ(game.Initialize(), 0);
  game.StartNewGame();
  ASSERT_TRUE(game.RunUntilInGame()) << game.Home().Read("Vostrel.log");
  ASSERT_TRUE(TerrainGame::Fly(game));
  ASSERT_NE(gSkyScene->GetWaterShader(), nullptr);
  PlaceCamera();
  ASSERT_TRUE(TerrainGame::RunUntilMeshed(game)) << game.Home().Read("Vostrel.log");
  ASSERT_TRUE(game.RunUntil([] { return !gVoxelOctree->mRebuildBelow; }));
  gGUIManager->mVisible = false;
}
} // namespace

TEST(WaterPictureGameTest, ThePondsWaterShowsOverItsBedAndItsTimeAdvancesWithBothPasses)
{
  SinglePlayerHarness game;
  StartOverThePond(game);
  if (HasFatalFailure())
    return;
  CaptureAtNoon(game);

  uint64_t waterIndices = 0;
  for (VoxelOcttreeBranch* chunk : TerrainGame::Branches(VoxelOcttreeBranch::kRenderChunkLevel))
    if (chunk->mMesh)
      waterIndices += chunk->mMesh->LayerBuffers(eChunkWater).mIndexCount;
  EXPECT_GT(waterIndices, 0u);
  // One frame: the horizon and the water pass each set the water shader once.
  const float before = WaterShader::Time();
  int frames = 0;
  ASSERT_TRUE(game.RunUntil([&] { return frames++ >= 1; }));
  EXPECT_NEAR(WaterShader::Time() - before, 0.02f, 1e-4f);

  const Picture water = CaptureAtNoon(game);
  ExpectPictureMatches(water, "WaterPond.png");

  // Without the sky's objects the ground shows bare; the pixels that changed over it are water.
  gSkyScene->Release();
  const Picture bare = CaptureAtNoon(game);
  ASSERT_EQ(bare.mRgba.size(), water.mRgba.size());
  const uint8_t black[3] = {0, 0, 0};
  const uint8_t* sky = At(water, kWidth / 2 + 4 * kWidth);
  size_t ground = 0, waterPixels = 0, likeTheSky = 0;
  for (size_t pixel = 0; pixel < size_t(kWidth) * kHeight; ++pixel)
  {
    if (!Differ(At(bare, pixel), black, 0))
      continue;
    ++ground;
    if (!Differ(At(water, pixel), At(bare, pixel), 16))
      continue;
    ++waterPixels;
    if (!Differ(At(water, pixel), sky, 16))
      ++likeTheSky;
  }
  EXPECT_GT(ground, size_t(kWidth) * kHeight / 3) << "the pond and its banks fill much of the frame";
  EXPECT_GT(waterPixels, size_t(kWidth) * kHeight / 200) << "water hides part of the ground";
  EXPECT_EQ(likeTheSky, 0u) << "water pixels that look like the sky above";
}

// With the camera down in the pond the water pass lays the water's colour over the whole view;
// back above the surface it does not.
TEST(WaterPictureGameTest, UnderTheSurfaceTheWaterLiesOverTheWholeView)
{
  SinglePlayerHarness game;
  StartOverThePond(game);
  if (HasFatalFailure())
    return;
  const Picture above = CaptureAtNoon(game);
  const std::optional<Fpt3> feet = SubmergedFeet();
  ASSERT_TRUE(feet.has_value());
  TerrainGame::PlaceCamera(*feet + Fpt3(0.0f, 0.0f, LocalPlayer::kEyeHeight), Fpt3(1.0f, 1.0f, -0.2f));
  ASSERT_TRUE(game.RunUntil([] { return gLocalPlayer->IsCameraUnderWater(); }));
  const Picture under = CaptureAtNoon(game);
  ExpectPictureMatches(under, "WaterUnderwater.png");
  // Every pixel is tinted: none keeps the clear colour or the sky of the view above.
  const uint8_t* sky = At(above, kWidth / 2 + 4 * kWidth);
  size_t untinted = 0;
  for (size_t pixel = 0; pixel < size_t(kWidth) * kHeight; ++pixel)
    untinted += !Differ(At(under, pixel), sky, 8);
  EXPECT_EQ(untinted, 0u);
}

} // namespace WaterPictureGameTests
