// The grass of a single-player game over the test terrain (its soil and top soil the "Grass"
// material), drawn at 640 x 360 at noon: a camera low above the west of the map looks east, the
// player standing below it. Grass is off at a range of 29.9 and on at 30; at 50 its blades stand
// near the player and the far ground stays as it was. The compared frame is drawn at a grass time
// whose noise sample is at most 0.9, so the wind is still.
#include "Support/PictureCompare.h"
#include "TerrainGame.h"

#include "Client/Gui/GUIManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/MergedChunkMesh.h"
#include "Client/Sky/Grass.h"
#include "Client/Sky/Skydome.h"
#include "Client/State/ClientState.h"
#include "Shared/Foundation/NoiseTable.h"
#include "Shared/Foundation/SettingsFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace GrassPictureGameTests
{

namespace
{
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;
constexpr float kNoon = 0.25f;
constexpr float kRange = 50.0f;

Fpt3 Player()
{
  return TerrainGame::WestGround();
}

void PlaceCamera()
{
  TerrainGame::PlaceCamera(Player() + Fpt3(0.0f, 0.0f, 16.0f), Fpt3(1.0f, 0.0f, -0.3f));
}

// The test world with grass for its soil as well as its top soil: without it the soil a new world
// picks at a place may be dirt.
std::string GrassyContent()
{
  std::string content = ServerTestWorld::kContent;
  const std::string soil = "sub.mSoilName = \"Dirt\";";
  content.replace(content.find(soil), soil.size(), "sub.mSoilName = \"Grass\";");
  return content;
}

// The first grass time whose noise sample is at most 0.9.
float StillTime()
{
  NoiseTable table;
  table.Build();
  std::vector<float> noise(Grass::kNoiseLength);
  table.Fractal(noise.data());
  for (int sample = 0; sample < Grass::kNoiseLength; ++sample)
    if (noise[size_t(sample)] <= Grass::kCalmNoise)
      return (float(sample) + 0.5f) / 60.0f;
  ADD_FAILURE() << "the wind never rests";
  return 0.0f;
}

size_t GrassIndices()
{
  size_t indices = 0;
  for (VoxelOcttreeBranch* chunk : TerrainGame::Branches(VoxelOcttreeBranch::kRenderChunkLevel))
    if (chunk->mMesh)
      indices += chunk->mMesh->mGrass.mIndexCount;
  return indices;
}

// The sky and the clouds where the pictures have them (the player hangs where PlaceCamera put it).
void Hold()
{
  gSkydome->SetTimeOfDay(kNoon);
  gSkydome->SetCloudClock(100.0f);
}

// Frames until one is drawn whole with the grass of the current range made.
void Settle(SinglePlayerHarness& game)
{
  ASSERT_TRUE(TerrainGame::RunUntilDrawnWhole(game, Hold));
}

// A frame of its own with the grass time held there, read back.
Picture Capture(SinglePlayerHarness& game, float grassTime)
{
  Picture picture = TerrainGame::DrawAndRead(game, [grassTime] {
    Hold();
    Grass::SetTime(grassTime);
    gGrass->Update(0.0f, Player());
  });
  EXPECT_EQ(picture.mWidth, kWidth);
  EXPECT_EQ(picture.mHeight, kHeight);
  return picture;
}

// The share of the points whose pixels differ between the two pictures (by more than 40 in a
// channel); points outside the frame are left out.
double ChangedShare(const Picture& bare, const Picture& grassy, const std::vector<Fpt3>& points)
{
  int probes = 0, changed = 0;
  for (Fpt3 point : points)
  {
    uint32_t px = 0, py = 0;
    if (!TerrainGame::ProjectToFrame(point, kWidth, kHeight, px, py))
      continue;
    ++probes;
    const size_t at = (size_t(py) * kWidth + px) * 4;
    for (size_t c = 0; c < 3; ++c)
      if (std::abs(int(bare.mRgba[at + c]) - int(grassy.mRgba[at + c])) > 40)
      {
        ++changed;
        break;
      }
  }
  EXPECT_GT(probes, 50);
  return probes ? double(changed) / double(probes) : 0.0;
}

// The test world's water materials, 1 to 4: its lakes show their beds through a surface that
// hides what stands on them.
bool UnderWater(Fpt3 point)
{
  const uint32_t above = gVoxelOctree->GetMaterialAtPosition(
    Ipt3(int32_t(std::floor(point.mX)), int32_t(std::floor(point.mY)), int32_t(std::floor(point.mZ + 1.0f))));
  return above >= 1 && above <= 4;
}

// A point low in the middle of every blade whose tuft stands on dry ground between the two
// distances from the player (along the ground).
std::vector<Fpt3> BladeMiddles(float nearest, float farthest)
{
  const Fpt3 player = Player();
  std::vector<Fpt3> points;
  for (VoxelOcttreeBranch* chunk : TerrainGame::Branches(VoxelOcttreeBranch::kRenderChunkLevel))
  {
    if (!chunk->mMesh)
      continue;
    std::vector<GrassVertex> vertices;
    std::vector<uint32_t> indices;
    GrassTufts::Generate(chunk->mMesh->mChunks, gGrass->FindMaterials(), vertices, indices);
    for (size_t blade = 0; blade + 3 < vertices.size(); blade += 4)
    {
      const Fpt3 foot = vertices[blade].mPosition, reach = vertices[blade + 1].mPosition;
      const float distance = std::hypot(foot.mX - player.mX, foot.mY - player.mY);
      if (distance >= nearest && distance <= farthest && !UnderWater(foot))
        points.push_back((foot + reach) * 0.5f + Fpt3(0.0f, 0.0f, 0.6f));
    }
  }
  return points;
}

// The ground points between the two distances from the player (along the ground), 1.5 units
// apart.
std::vector<Fpt3> GroundPoints(float nearest, float farthest)
{
  const Fpt3 player = Player();
  const Fpt3 low = gWorldMap->mBoundsMin, high = gWorldMap->mBoundsMax;
  std::vector<Fpt3> points;
  for (float x = low.mX + 4.0f; x <= high.mX - 4.0f; x += 1.5f)
    for (float y = low.mY + 4.0f; y <= high.mY - 4.0f; y += 1.5f)
    {
      const float distance = std::hypot(x - player.mX, y - player.mY);
      if (distance >= nearest && distance <= farthest)
        points.push_back(Fpt3(x, y, float(gWorldMap->GetColumnHeight(int32_t(x), int32_t(y)))));
    }
  return points;
}
} // namespace

TEST(GrassPictureGameTest, GrassStandsOnTheGroundWithinItsRangeAndNotBeyond)
{
  SinglePlayerHarness game;
  TerrainGame::WriteMap(game);
  ServerTestWorld::WriteContent(game.Home().Path(), GrassyContent());
  TerrainGame::WriteScreenSettings(game, int(kWidth), int(kHeight), 1);
  TerrainGame::WriteGrassRange(game, 29.9f);
  TerrainGame::AllowFlying(game);
  ASSERT_EQ(game.Initialize(), 0);
  game.StartNewGame();
  ASSERT_TRUE(game.RunUntilInGame()) << game.Home().Read("Vostrel.log");
  ASSERT_TRUE(TerrainGame::Fly(game));
  ASSERT_NE(gGrass, nullptr);
  PlaceCamera();
  ASSERT_TRUE(TerrainGame::RunUntilMeshed(game)) << game.Home().Read("Vostrel.log");
  ASSERT_TRUE(game.RunUntil([] { return !gVoxelOctree->mRebuildBelow; }));
  gGUIManager->mVisible = false;
  const float still = StillTime();

  // 29.9: no grass at all.
  Settle(game);
  EXPECT_FALSE(gGrass->IsEnabled());
  EXPECT_EQ(GrassIndices(), 0u);
  const Picture bare = Capture(game, still);

  // A later game start's grass replaces the earlier one's; 30 turns it on.
  gClientSettings->SetFloat("Viewing Range Grass", 30.0f);
  ASSERT_EQ(gGrass->Initialize(), 0) << game.Home().Read("Vostrel.log");
  Settle(game);
  EXPECT_TRUE(gGrass->IsEnabled());
  EXPECT_GT(GrassIndices(), 0u);

  gClientSettings->SetFloat("Viewing Range Grass", kRange);
  ASSERT_EQ(gGrass->Initialize(), 0) << game.Home().Read("Vostrel.log");
  Settle(game);
  ASSERT_TRUE(gGrass->IsEnabled());
  EXPECT_EQ(gGrass->Range(), kRange);
  const Picture grassy = Capture(game, still);
  // The wind is still: the block holds only the camera's up axis.
  const GrassWindBlock& wind = gGrass->WindBlock();
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 4; ++column)
      EXPECT_EQ(wind.mRows[row][column], 0.0f) << row << ", " << column;
  EXPECT_FLOAT_EQ(wind.mRows[3][2], gGraphics->mCamera.mUp.mZ);

  // Blades stand near the player; the ground beyond the range (and beyond where nearer blades
  // could rise into its view) stays as it was.
  const double blades = ChangedShare(bare, grassy, BladeMiddles(8.0f, 30.0f));
  const double beyond = ChangedShare(bare, grassy, GroundPoints(kRange + 12.0f, 1000.0f));
  EXPECT_GT(blades, 0.3) << "the blades near the player";
  EXPECT_LT(beyond, 0.02) << "the ground beyond the range";
  ExpectPictureMatches(grassy, "GrassMeadow.png");
}

} // namespace GrassPictureGameTests
