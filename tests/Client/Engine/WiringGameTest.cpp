// Wires and hotkeys in a single-player game of the real Server, driven through the client's own
// wiring with SDL key and button events on the default key bindings: a wire laid with the wiring
// mode between two free cells of the ground appears in the client's wiring and is cut again; the
// player's death leaves the mode; the hotkey list the server keeps for the player reaches the
// local player at game start.
#include "TerrainGame.h"
#include "Support/PictureCompare.h"
#include "Support/SdlInput.h"
#include "Support/ServerTestWorld.h"
#include "Support/SinglePlayerHarness.h"

#include "Client/Connection/Connection.h"
#include "Client/Console/Console.h"
#include "Client/Gui/GUIManager.h"
#include "Client/Lights/LightManager.h"
#include "Client/Objects/WiringEditMode.h"
#include "Client/Objects/WiringManager.h"
#include "Client/Objects/WorldRayCast.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Render/BoxelRenderer.h"
#include "Client/Render/CompiledShader.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Sky/SkyScene.h"
#include "Client/Threads/ThreadPool.h"
#include "Client/World/CubeOctTree.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Platform/Window/NativeWindowInternals.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/PlayerMessages.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace
{
// The test world with copper wire to pay for wires and a rifle, which a new player is given with
// hotkey 3 set to it.
std::string Content()
{
  return TerrainGame::ContentWith(R"(  AddMaterial("Copper Wire", "Stone");
  WeaponData rifle;
  rifle.mName = rifle.mEditorName = "Rifle";
  gWeapons.AddWeapon(rifle);
#if SERVER
  gUsers.AddFirstSpawnScript(FirstSpawn);
#endif
)",
                                  R"(
#if SERVER
int FirstSpawn(User@ user)
{
  user.AddMaterial("Copper Wire", 10.0f);
  user.AddWeapon("Rifle", 1.0f, 1);
  user.SetHotkey(3, "Rifle");
  return 0;
}
#endif
)");
}

// "Object Rotate": Ctrl with the middle button.
void PushControlMiddleButton()
{
  PushKey(SDLK_LCTRL, SDL_SCANCODE_LCTRL, true);
  PushClick(SDL_BUTTON_MIDDLE);
  PushKey(SDLK_LCTRL, SDL_SCANCODE_LCTRL, false);
}

// Whether the ground below the point is loaded: a camera there would pick the cell above it.
bool GroundBelow(Fpt3 point)
{
  std::vector<RayHit> hits;
  RayCastWorld(point, Fpt3(0, 0, -1), WiringEditMode::kPickLength, hits, false, false);
  return !hits.empty() && hits.front().mKind == eRayHitVoxel;
}

// The flying player's eye at the point, looking nearly straight down.
void LookDown(Fpt3 point)
{
  TerrainGame::PlaceCamera(point, Fpt3(0.01f, 0.0f, -1.0f));
}

class WiringGameTest : public testing::Test
{
protected:
  void SetUp() override
  {
    ServerTestWorld::WriteContent(mGame.Home().Path(), Content());
    ASSERT_TRUE(TerrainGame::StartFlying(mGame));
  }

  // Runs frames until done; false when the time ran out first.
  bool RunUntil(const std::function<bool()>& done) { return mGame.RunUntil(done, std::chrono::seconds(120)); }

  // The frame once drawing has settled (shaders compiled, meshes made): read back until two
  // frames in a row agree.
  Picture SettledFrame()
  {
    Picture last, now;
    EXPECT_TRUE(RunUntil([&] {
      last = std::move(now);
      now = Picture();
      EXPECT_EQ(gDevice->ReadPixels(*gDevice->BackBuffer(), now.mRgba, now.mWidth, now.mHeight), 0);
      return !last.mRgba.empty() && last.mRgba == now.mRgba;
    }));
    return now;
  }

  void PressWiringKey()
  {
    PushKey(SDLK_n, SDL_SCANCODE_N, true);
    PushKey(SDLK_n, SDL_SCANCODE_N, false);
    OneFrame();
  }

