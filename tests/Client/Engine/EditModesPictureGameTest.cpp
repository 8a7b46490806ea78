// What the edit modes show, drawn at 1280 x 720 under plain white light over the terrain picture
// tests' map and compared with reference pictures: the terrain edit mode's preview as a box with
// the face it would fill against, as a sphere, and as a box stretched into a column; the building
// mode's box around a placed cube with the face it is aimed at; and the ghost of a crate the
// server orders put down, standing on the ground where the view meets it. The modes are switched
// with the default keys through the client's own wiring.
#include "Support/PictureCompare.h"
#include "Support/SdlInput.h"
#include "Support/ServerTestWorld.h"
#include "TerrainGame.h"

#include "Client/Connection/Connection.h"
#include "Client/Gui/GUIManager.h"
#include "Client/Objects/ObjectManager.h"
#include "Client/Player/BuildingMode.h"
#include "Client/Player/ObjectPlacement.h"
#include "Client/Player/TerrainEditMode.h"
#include "Client/Threads/ThreadPool.h"
#include "Client/World/CubeOctTree.h"
#include "Shared/Protocol/InteractMessages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <shared_mutex>

namespace
{
// The "hut", a world object shown by the default content's crate model.
const std::string kHut = R"(
int InstallScript()
{
  ObjectData hut;
  hut.mName = "Hut";
  hut.mEditorName = "hut";
  hut.mModelName = "Models\\Crate.tkel";
  gObjects.AddObjectData(hut);
  return 0;
}
)";

class EditModesPictureGameTest : public testing::Test
{
protected:
  void SetUp() override
  {
    const std::filesystem::path home = mGame.Home().Path();
    TerrainGame::WriteMap(mGame);
    ServerTestWorld::WriteMod(home, "huts", kHut);
    const std::filesystem::path content = std::filesystem::path(VOSTREL_BINARY_DIR) / "content";
    std::filesystem::create_directories(home / "data/shared/Models");
    for (const char* name : {"Models/Crate.tkel", "Models/Wood.dds", "Textures/FaceSelection.dds"})
      std::filesystem::create_symlink(content / name, home / "data/shared" / name);
    TerrainGame::WriteScreenSettings(mGame, 1280, 720, 1);
    ASSERT_TRUE(TerrainGame::StartFlying(mGame));
    TerrainGame::PlainWhiteLight();
    const Fpt3 middle = (gWorldMap->mBoundsMin + gWorldMap->mBoundsMax) * 0.5f;
    TerrainGame::PlaceCamera(middle + Fpt3(0.0f, 0.0f, 60.0f), Fpt3(0.001f, 0.0f, -1.0f));
    ASSERT_TRUE(TerrainGame::RunUntilMeshed(mGame)) << mGame.Home().Read("Vostrel.log");
    ASSERT_TRUE(DryGroundNear(middle)) << "no dry ground around the middle";
    // The world alone: the interface (crosshair, glass pane) stays out of the pictures.
    gGUIManager->mVisible = false;
  }

  // Runs frames until done, the eye held where the test put it before each: a correction the
  // server sent for an earlier place may still arrive and move the player.
  bool RunUntil(const std::function<bool()>& done)
  {
    return mGame.RunUntil(
      [&] {
        HoldEye();
        return done();
      },
      std::chrono::seconds(120));
  }

  void HoldEye()
  {
    if (mHoldEye)
      TerrainGame::PlaceCamera(mEye, mForward);
  }

  // The top of the first ground (not water) below a point a few units around the middle.
  bool DryGroundNear(Fpt3 middle)
  {
    for (float dx : {0.5f, 4.5f, -3.5f, 8.5f, -7.5f})
    {
      const int32_t x = int32_t(std::floor(middle.mX + dx)), y = int32_t(std::floor(middle.mY + 0.5f));
      for (int32_t z = int32_t(gWorldMap->mBoundsMax.mZ); z > int32_t(gWorldMap->mBoundsMin.mZ); --z)
      {
        Ipt3 cell(x, y, z);
        const uint32_t voxel = gVoxelOctree->GetVoxel(cell);
        if (voxel == 0)
          continue;
        if (voxel <= 4)
          break;
        mSpot = Fpt3(float(x) + 0.5f, float(y) + 0.5f, float(z + 1));
        return true;
      }
    }
    return false;
  }

  // The eye at the offset from the spot, looking at it.
  void LookAtSpot(Fpt3 offset) { LookAt(mSpot + offset, mSpot); }

  void LookAt(Fpt3 eye, Fpt3 at)
  {
    mEye = eye;
    mForward = at - eye;
    mHoldEye = true;
    HoldEye();
    TerrainGame::OneFrame(mGame);
  }

  // Once the frame is drawn with every shader, the next one compared with the reference.
  void ExpectFrameMatches(const char* reference)
  {
    // The render chunks around a new eye merge their regions' meshes first.
    ASSERT_TRUE(RunUntil([] { return TerrainGame::StreamRests() && !gVoxelOctree->mRebuildBelow; }));
    const auto hold = [this] { HoldEye(); };
    ASSERT_TRUE(TerrainGame::RunUntilDrawnWhole(mGame, hold));
    ExpectPictureMatches(TerrainGame::DrawAndRead(mGame, hold), reference);
  }

