// Wires and hotkeys in a single-player game of the real Server, driven through the client's own
// wiring with SDL key and button events on the default key bindings: a wire laid with the wiring
// mode between two free cells of the ground appears in the client's wiring and is cut again; the
// hotkey list the server keeps for the player reaches the local player at game start.
#include "TerrainGame.h"
#include "Support/ServerTestWorld.h"
#include "Support/SinglePlayerHarness.h"

#include "Client/Console/Console.h"
#include "Client/Gui/GUIManager.h"
#include "Client/Render/RenderDevice.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Support/PictureCompare.h"
#include "Client/Objects/WiringEditMode.h"
#include "Client/Objects/WiringManager.h"
#include "Client/Objects/WorldRayCast.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Render/BoxelRenderer.h"
#include "Client/Render/CompiledShader.h"
#include "Client/Render/Graphics.h"
#include "Platform/Window/NativeWindowInternals.h"
#include "Shared/Content/WeaponManager.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace
{
// The test world with copper wire to pay for wires and a rifle, which a new player is given with
// hotkey 3 set to it.
std::string Content()
{
  std::string content = ServerTestWorld::kContent;
  const std::string end = "  AddScout();\n  return 0;";
  const size_t at = content.find(end);
  EXPECT_NE(at, std::string::npos);
  content.replace(at, end.size(), R"(  AddScout();
  AddMaterial("Copper Wire", "Stone");
  WeaponData rifle;
  rifle.mName = rifle.mEditorName = "Rifle";
  gWeapons.AddWeapon(rifle);
#if SERVER
  gUsers.AddFirstSpawnScript(FirstSpawn);
#endif
  return 0;)");
  return R"(
#if SERVER
int FirstSpawn(User@ user)
{
  user.AddMaterial("Copper Wire", 10.0f);
  user.AddWeapon("Rifle", 1.0f, 1);
  user.SetHotkey(3, "Rifle");
  return 0;
}
#endif
)" + content;
}

void Push(SDL_Event event)
{
  event.key.windowID = SDL_GetWindowID(gWindow->Native().GetInternals().mWindow);
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void PushKey(SDL_Keycode key, SDL_Scancode scancode, bool down)
{
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = scancode;
  Push(event);
}

void PushMiddleButton()
{
  for (uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP})
  {
    SDL_Event event{};
    event.type = type;
    event.button.windowID = SDL_GetWindowID(gWindow->Native().GetInternals().mWindow);
    event.button.button = SDL_BUTTON_MIDDLE;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
}

// "Object Rotate": Ctrl with the middle button.
void PushControlMiddleButton()
{
  PushKey(SDLK_LCTRL, SDL_SCANCODE_LCTRL, true);
  PushMiddleButton();
  PushKey(SDLK_LCTRL, SDL_SCANCODE_LCTRL, false);
}

// Whether the ground below the point is loaded: a camera there would pick the cell above it.
bool GroundBelow(Fpt3 point)
{
  std::vector<RayHit> hits;
  RayCastWorld(point, Fpt3(0, 0, -1), WiringEditMode::kPickLength, hits, false, false);
  return !hits.empty() && hits.front().mKind == eRayHitVoxel;
}

// Looking nearly straight down from the point.
void LookDown(Fpt3 point)
{
  PlaceCamera(*gGraphics, point, Fpt3(0.01f, 0.0f, -1.0f));
}

class WiringGameTest : public testing::Test
{
protected:
  void SetUp() override
  {
    ServerTestWorld::WriteContent(mGame.Home().Path(), Content());
    ASSERT_EQ(mGame.Initialize(), 0);
    mGame.StartNewGame();
    ASSERT_TRUE(mGame.RunUntilInGame()) << mGame.Home().Read("Vostrel.log");
  }

  // Runs frames until done; false when the time ran out first.
  bool RunUntil(const std::function<bool()>& done) { return mGame.RunUntil(done, std::chrono::seconds(120)); }

  // The frame after a few more, read back.
  Picture SettledFrame()
  {
    for (int i = 0; i < 3; ++i)
      OneFrame();
    Picture picture;
    EXPECT_EQ(gDevice->ReadPixels(*gDevice->BackBuffer(), picture.mRgba, picture.mWidth, picture.mHeight), 0);
    return picture;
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

  // One frame, for the events pushed before it.
  void OneFrame()
  {
    bool ran = false;
    mGame.RunUntil([&] { return std::exchange(ran, true); });
  }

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
  const Fpt3 feet = gLocalPlayer->mPosition;
  const Fpt3 first = feet + Fpt3(3.0f, 0.5f, 12.0f), second = feet + Fpt3(-3.0f, 0.5f, 12.0f);
  ASSERT_TRUE(RunUntil([&] { return GroundBelow(first) && GroundBelow(second); }))
    << "the ground around the player arrives";

  // The picked cell's marker box shows where the crosshair meets the ground, over the world
  // alone; the rest of the frame stays as it was.
  ASSERT_TRUE(TerrainGame::RunUntilMeshed(mGame)) << mGame.Home().Read("Vostrel.log");
  gGUIManager->mVisible = false;
  LookDown(first);
  const Picture off = SettledFrame();
  PushKey(SDLK_v, SDL_SCANCODE_V, true);
  PushKey(SDLK_v, SDL_SCANCODE_V, false);
  OneFrame();
  ASSERT_TRUE(gWiringEditMode->IsActive()) << mGame.Home().Read("Vostrel.log");
  ASSERT_EQ(gWiringEditMode->Current().mKind, WiringPick::eFreeCell);
  const BoxelRenderer& boxes = *gGraphics->GetBoxelRenderer();
  ASSERT_TRUE(RunUntil([&] { return boxes.mPixelShader->mCompiled; })) << "the box shader compiles on first use";
  const Picture on = SettledFrame();
  EXPECT_GT(Difference(off, on, off.mWidth / 2, off.mHeight / 2), 30) << "the marker at the crosshair";
  EXPECT_LE(Difference(off, on, off.mWidth / 8, off.mHeight / 8), 2) << "nothing else";
  PushMiddleButton();
  OneFrame();
  ASSERT_TRUE(gWiringEditMode->HasSource());
  LookDown(second);
  OneFrame();
  PushMiddleButton();
  ASSERT_TRUE(RunUntil([] { return !gWiring->Wires().empty(); })) << mGame.Home().Read("Server.log");

  std::vector<WireConnectPacket> sent = SentConnections();
  ASSERT_EQ(sent.size(), 1u);
  const Wire& wire = *gWiring->Wires().front();
  ASSERT_EQ(wire.mPoints.size(), 2u);
  EXPECT_EQ(wire.mPoints.front(), sent[0].mStart);
  EXPECT_EQ(wire.mPoints.back(), sent[0].mEnd);
  EXPECT_TRUE(RunUntil([] { return gWiring->Batch().QuadCount() > 0; })) << "the cable is in the frame's batch";

  // Drop the wire being laid, then cut the one laid, seen from the side.
  PushControlMiddleButton();
  OneFrame();
  ASSERT_FALSE(gWiringEditMode->HasSource());
  const Fpt3 middle = (wire.mPoints.front() + wire.mPoints.back()) * 0.5f;
  PlaceCamera(*gGraphics, middle + Fpt3(0, -6, 0), Fpt3(0, 1, 0));
  ASSERT_TRUE(RunUntil([] { return gWiring->Hover().mHovered; }));
  PushControlMiddleButton();
  ASSERT_TRUE(RunUntil([] { return gWiring->Wires().empty(); })) << mGame.Home().Read("Server.log");
  EXPECT_TRUE(gWiringEditMode->IsActive());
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