  // The largest difference of one colour channel of the pixel between two frames.
  static int Difference(const Picture& a, const Picture& b, uint32_t x, uint32_t y)
  {
    const size_t at = (size_t(y) * a.mWidth + x) * 4;
    int most = 0;
    for (size_t c = 0; c < 3; ++c)
      most = std::max(most, std::abs(int(a.mRgba.at(at + c)) - int(b.mRgba.at(at + c))));
    return most;
  }

  void OneFrame() { TerrainGame::OneFrame(mGame); }

  // The wire connections the client sent, in order.
  std::vector<WireConnectPacket> SentConnections() const
  {
    std::vector<WireConnectPacket> found;
    for (const std::vector<uint8_t>& bytes : mGame.SentMessages())
      if (bytes.size() > 2 && bytes[0] == eMining && bytes[1] == eWireConnect)
      {
        PacketData reader(bytes.data() + 2, uint32_t(bytes.size() - 2));
        EXPECT_EQ(Decode(reader, found.emplace_back()), 0);
      }
    return found;
  }

  SinglePlayerHarness mGame;
};

TEST_F(WiringGameTest, AWireLaidWithTheWiringKeysAppearsAndIsCut)
{
  const Fpt3 ground = TerrainGame::MiddleGround();
  const Fpt3 first = ground + Fpt3(3.0f, 0.5f, 12.0f), second = ground + Fpt3(-3.0f, 0.5f, 12.0f);
  ASSERT_TRUE(RunUntil([&] { return GroundBelow(first) && GroundBelow(second); }))
    << "the ground in the world's middle arrives";

  PressWiringKey();
  ASSERT_TRUE(gWiringEditMode->IsActive()) << mGame.Home().Read("Vostrel.log");
  LookDown(first);
  OneFrame();
  ASSERT_EQ(gWiringEditMode->Current().mKind, WiringPick::eFreeCell);
  PushClick(SDL_BUTTON_MIDDLE);
  OneFrame();
  ASSERT_TRUE(gWiringEditMode->HasSource());
  LookDown(second);
  OneFrame();
  PushClick(SDL_BUTTON_MIDDLE);
  ASSERT_TRUE(RunUntil([] { return !gWiring->Wires().empty(); })) << mGame.Home().Read("Server.log");

  std::vector<WireConnectPacket> sent = SentConnections();
  ASSERT_EQ(sent.size(), 1u);
  const Wire& wire = *gWiring->Wires().front();
  ASSERT_EQ(wire.mPoints.size(), 2u);
  EXPECT_EQ(wire.mPoints.front(), sent[0].mStart);
  EXPECT_EQ(wire.mPoints.back(), sent[0].mEnd);
  EXPECT_TRUE(RunUntil([] { return gWiring->Batch().QuadCount() > 0; })) << "the cable is in the frame's batch";
  // The frame asks for the particle shader, lit, for the cables (a stand-in that binds nothing).
  std::vector<int> variants;
  gGraphics->mBindParticleShader = Callback<int(Fpt3, int)>(&variants, [](void* asked, Fpt3, int variant) {
    static_cast<std::vector<int>*>(asked)->push_back(variant);
    return -1;
  });
  OneFrame();
  gGraphics->mBindParticleShader = {};
  EXPECT_NE(std::find(variants.begin(), variants.end(), 1), variants.end());

  // Drop the wire being laid, then cut the one laid, seen from the side.
  PushControlMiddleButton();
  OneFrame();
  ASSERT_FALSE(gWiringEditMode->HasSource());
  const Fpt3 middle = (wire.mPoints.front() + wire.mPoints.back()) * 0.5f;
  TerrainGame::PlaceCamera(middle + Fpt3(0, -6, 0), Fpt3(0, 1, 0));
  ASSERT_TRUE(RunUntil([] { return gWiring->Hover().mHovered; }));
  PushControlMiddleButton();
  ASSERT_TRUE(RunUntil([] { return gWiring->Wires().empty(); })) << mGame.Home().Read("Server.log");
  EXPECT_TRUE(gWiringEditMode->IsActive());
}