  static TerrainEditMode& Terrain() { return *gLocalPlayer->mTerrainEdit; }
  static BuildingMode& Building() { return *gLocalPlayer->mBuilding; }

  SinglePlayerHarness mGame;
  Fpt3 mSpot;
  bool mHoldEye = false;
  Fpt3 mEye;
  Fpt3 mForward;
};

TEST_F(EditModesPictureGameTest, TheTerrainPreviewShowsABoxWithItsFaceASphereAndAStretchedBox)
{
  PushKeyPress(SDLK_t, SDL_SCANCODE_T);
  PushKeyPress(SDLK_MINUS, SDL_SCANCODE_MINUS);
  PushKeyPress(SDLK_MINUS, SDL_SCANCODE_MINUS);
  ASSERT_TRUE(RunUntil([] { return Terrain().IsActive() && Terrain().EditSize() == 1.0f; }));
  LookAtSpot(Fpt3(-4.0f, -3.0f, 6.0f));
  ASSERT_TRUE(RunUntil([] { return Terrain().PickValid() && Terrain().FaceShown(); }));
  ExpectFrameMatches("EditBoxPreview.png");

  PushKeyPress(SDLK_EQUALS, SDL_SCANCODE_EQUALS);
  PushKeyPress(SDLK_EQUALS, SDL_SCANCODE_EQUALS);
  PushKeyPress(SDLK_y, SDL_SCANCODE_Y);
  ASSERT_TRUE(RunUntil([] {
    return Terrain().Shape() == TerrainEditMode::eSphere && Terrain().EditSize() == 3.0f && Terrain().PickValid();
  }));
  EXPECT_FALSE(Terrain().FaceShown()) << "a sphere shows no face";
  ExpectFrameMatches("EditSpherePreview.png");

  // Back to a box of one voxel, stretched up from the ground: seen from the side, the view
  // crosses the column above the target six units up.
  PushKeyPress(SDLK_y, SDL_SCANCODE_Y);
  PushKeyPress(SDLK_MINUS, SDL_SCANCODE_MINUS);
  PushKeyPress(SDLK_MINUS, SDL_SCANCODE_MINUS);
  ASSERT_TRUE(RunUntil([] {
    return Terrain().Shape() == TerrainEditMode::eSquare && Terrain().EditSize() == 1.0f && Terrain().FaceShown();
  }));
  LookAtSpot(Fpt3(0.001f, 0.0f, 12.0f));
  ASSERT_TRUE(RunUntil([] { return Terrain().FaceShown(); }));
  const Ipt3 target = Terrain().Target();
  PushKey(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, true);
  PushClick(SDL_BUTTON_RIGHT);
  PushKey(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, false);
  ASSERT_TRUE(RunUntil([] { return Terrain().DragState() == 1; }));
  const Fpt3 above(float(target.mX), float(target.mY), float(target.mZ) + 6.0f);
  LookAt(above + Fpt3(-12.0f, -6.0f, 0.0f), above);
  ASSERT_TRUE(RunUntil([] { return Terrain().Extension() == Ipt3(0, 0, 6); }))
    << "from " << target.mX << "," << target.mY << "," << target.mZ << " to " << Terrain().Extension().mZ;
  ExpectFrameMatches("EditStretchedBox.png");
}

TEST_F(EditModesPictureGameTest, TheBuildingBoxMarksTheAimedFaceAndTheGhostStandsOnTheGround)
{
  // A cube of the test world's stone floating above the spot, in the client's cube tree alone.
  const Fpt3 cube = BuildingMode::SnapToGrid(mSpot + Fpt3(0.0f, 0.0f, 8.0f), 4.0f);
  {
    std::unique_lock<std::shared_mutex> lock(gThreadPool->VoxelLock());
    ASSERT_EQ(gCubeOctTree->AddCube(cube, 4.0f, 5), 0);
  }
  PushKeyPress(SDLK_b, SDL_SCANCODE_B);
  ASSERT_TRUE(RunUntil([] { return Building().IsActive(); }));
  LookAt(cube + Fpt3(-12.0f, -5.0f, 3.0f), cube);
  ASSERT_TRUE(RunUntil([&] { return Building().FaceShown() && Building().RemovePoint() == cube; }));
  ExpectFrameMatches("BuildingBox.png");

  PushKeyPress(SDLK_b, SDL_SCANCODE_B);
  ASSERT_TRUE(RunUntil([] { return !Building().IsActive(); }));
  {
    std::unique_lock<std::shared_mutex> lock(gThreadPool->VoxelLock());
    gCubeOctTree->RemoveCube(cube, 4.0f);
  }
  PacketData carried = InteractMessages::CarriedObject(int32_t(gObjects->GetObjectTypeID("hut")), 1.0f);
  gConnection->Receive(carried);
  ASSERT_TRUE(gObjectPlacement->IsActive());
  ASSERT_NE(gObjectPlacement->Ghost(), nullptr) << mGame.Home().Read("Vostrel.log");
  LookAtSpot(Fpt3(-5.0f, -4.0f, 5.0f));
  ASSERT_TRUE(RunUntil([] { return gObjectPlacement->PositionValid(); }));
  ExpectFrameMatches("PlacementGhost.png");
}
} // namespace
