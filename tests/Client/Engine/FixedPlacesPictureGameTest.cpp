// The fixed world continued from its save, as the software renderer draws it with its lighter
// profile (the client's own choice on llvmpipe: "Full Quality On Software Renderer" is not set),
// at 640 x 360 at the day's start time: one picture at each of the world's places (the meadow,
// the hillside above the lake, the cave mouth) against its reference, with no file the game asked
// for missing. The terrain draws with its textures expanded, as the client keeps them there.
#include "FixedWorld.h"
#include "Support/PictureCompare.h"
#include "TerrainGame.h"

#include "Client/Gui/GUIManager.h"
#include "Client/Render/Graphics.h"
#include "Client/Shadows/ShadowShader.h"
#include "Client/Sky/Skydome.h"
#include "Client/Terrain/VoxelRender.h"
#include "Shared/Content/QuestManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace FixedPlacesPictureGameTests
{

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 360;
// The shipped start time of the day.
constexpr float kMorning = 0.3f;

// Whether the first quest's objective stands in the tracker at the screen's corner, as it does
// for a player of a new character until it is done.
bool ObjectiveTracked()
{
  for (const Quest& quest : gQuests->GetPlayerQuests())
    if (quest.mState == eActive &&
        std::find(quest.mObjectiveStates.begin(), quest.mObjectiveStates.end(), 1) != quest.mObjectiveStates.end())
      return true;
  return false;
}

// The share of pixels that may differ at the place. Looking down into the cave the player's
// first-person arms stand at the picture's foot (about a twelfth of it), and their idle clip sways
// them by up to their own width from one run to the next.
double AllowedDifference(const FixedWorld::Place& place)
{
  return std::string(place.mName) == "cave_mouth" ? 0.08 : 0.01;
}

void Hold(const FixedWorld::Place& place)
{
  TerrainGame::PlaceCamera(place.mEye, place.mTarget - place.mEye);
  if (gSkydome)
  {
    gSkydome->SetTimeOfDay(kMorning);
    gSkydome->SetCloudClock(100.0f);
  }
}
} // namespace

TEST(FixedPlacesPictureGameTest, EachPlaceOfTheFixedWorldShowsAsItsReferenceWithTheSoftwareProfile)
{
  SinglePlayerHarness game;
  FixedWorld::Stage(game);
  TerrainGame::WriteSettings(game, {{"Screen Width", std::to_string(kWidth)},
                                    {"Screen Height", std::to_string(kHeight)},
                                    {"Full Quality On Software Renderer", "False"}});
  ASSERT_EQ(game.Initialize(), 0);
  // The lighter profile is on: the viewing range is the software renderer's.
  ASSERT_LE(gClientSettings->GetFloat("Viewing Range"), 256.0f);
  FixedWorld::Continue();
  ASSERT_TRUE(game.RunUntilInGame()) << game.Home().Read("Vostrel.log");
  // The sun's shadow is filtered with one tap a pixel, not three by three.
  const CascadeConstants shadow = gGraphics->GetShadowShader()->Map().BuildConstants();
  EXPECT_EQ(shadow.mFilterStart, 0);
  EXPECT_EQ(shadow.mFilterEnd, 1);
  // The terrain's textures, expanded to plain texels on the workers while the game draws, take
  // the compressed ones' place: the pictures show them.
  ASSERT_TRUE(game.RunUntil([] { return gVoxelRender->TerrainArray().mExpanded; })) << game.Home().Read("Vostrel.log");
  EXPECT_NE(game.Home().Read("Vostrel.log").find("the terrain's textures are expanded"), std::string::npos);
  ASSERT_TRUE(TerrainGame::Fly(game));
  ASSERT_TRUE(game.RunUntil(ObjectiveTracked)) << game.Home().Read("Vostrel.log");
  for (const FixedWorld::Place& place : FixedWorld::kPlaces)
  {
    SCOPED_TRACE(place.mName);
    Hold(place);
    ASSERT_TRUE(FixedWorld::RunUntilMeshed(game, place, kStateWait * 3)) << game.Home().Read("Vostrel.log");
    ASSERT_TRUE(game.RunUntil([] { return !gVoxelOctree->mRebuildBelow; }));
    gGUIManager->mVisible = false;
    ASSERT_TRUE(TerrainGame::RunUntilDrawnWhole(game, [&] { Hold(place); }));
    const Picture picture = TerrainGame::DrawAndRead(game, [&] { Hold(place); });
    ASSERT_EQ(picture.mWidth, uint32_t(kWidth));
    ExpectPictureMatches(picture, std::string("FixedWorld-") + place.mName + ".png", 16, AllowedDifference(place));
  }
  // The scenes drew with every file the game asked for: the default content was staged whole.
  const std::string log = game.Home().Read("Vostrel.log");
  for (const char* missing : {"Could not load texture", "invalid sound", "Failed to open model"})
    EXPECT_EQ(log.find(missing), std::string::npos) << missing << "\n" << log;
}

} // namespace FixedPlacesPictureGameTests