// The picked cell is marked with a box: in front of a placed cube in the air ahead of the camera,
// the free cell before it shows where it lies in the frame, and nothing else of the frame changes.
TEST_F(WiringGameTest, ThePickedCellIsMarkedWithABox)
{
  // A cube of edge 2 fills the grid octant of edge 2 that holds its position.
  const Fpt3 ground = TerrainGame::MiddleGround();
  const Fpt3 corner(2.0f * std::floor(ground.mX * 0.5f), 2.0f * std::floor(ground.mY * 0.5f),
                    2.0f * std::floor(ground.mZ * 0.5f) + 8.0f);
  {
    std::unique_lock<std::shared_mutex> lock(gThreadPool->VoxelLock());
    ASSERT_EQ(gCubeOctTree->AddCube(corner + Fpt3(1.0f, 11.0f, 1.0f), 2.0f, 5), 0);
  }
  // The world alone, under a fixed light: no interface, and no sky, which moves with the time.
  gGUIManager->mVisible = false;
  gSkyScene->Release();
  gLightManager->mSunColour = Fpt3(1.0f, 1.0f, 1.0f);
  gLightManager->mSunDirection = Fpt3(-1.0f, 1.0f, 1.0f);
  gLightManager->mAmbientColour = Fpt3(0.2f, 0.2f, 0.2f);
  TerrainGame::PlaceCamera(corner + Fpt3(1.5f, 4.0f, 1.5f), Fpt3(0, 1, 0));
  const Picture off = SettledFrame();
  PressWiringKey();
  ASSERT_TRUE(gWiringEditMode->IsActive());
  ASSERT_EQ(gWiringEditMode->Current().mKind, WiringPick::eFreeCell);
  EXPECT_NEAR(gWiringEditMode->Current().mPoint.mY, corner.mY + 9.5f, 1e-4f) << "the last free cell before the cube";
  // The box shader's pixel half compiles when first used; until then boxes draw nothing.
  const CompiledShader& boxPixels = *gGraphics->GetBoxelRenderer()->mPixelShader;
  ASSERT_TRUE(RunUntil([&] { return boxPixels.mCompiled; }));
  const Picture on = SettledFrame();
  uint32_t x = 0, y = 0;
  ASSERT_TRUE(TerrainGame::ProjectToFrame(gWiringEditMode->Current().mPoint, on.mWidth, on.mHeight, x, y));
  EXPECT_GT(Difference(off, on, x, y), 30) << "the marker at " << x << "," << y;
  EXPECT_LE(Difference(off, on, off.mWidth / 8, off.mHeight / 8), 2) << "nothing else";
}

// Dying leaves the wiring mode and lets the grapple go, telling the server once; while the player
// is dead the wiring key does nothing.
TEST_F(WiringGameTest, DeathLeavesTheWiringModeAndLetsTheGrappleGo)
{
  PressWiringKey();
  ASSERT_TRUE(gWiringEditMode->IsActive());
  const size_t before = mGame.SentMessages().size();
  PacketData died = PlayerMessages::LifeState(false, 10.0f, 10.0f, 0);
  gConnection->Receive(died);
  EXPECT_FALSE(gWiringEditMode->IsActive());
  const std::vector<std::vector<uint8_t>>& sent = mGame.SentMessages();
  EXPECT_EQ(std::count_if(sent.begin() + std::ptrdiff_t(before), sent.end(),
                          [](const std::vector<uint8_t>& bytes) {
                            return bytes.size() == 2 && bytes[0] == eInteract && bytes[1] == eGrappleDetach;
                          }),
            1);
  PressWiringKey();
  EXPECT_FALSE(gWiringEditMode->IsActive());
}

TEST_F(WiringGameTest, TheServersHotkeyListReachesTheLocalPlayer)
{
  const std::vector<HotkeyManager::Hotkey>& hotkeys = gLocalPlayer->mHotkeys->Hotkeys();
  ASSERT_TRUE(RunUntil([&] { return hotkeys.size() == 4; })) << mGame.Home().Read("Vostrel.log");
  EXPECT_TRUE(hotkeys[3].mSet);
  EXPECT_EQ(hotkeys[3].mWeaponType, gWeapons->GetWeaponID("rifle"));
  EXPECT_FALSE(hotkeys[0].mSet);
}
} // namespace
