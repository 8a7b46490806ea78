// Digging, filling, building with cubes and placing objects in a single-player game of the real
// Server, driven through the client's own wiring with SDL key, button and wheel events on the
// default key bindings: the edit messages go out byte for byte, the server changes the world and
// the client's copies of the terrain and the cube tree show the change (a dig's yield report
// floats up over it); dying leaves terrain
// editing; a carried object the server orders put down is placed, and leaving it puts it at the
// player.
#include "TerrainGame.h"
#include "Support/FixtureScripts.h"
#include "Support/SdlInput.h"
#include "Support/ServerTestWorld.h"
#include "Support/SinglePlayerHarness.h"

#include "Client/Connection/Connection.h"
#include "Client/Console/Console.h"
#include "Client/Objects/WiringEditMode.h"
#include "Client/Player/BuildingMode.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Player/ObjectPlacement.h"
#include "Client/Player/TerrainEditMode.h"
#include "Client/Windows/FloatingText.h"
#include "Client/World/CubeOctTree.h"
#include "Client/World/VoxelOctree.h"
#include "Platform/Window/NativeWindowInternals.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/InteractMessages.h"
#include "Shared/Protocol/PlayerMessages.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace EditModesGameTests
{

namespace
{
// The test world with a hut type to place, and stone for the new player to build with.
std::string Content()
{
  return TerrainGame::ContentWith(R"(  gObjects.AddObjectData(AddType("Hut", eNormal));
#if SERVER
  gUsers.AddFirstSpawnScript(FirstSpawn);
#endif
)",
                                  FixtureScripts::kObjectType + R"(
#if SERVER
int FirstSpawn(User@ user)
{
  user.AddMaterial("Stone", 5.0f);
  return 0;
}
#endif
)");
}

constexpr uint32_t kStone = 5;

uint32_t VoxelAt(Ipt3 position)
{
  return gVoxelOctree->GetVoxel(position);
}

// The message bytes a client writes: id, sub-type, then the fields little-endian.
struct Bytes
{
  std::vector<uint8_t> mData;

  Bytes& U8(uint8_t v)
  {
    mData.push_back(v);
    return *this;
  }
  Bytes& I32(int32_t v)
  {
    for (int i = 0; i < 4; ++i)
      mData.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return *this;
  }
  Bytes& F32(float v)
  {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    return I32(int32_t(bits));
  }
  Bytes& Cell(Ipt3 v) { return I32(v.mX).I32(v.mY).I32(v.mZ); }
  Bytes& Point(Fpt3 v) { return F32(v.mX).F32(v.mY).F32(v.mZ); }
};

class EditModesGameTest : public testing::Test
{
protected:
  void SetUp() override
  {
    ServerTestWorld::WriteContent(mGame.Home().Path(), Content());
    ASSERT_TRUE(TerrainGame::StartFlying(mGame));
    ASSERT_TRUE(RunUntil([] { return gLocalPlayer->mInventory.GetItemAmount(ObjectID(eMaterial, kStone)) > 0.0f; }))
      << "the new player's stone arrives";
    ASSERT_TRUE(RunUntil([&] { return DryGroundNearTheMiddle(); })) << "dry ground in the world's middle arrives";
  }

  // A spot on the ground a few units from the world's middle whose first voxel from above is
  // ground, not water. The spawn point is random and may lie by the world's side, where a spot a
  // few units off would lie in the void and the flying player put above it would die; in the
  // middle every spot a test looks at, and every eye it takes, lies well inside.
  bool DryGroundNearTheMiddle()
  {
    const Fpt3 middle = (gWorldMap->mBoundsMin + gWorldMap->mBoundsMax) * 0.5f;
    const float above = gLocalPlayer->mPosition.mZ + 40.0f;
    for (float dx : {4.0f, -4.0f, 8.0f, -8.0f})
      for (float dy : {0.5f, 4.5f, -3.5f, 8.5f, -7.5f})
      {
        std::optional<Ipt3> first = FirstSolidBelow(Fpt3(middle.mX + dx, middle.mY + dy, above));
        if (first && VoxelAt(*first) > 4)
        {
          mSpot = Fpt3(middle.mX + dx, middle.mY + dy, float(first->mZ + 1));
          return true;
        }
      }
    return false;
  }

  bool RunUntil(const std::function<bool()>& done) { return mGame.RunUntil(done, std::chrono::seconds(120)); }

  void OneFrame() { TerrainGame::OneFrame(mGame); }

  // The first cell that is not air below the point, within 100 units.
  static std::optional<Ipt3> FirstSolidBelow(Fpt3 point)
  {
    const int32_t top = int32_t(std::floor(point.mZ));
    for (int32_t z = top; z > top - 100; --z)
    {
      const Ipt3 cell(int32_t(std::floor(point.mX)), int32_t(std::floor(point.mY)), z);
      if (VoxelAt(cell) != 0)
        return cell;
    }
    return std::nullopt;
  }

  // The flying player's eye above the spot, looking nearly straight down at it.
  // Returns once the client has told the server of the new place, so that the server no longer
  // finds the player in the way of what is built below.
  void LookDownAt(Fpt3 spot, float height)
  {
    const size_t before = mGame.SentMessages().size();
    TerrainGame::PlaceCamera(spot + Fpt3(0.0f, 0.0f, height), Fpt3(0.001f, 0.0f, -1.0f));
    const Fpt3 feet = gLocalPlayer->mPosition;
    ASSERT_TRUE(RunUntil([&] { return TerrainGame::PositionSent(mGame, feet, before); }))
      << "the new place reaches the server";
    OneFrame();
  }

  // The messages of that id and sub-type the client sent from `from` on.
  std::vector<std::vector<uint8_t>> Sent(uint8_t id, uint8_t sub, size_t from = 0) const
  {
    std::vector<std::vector<uint8_t>> found;
    const auto& sent = mGame.SentMessages();
    for (size_t i = from; i < sent.size(); ++i)
      if (sent[i].size() >= 2 && sent[i][0] == id && sent[i][1] == sub)
        found.push_back(sent[i]);
    return found;
  }

  // The console's history as one text, one line after another: the wrapped parts of a long line
  // are joined again.
  static std::string History()
  {
    std::string text;
    for (const std::string& line : gConsole->History())
    {
      const size_t start = line.find_first_not_of(' ');
      if (start == 0 || start == std::string::npos || text.empty())
      {
        text += line + "\n";
        continue;
      }
      text.pop_back();
      if (text.back() != ' ')
        text += ' ';
      text += line.substr(start) + "\n";
    }
    return text;
  }

  static bool Printed(const std::string& text) { return History().find(text) != std::string::npos; }

  TerrainEditMode& Terrain() { return *gLocalPlayer->mTerrainEdit; }

  // Terrain editing on, with a box of one voxel: the unit cell before a ground cell hit from above
  // then always lies in the voxel above, so the face to fill against shows.
  void StartTerrainEditing()
  {
    PushKeyPress(SDLK_t, SDL_SCANCODE_T);
    ASSERT_TRUE(RunUntil([&] { return Terrain().IsActive(); }));
    PushKeyPress(SDLK_MINUS, SDL_SCANCODE_MINUS);
    PushKeyPress(SDLK_MINUS, SDL_SCANCODE_MINUS);
    ASSERT_TRUE(RunUntil([&] { return Terrain().EditSize() == 1.0f; }));
    LookDownAt(mSpot, 16.0f);
    ASSERT_TRUE(RunUntil([&] { return Terrain().PickValid() && Terrain().FaceShown(); }));
  }
  BuildingMode& Building() { return *gLocalPlayer->mBuilding; }

  SinglePlayerHarness mGame;
  Fpt3 mSpot;
};

TEST_F(EditModesGameTest, MiningSendsTheEditAndTheServerDigsTheGround)
{
  const size_t before = mGame.SentMessages().size();
  StartTerrainEditing();
  EXPECT_TRUE(Printed("Editing mode enabled"));
  EXPECT_TRUE(Printed("Edit size: 4"));
  EXPECT_TRUE(Printed("Edit size: 2\n"));
  const auto toggles = Sent(ePlayerInfo, eEditMode, before);
  ASSERT_EQ(toggles.size(), 1u);
  EXPECT_EQ(toggles[0], (std::vector<uint8_t>{ePlayerInfo, eEditMode, 1}));

  const Ipt3 target = Terrain().Target();
  EXPECT_EQ(target, TerrainEditMode::SnapToGrid(target, 1.0f)) << "a box's target lies on its grid";
  EXPECT_EQ(Terrain().Adjacent(), target + Ipt3(0, 0, 2)) << "the cell before the hit, in the voxel above";
  ASSERT_GT(VoxelAt(target), 4u) << "the target is solid ground";
  EXPECT_GT(Terrain().PreviewIndexCount(), 0u) << "the preview is built";

  const size_t beforeMining = mGame.SentMessages().size();
  PushClick(SDL_BUTTON_LEFT);
  ASSERT_TRUE(RunUntil([&] { return !Sent(eMining, eMineVoxels, beforeMining).empty(); }));
  const auto mined = Sent(eMining, eMineVoxels, beforeMining);
  ASSERT_EQ(mined.size(), 1u);
  EXPECT_EQ(mined[0], Bytes().U8(eMining).U8(eMineVoxels).U8(0).F32(1.0f).Cell(target).mData);
  // The server's yield report (each material's share) rises as a floating text over the dig.
  bool reported = false;
  EXPECT_TRUE(RunUntil([&] {
    for (const FloatingLabel& label : gFloatingText->Labels())
      reported |= label.mText.find('%') != std::string::npos;
    return VoxelAt(target) == 0 && reported;
  })) << mGame.Home().Read("Server.log");
}

TEST_F(EditModesGameTest, PlacingNeedsAMaterialAndFillsTheCellBeforeTheFace)
{
  StartTerrainEditing();
  const size_t before = mGame.SentMessages().size();
  PushClick(SDL_BUTTON_RIGHT);
  ASSERT_TRUE(RunUntil([&] {
    return Printed("Select a material with mousewheel first before trying to place material");
  }));
  EXPECT_TRUE(Sent(eMining, ePlaceVoxels, before).empty());

  // While the face quad shows the wheel only marks the preview; the sphere shows no face.
  TerrainGame::PushWheelDown();
  OneFrame();
  OneFrame();
  EXPECT_EQ(gLocalPlayer->mInventory.mBuildMaterial, -1);
  PushKeyPress(SDLK_y, SDL_SCANCODE_Y);
  ASSERT_TRUE(RunUntil([&] { return Terrain().Shape() == TerrainEditMode::eSphere && !Terrain().FaceShown(); }));
  TerrainGame::PushWheelDown();
  ASSERT_TRUE(RunUntil([] { return gLocalPlayer->mInventory.mBuildMaterial == int32_t(kStone); }));
  EXPECT_TRUE(Printed("Material: Stone:5.0\n"));
  PushKeyPress(SDLK_y, SDL_SCANCODE_Y);
  ASSERT_TRUE(RunUntil([&] { return Terrain().PickValid() && Terrain().FaceShown(); }));
  const Ipt3 adjacent = Terrain().Adjacent();
  ASSERT_EQ(VoxelAt(adjacent), 0u) << "the cell before the face is air";
  PushClick(SDL_BUTTON_RIGHT);
  ASSERT_TRUE(RunUntil([&] { return !Sent(eMining, ePlaceVoxels, before).empty(); }));
  const auto placed = Sent(eMining, ePlaceVoxels, before);
  EXPECT_EQ(placed[0],
            Bytes().U8(eMining).U8(ePlaceVoxels).I32(int32_t(kStone)).U8(0).F32(1.0f).Cell(adjacent).mData);
  EXPECT_TRUE(RunUntil([&] { return VoxelAt(adjacent) == kStone; })) << mGame.Home().Read("Server.log");
}

TEST_F(EditModesGameTest, AStretchedBoxSendsItsTargetAndExtension)
{
  StartTerrainEditing();
  const Ipt3 target = Terrain().Target();
  // Shift with the right button: the stretch starts along the face's axis, up towards the eye.
  PushKey(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, true);
  PushClick(SDL_BUTTON_RIGHT);
  PushKey(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, false);
  ASSERT_TRUE(RunUntil([&] { return Terrain().DragState() == 1; }));
  // Seen from the side, from open air, the view crosses the column above the target six units up.
  const Fpt3 above(float(target.mX), float(target.mY), float(target.mZ) + 6.0f);
  const Fpt3 sides[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  const Fpt3* open = std::find_if(std::begin(sides), std::end(sides), [&](Fpt3 along) {
    const Fpt3 eye = above - along * 15.5f;
    for (float down = 0.0f; down <= LocalPlayer::kEyeHeight; down += 1.0f)
      if (VoxelAt(Ipt3(int32_t(std::floor(eye.mX)), int32_t(std::floor(eye.mY)), int32_t(std::floor(eye.mZ - down)))))
        return false;
    return true;
  });
  ASSERT_NE(open, std::end(sides)) << "no open side";
  TerrainGame::PlaceCamera(above - *open * 15.5f, *open);
  ASSERT_TRUE(RunUntil([&] { return Terrain().Extension() == Ipt3(0, 0, 6); }))
    << Terrain().Extension().mZ << " seen from " << gGraphics->mCamera.mPos.mX << "," << gGraphics->mCamera.mPos.mY
    << "," << gGraphics->mCamera.mPos.mZ << " along " << gGraphics->mCamera.mForward.mX << ","
    << gGraphics->mCamera.mForward.mY << "," << gGraphics->mCamera.mForward.mZ << " for " << target.mX << ","
    << target.mY << "," << target.mZ;
  const size_t before = mGame.SentMessages().size();
  PushClick(SDL_BUTTON_LEFT);
  ASSERT_TRUE(RunUntil([&] { return !Sent(eMining, eMineVoxels, before).empty(); })) << History();
  EXPECT_EQ(Sent(eMining, eMineVoxels, before)[0], Bytes()
                                                     .U8(eMining)
                                                     .U8(eMineVoxels)
                                                     .U8(TerrainEditMode::kStretchedBoxTag)
                                                     .F32(1.0f)
                                                     .Cell(target)
                                                     .Cell(Ipt3(0, 0, 6))
                                                     .mData);
  EXPECT_EQ(Terrain().DragState(), 0) << "the stretch ends with the message";
}

TEST_F(EditModesGameTest, DyingLeavesTerrainEditingAndTheBuildingModeExcludesIt)
{
  PushKeyPress(SDLK_t, SDL_SCANCODE_T);
  ASSERT_TRUE(RunUntil([&] { return Terrain().IsActive(); }));
  const size_t before = mGame.SentMessages().size();
  PushKeyPress(SDLK_b, SDL_SCANCODE_B);
  ASSERT_TRUE(RunUntil([&] { return Building().IsActive(); }));
  EXPECT_FALSE(Terrain().IsActive());
  EXPECT_TRUE(Sent(ePlayerInfo, eEditMode, before).empty()) << "the building mode tells the server nothing";
  PushKeyPress(SDLK_n, SDL_SCANCODE_N);
  ASSERT_TRUE(RunUntil([] { return gWiringEditMode->IsActive(); }));
  EXPECT_FALSE(Building().IsActive());

  PushKeyPress(SDLK_t, SDL_SCANCODE_T);
  ASSERT_TRUE(RunUntil([&] { return Terrain().IsActive(); }));
  EXPECT_FALSE(gWiringEditMode->IsActive());
  PacketData died = PlayerMessages::LifeState(false, 10.0f, 10.0f, 0);
  gConnection->Receive(died);
  EXPECT_FALSE(Terrain().IsActive());
  PushKeyPress(SDLK_t, SDL_SCANCODE_T);
  OneFrame();
  OneFrame();
  EXPECT_FALSE(Terrain().IsActive()) << "while dead the key does nothing";
}

TEST_F(EditModesGameTest, ACubeIsAddedAndRemovedThroughTheServer)
{
  PushKeyPress(SDLK_b, SDL_SCANCODE_B);
  ASSERT_TRUE(RunUntil([&] { return Building().IsActive(); }));
  TerrainGame::PushWheelDown();
  ASSERT_TRUE(RunUntil([] { return gLocalPlayer->mInventory.mBuildMaterial == int32_t(kStone); }));
  LookDownAt(mSpot, 16.0f);
  ASSERT_TRUE(RunUntil([&] { return Building().HasTarget(); }));
  const Fpt3 place = Building().PlacePoint();
  EXPECT_EQ(place, BuildingMode::SnapToGrid(place, 4.0f));

  const size_t before = mGame.SentMessages().size();
  PushClick(SDL_BUTTON_RIGHT);
  ASSERT_TRUE(RunUntil([&] { return !Sent(eMining, eAddCubes, before).empty(); }));
  EXPECT_EQ(Sent(eMining, eAddCubes, before)[0],
            Bytes().U8(eMining).U8(eAddCubes).U8(0).I32(int32_t(kStone)).F32(4.0f).Point(place).mData);
  ASSERT_TRUE(RunUntil([&] { return gCubeOctTree->IsSolid(place); }))
    << mGame.Home().Read("Server.log") << mGame.Home().Read("Vostrel.log");

  // Now the cube is hit: its top face is marked and removing takes the cube.
  ASSERT_TRUE(RunUntil([&] { return Building().FaceShown() && Building().RemovePoint() == place; }))
    << Building().FaceShown() << " " << Building().HasTarget() << " remove " << Building().RemovePoint().mX << ","
    << Building().RemovePoint().mY << "," << Building().RemovePoint().mZ << " place " << place.mX << "," << place.mY
    << "," << place.mZ << " camera " << gGraphics->mCamera.mPos.mX << "," << gGraphics->mCamera.mPos.mY << ","
    << gGraphics->mCamera.mPos.mZ << " spot " << mSpot.mX << "," << mSpot.mY << "," << mSpot.mZ;
  const size_t beforeRemoving = mGame.SentMessages().size();
  PushClick(SDL_BUTTON_LEFT);
  ASSERT_TRUE(RunUntil([&] { return !Sent(eMining, eRemoveCubes, beforeRemoving).empty(); }));
  EXPECT_EQ(Sent(eMining, eRemoveCubes, beforeRemoving)[0],
            Bytes().U8(eMining).U8(eRemoveCubes).U8(0).F32(4.0f).Point(place).mData);
  EXPECT_TRUE(RunUntil([&] { return !gCubeOctTree->IsSolid(place); })) << mGame.Home().Read("Server.log");
}

TEST_F(EditModesGameTest, TooLittleMaterialForACubeIsRefusedWithBothAmounts)
{
  PushKeyPress(SDLK_b, SDL_SCANCODE_B);
  ASSERT_TRUE(RunUntil([&] { return Building().IsActive(); }));
  TerrainGame::PushWheelDown();
  PushKeyPress(SDLK_EQUALS, SDL_SCANCODE_EQUALS);
  ASSERT_TRUE(RunUntil([&] { return Building().CubeSize() == 8.0f; }));
  EXPECT_TRUE(Printed("Edit size: 8.00"));
  LookDownAt(mSpot, 24.0f);
  ASSERT_TRUE(RunUntil([&] { return Building().HasTarget(); }));
  const size_t before = mGame.SentMessages().size();
  PushClick(SDL_BUTTON_RIGHT);
  ASSERT_TRUE(RunUntil([&] { return Printed("Insufficent "); }));
  EXPECT_TRUE(Printed("Insufficent Stone to place material. Need 8.00, Have 5.00.")) << History();
  EXPECT_TRUE(Sent(eMining, eAddCubes, before).empty());
}

TEST_F(EditModesGameTest, ACarriedObjectIsPutDownAndLeavingPutsItAtThePlayer)
{
  PacketData unknown = InteractMessages::CarriedObject(9999, 1.0f);
  gConnection->Receive(unknown);
  PacketData notANumber = InteractMessages::CarriedObject(0, std::numeric_limits<float>::quiet_NaN());
  gConnection->Receive(notANumber);
  EXPECT_FALSE(gObjectPlacement->IsActive()) << "an unknown type or a bad scale starts nothing";

  PacketData carried = InteractMessages::CarriedObject(0, 1.0f);
  gConnection->Receive(carried);
  ASSERT_TRUE(gObjectPlacement->IsActive());
  LookDownAt(mSpot, 16.0f);
  ASSERT_TRUE(RunUntil([] { return gObjectPlacement->PositionValid(); }));
  const size_t before = mGame.SentMessages().size();
  PushKeyPress(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  ASSERT_TRUE(RunUntil([&] { return !Sent(eInventory, ePlaceObject, before).empty(); }));
  EXPECT_FALSE(gObjectPlacement->IsActive());
  const Fpt3 at = gLocalPlayer->mPosition;
  EXPECT_EQ(Sent(eInventory, ePlaceObject, before)[0], Bytes()
                                                         .U8(eInventory)
                                                         .U8(ePlaceObject)
                                                         .U8(1)
                                                         .Point(at + Fpt3(0.0f, 0.0f, 3.0f))
                                                         .Point(Fpt3())
                                                         .F32(0.0f)
                                                         .mData);
}
} // namespace

} // namespace EditModesGameTests
