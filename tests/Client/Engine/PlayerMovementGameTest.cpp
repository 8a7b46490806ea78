// The local player in a single-player game of the real Server, driven by SDL key events through
// the program's own bindings: it rests on the generated terrain with the camera at its eye, walks at
// the game rules' running speed along the view, jumps, is refused noclip, is frozen
// by a far correction, and dies by an administrator's slay and comes back.
#include "Support/SdlInput.h"
#include "Support/SinglePlayerHarness.h"
#include "TerrainGame.h"

#include "Client/Console/Console.h"
#include "Client/Console/DebugInfo.h"
#include "Client/Engine/MainLoop.h"
#include "Client/Gui/GUIGlass.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Player/PlayerSounds.h"
#include "Client/Render/Graphics.h"
#include "Client/Terrain/VoxelRender.h"
#include "Client/Windows/RespawnMenu.h"
#include "Client/World/VoxelOctree.h"
#include "Client/World/WorldMap.h"
#include "Shared/Foundation/GameRules.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace
{
void Key(uint32_t type, SDL_Keycode key, SDL_Scancode scancode)
{
  PushKey(key, scancode, type == SDL_KEYDOWN);
}

struct HeldKey
{
  SDL_Keycode mKey;
  SDL_Scancode mScancode;
};
constexpr HeldKey kW{SDLK_w, SDL_SCANCODE_W};
constexpr HeldKey kSpace{SDLK_SPACE, SDL_SCANCODE_SPACE};
// Above this share of water around it the player swims.
constexpr float kSwimming = 0.7f;

void TypeLine(const std::string& line)
{
  Key(SDL_KEYDOWN, SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE);
  Key(SDL_KEYUP, SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  SDL_strlcpy(text.text.text, line.c_str(), sizeof(text.text.text));
  PushWindowEvent(text);
  Key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN);
  Key(SDL_KEYUP, SDLK_RETURN, SDL_SCANCODE_RETURN);
}

std::string History()
{
  std::string all;
  for (const std::string& line : gConsole->History())
    all += line + "\n";
  return all;
}

float HorizontalSpeed()
{
  return std::hypot(gLocalPlayer->mVelocity.mX, gLocalPlayer->mVelocity.mY);
}

// How far the feet stand above the terrain's collision surface straight below.
float FeetAboveGround()
{
  const Fpt3 feet = gLocalPlayer->mPosition;
  const std::optional<float> ground = TerrainGame::CollisionGroundBelow(feet + Fpt3(0, 0, 2.0f), 22.0f);
  return ground ? feet.mZ - *ground : 1000.0f;
}

class PlayerMovementGameTest : public testing::Test
{
protected:
  PlayerMovementGameTest()
      : PlayerMovementGameTest({})
  {
  }
  // With these server settings besides the test's own.
  explicit PlayerMovementGameTest(SinglePlayerHarness::Settings settings)
      : mGame(Merged({{"Server Admins", "Player"}, {"Respawn Time Delay", "0"}}, std::move(settings)))
  {
  }
  static SinglePlayerHarness::Settings Merged(SinglePlayerHarness::Settings first,
                                              const SinglePlayerHarness::Settings& second)
  {
    first.insert(first.end(), second.begin(), second.end());
    return first;
  }
  void SetUp() override
  {
    // A small map whose middle the client meshes, so its collision stands under the player.
    TerrainGame::WriteMap(mGame);
    TerrainGame::WriteScreenSettings(mGame, 640, 360, 64);
    ASSERT_EQ(mGame.Initialize(), 0);
    mGame.StartNewGame();
    ASSERT_TRUE(mGame.RunUntilInGame()) << mGame.Home().Read("Vostrel.log");
    ASSERT_TRUE(mGame.RunUntil(TerrainGame::PlayerResting)) << State() << " acks "
                                         << std::count(mGame.Sent().begin(), mGame.Sent().end(),
                                                       std::pair<int, int>{eJump, eCorrectionAck})
                                         << mGame.Home().Read("Server.log").substr(0, 6000);
  }

  static std::string State()
  {
    const LocalPlayer& player = *gLocalPlayer;
    char text[256];
    const Fpt3 feet = player.mPosition;
    std::snprintf(text, sizeof(text),
                  "hold %.2f ground %d feet %.2f %.2f %.2f velocity %.2f %.2f %.2f above %.2f column %d voxel %u "
                  "stuck %d",
                  player.Movement().mHoldTime, int(player.Movement().mGroundContact), feet.mX, feet.mY, feet.mZ,
                  player.mVelocity.mX, player.mVelocity.mY, player.mVelocity.mZ, FeetAboveGround(),
                  gWorldMap->GetColumnHeight(int32_t(feet.mX), int32_t(feet.mY)),
                  gVoxelOctree->GetMaterialAtPosition(Ipt3(int32_t(feet.mX), int32_t(feet.mY), int32_t(feet.mZ) - 2)),
                  int(player.mControls.mStuck));
    return text;
  }

  // Turns the player towards the corner of the map farthest from it: the longest straight walk on
  // the meshed ground.
  static void FaceFarthestCorner()
  {
    const Fpt3 feet = gLocalPlayer->mPosition;
    const Fpt3 middle = (gWorldMap->mBoundsMin + gWorldMap->mBoundsMax) * 0.5f;
    const Fpt3 corner(feet.mX < middle.mX ? gWorldMap->mBoundsMax.mX : gWorldMap->mBoundsMin.mX,
                      feet.mY < middle.mY ? gWorldMap->mBoundsMax.mY : gWorldMap->mBoundsMin.mY, feet.mZ);
    const Fpt3 way = corner - feet;
    // The player's forward is -y turned by the yaw: (sin yaw, -cos yaw).
    gLocalPlayer->mYaw = std::atan2(way.mX, -way.mY);
  }

  // The player going along its view at this speed could leave the meshed ground ahead within the
  // longest frame the client simulates (past it lies the void).
  static bool NearTheEdgeAhead(float speed)
  {
    const float room = VoxelRender::kMapEdgeMargin + speed * MainLoop::kMaxFrameTime;
    const Fpt3 feet = gLocalPlayer->mPosition;
    const float aheadX = std::sin(gLocalPlayer->mYaw), aheadY = -std::cos(gLocalPlayer->mYaw);
    return (aheadX < 0.0f && feet.mX < gWorldMap->mBoundsMin.mX + room) ||
           (aheadX > 0.0f && feet.mX > gWorldMap->mBoundsMax.mX - room) ||
           (aheadY < 0.0f && feet.mY < gWorldMap->mBoundsMin.mY + room) ||
           (aheadY > 0.0f && feet.mY > gWorldMap->mBoundsMax.mY - room);
  }

  // Walks with hold(true) until the player has covered more than `steady` units at the speed (over
  // a crest on a long frame it may leave the ground at that speed; the feet's height above the
  // ground is checked on every grounded frame at that speed). A walk goes in legs from corner to
  // corner: on a busy machine a frame moves the player far and few frames are steady, so a leg
  // that nears the map's edge first ends there and the next turns back. Each leg goes along the
  // view (the cosine between them above `along`), and after each hold(false) lets go until the
  // player rests again. Over rolling ground the spring trails steep ground that rises under a
  // running player, by more on a slow frame, but never so far that the body (0.91 above the feet)
  // touches it; over a crest it rides less than 0.6 above the ground.
  void Walk(const std::function<void(bool)>& hold, float speed, float steady, float along, const char* name)
  {
    float steadyWay = 0.0f;
    for (int leg = 0; leg < kMostLegs && steadyWay <= steady; ++leg)
    {
      FaceFarthestCorner();
      const Fpt3 before = gLocalPlayer->mPosition;
      hold(true);
      Fpt3 last = before;
      ASSERT_TRUE(mGame.RunUntil([&] {
        const Fpt3 step = gLocalPlayer->mPosition - last;
        last = gLocalPlayer->mPosition;
        if (std::fabs(HorizontalSpeed() - speed) < 0.05f * speed)
        {
          steadyWay += std::hypot(step.mX, step.mY);
          if (gLocalPlayer->Movement().mGroundContact)
          {
            EXPECT_GT(FeetAboveGround(), -kBodyAboveFeet) << name << " " << State();
            EXPECT_LT(FeetAboveGround(), 0.6f) << name << " " << State();
          }
        }
        return steadyWay > steady || NearTheEdgeAhead(speed);
      })) << name << ": " << State();
      hold(false);
      ASSERT_TRUE(mGame.RunUntil(TerrainGame::PlayerResting)) << name << " " << State();
      Fpt3 way = gLocalPlayer->mPosition - before;
      way.mZ = 0;
      way.Normalize();
      const Fpt3 view(std::sin(gLocalPlayer->mYaw), -std::cos(gLocalPlayer->mYaw), 0.0f);
      EXPECT_GT(way.Dot(view), along) << name << " leg " << leg << " " << State();
    }
    EXPECT_GT(steadyWay, steady) << name << ": no more at a steady speed in " << kMostLegs << " legs";
  }

  static constexpr float kSteadyWay = 20.0f;
  static constexpr int kMostLegs = 4;
  // The body's bottom above the feet, rounded down.
  static constexpr float kBodyAboveFeet = 0.9f;
  SinglePlayerHarness mGame;
};

TEST_F(PlayerMovementGameTest, RestsOnTheTerrainWithTheCameraAtTheEyeAndWalksAtTheRulesSpeeds)
{
  const LocalPlayer& player = *gLocalPlayer;
  EXPECT_GT(FeetAboveGround(), -0.05f);
  EXPECT_LT(FeetAboveGround(), 0.1f);
  // The camera stands at the eye: the feet and the eye height.
  ASSERT_TRUE(mGame.RunUntil([] { return true; }));
  EXPECT_LT((gGraphics->mCamera.mPos - (player.mPosition + Fpt3(0, 0, LocalPlayer::kEyeHeight))).Length(), 1e-3f);
  EXPECT_NEAR(gGraphics->mCamera.mForward.Dot(player.CameraMatrix().mForward), 1.0f, 1e-5f);

  // Forward goes along the view.
  Walk([](bool down) { Key(down ? SDL_KEYDOWN : SDL_KEYUP, kW.mKey, kW.mScancode); },
       GameRules::Instance().mPlayerRunningSpeed, kSteadyWay, 0.95f, "running");

  // The server keeps the player where the client reports it.
  TypeLine("!pos");
  ASSERT_TRUE(mGame.RunUntil([] {
    const auto& lines = gConsole->History();
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("X: ", 0) == 0; });
  }));
  const auto& lines = gConsole->History();
  const std::string reported =
    *std::find_if(lines.rbegin(), lines.rend(), [](const std::string& line) { return line.rfind("X: ", 0) == 0; });
  Fpt3 server;
  ASSERT_EQ(std::sscanf(reported.c_str(), "X: %f Y: %f Z: %f", &server.mX, &server.mY, &server.mZ), 3) << reported;
  EXPECT_LT((server - player.mPosition).Length(), 0.5f) << reported;
}

// "Sprint Forward", the mouse's second thumb button, runs along the view at the sprinting speed.
TEST_F(PlayerMovementGameTest, TheSprintForwardButtonRunsAlongTheViewAtTheSprintingSpeed)
{
  Walk([](bool down) { PushMouseButton(SDL_BUTTON_X2, down); }, GameRules::Instance().mPlayerSprintingSpeed, 0.0f,
       0.9f, "sprinting");
}

TEST_F(PlayerMovementGameTest, AJumpPeaksNearJumpSquaredOverTwiceGravity)
{
  const float rest = gLocalPlayer->mPosition.mZ;
  float apex = rest;
  Key(SDL_KEYDOWN, kSpace.mKey, kSpace.mScancode);
  bool left = false;
  ASSERT_TRUE(mGame.RunUntil([&] {
    apex = std::max(apex, gLocalPlayer->mPosition.mZ);
    left = left || gLocalPlayer->mPosition.mZ > rest + 1.0f;
    return left && gLocalPlayer->Movement().mGroundContact;
  }));
  Key(SDL_KEYUP, kSpace.mKey, kSpace.mScancode);
  const auto& sent = mGame.Sent();
  EXPECT_NE(std::find(sent.begin(), sent.end(), std::pair<int, int>{eJump, eJumpAction}), sent.end());
  const GameRules& rules = GameRules::Instance();
  EXPECT_NEAR(apex - rest, rules.mPlayerJump * rules.mPlayerJump / (2 * rules.mPlayerGravity), 0.75f);
  // The debug overlay keeps the vertical speed the player came down with.
  EXPECT_NEAR(gDebugInfo->mLastLandingImpact, -rules.mPlayerJump, 0.3f * rules.mPlayerJump);
}

TEST_F(PlayerMovementGameTest, NoclipIsRefusedAndAFarCorrectionFreezesAndIsAcknowledged)
{
  Key(SDL_KEYDOWN, SDLK_LCTRL, SDL_SCANCODE_LCTRL);
  Key(SDL_KEYDOWN, SDLK_f, SDL_SCANCODE_F);
  Key(SDL_KEYUP, SDLK_f, SDL_SCANCODE_F);
  Key(SDL_KEYUP, SDLK_LCTRL, SDL_SCANCODE_LCTRL);
  ASSERT_TRUE(mGame.RunUntil([] { return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0; }));
  ASSERT_TRUE(mGame.RunUntil([] { return true; }));
  EXPECT_FALSE(gLocalPlayer->mControls.mFlying);
  EXPECT_EQ(gLocalPlayer->mControls.mInputBlock, 0);
  const auto& sent = mGame.Sent();
  EXPECT_EQ(std::find(sent.begin(), sent.end(), std::pair<int, int>{ePlayerInfo, eNoclip}), sent.end());

  const Fpt3 server = gLocalPlayer->mPosition;
  const std::vector<uint8_t> ack{0x0B, 0x00};
  auto acks = [&] { return std::count(mGame.SentMessages().begin(), mGame.SentMessages().end(), ack); };
  const auto before = acks();
  gLocalPlayer->SetPosition(server + Fpt3(250.0f, 0, 0));
  ASSERT_TRUE(mGame.RunUntil([&] { return acks() > before; })) << mGame.Home().Read("Vostrel.log");
  EXPECT_LT((gLocalPlayer->mPosition - server).Length(), 0.5f);
  EXPECT_GT(gLocalPlayer->Movement().mHoldTime, 1.0f);
  EXPECT_LE(gLocalPlayer->Movement().mHoldTime, LocalPlayer::kCorrectionHold);
  // Held: the player does not move while the hold lasts.
  const Fpt3 held = gLocalPlayer->mPosition;
  ASSERT_TRUE(mGame.RunUntil([] { return gLocalPlayer->Movement().mHoldTime < 0.5f; }));
  EXPECT_LT((gLocalPlayer->mPosition - held).Length(), 0.01f);
}

TEST_F(PlayerMovementGameTest, TheAdministratorsSlayKillsAndTheRespawnBringsThePlayerBack)
{
  gConnection->SendToServer(Encode(SlayPacket{"Player", "by test"}));
  ASSERT_TRUE(mGame.RunUntil([] { return !gLocalPlayer->mAlive; })) << History();
  EXPECT_EQ(gLocalPlayer->mControls.mInputBlock, 1);
  // The death window holds the glass open on its panel.
  RespawnMenu& respawn = *gLocalPlayer->mRespawnMenu;
  EXPECT_TRUE(respawn.IsShown());
  EXPECT_TRUE(gGlass->IsOpen());
  EXPECT_EQ(gGlass->mLockCount, 1);
  EXPECT_EQ(respawn.Parent(), gGlass);
  gGlass->Close();
  EXPECT_TRUE(gGlass->IsOpen()) << "the locked glass stays open";
  // Walking keys do nothing while dead.
  Key(SDL_KEYDOWN, kW.mKey, kW.mScancode);
  int frames = 0;
  ASSERT_TRUE(mGame.RunUntil([&] { return ++frames > 30; }));
  EXPECT_LT(HorizontalSpeed(), 0.5f);
  Key(SDL_KEYUP, kW.mKey, kW.mScancode);
  // Without a delay the window offers "Respawn" at once; pressing it brings the player back.
  ASSERT_TRUE(mGame.RunUntil([&] { return respawn.IsRespawnOffered(); }));
  respawn.mRespawn.mCallback(respawn.mRespawn);
  ASSERT_TRUE(mGame.RunUntil([] { return gLocalPlayer->mAlive; })) << mGame.Home().Read("Vostrel.log");
  EXPECT_EQ(gLocalPlayer->mControls.mInputBlock, 0);
  EXPECT_FALSE(gGlass->IsOpen());
  EXPECT_EQ(gGlass->mLockCount, 0);
  EXPECT_FALSE(respawn.IsShown());
  EXPECT_EQ(gGlass->FindPanel(RespawnMenu::kPanelId), nullptr) << "the glass closing took the panel";
}

// Players may fly, so the test can hang the player over the pond and let it drop in.
class SwimmingGameTest : public PlayerMovementGameTest
{
protected:
  SwimmingGameTest()
      : PlayerMovementGameTest({{"Users Noclip", "1"}, {"Users Noclip Restricted", "0"}})
  {
  }

  // The top of the deepest water the client holds (x, y, the surface), with its depth in units.
  static Fpt3 DeepestWater(float& depth)
  {
    Fpt3 best;
    depth = 0.0f;
    const Fpt3 low = gWorldMap->mBoundsMin, high = gWorldMap->mBoundsMax;
    for (int32_t x = int32_t(low.mX) + 8; x < int32_t(high.mX) - 8; x += 2)
      for (int32_t y = int32_t(low.mY) + 8; y < int32_t(high.mY) - 8; y += 2)
      {
        int32_t run = 0;
        for (int32_t z = int32_t(low.mZ); z < int32_t(high.mZ); z += 2)
        {
          const uint32_t material = gVoxelOctree->GetMaterialAtPosition(Ipt3(x, y, z));
          run = material >= 1 && material <= 4 ? run + 2 : 0;
          if (float(run) > depth)
          {
            depth = float(run);
            best = Fpt3(float(x), float(y), float(z + 2));
          }
        }
      }
    return best;
  }
  static bool Swimming() { return gLocalPlayer->mControls.mWaterFraction > kSwimming; }
  static bool InWater()
  {
    const int32_t heard = gLocalPlayer->mSounds.mMovement;
    return heard == PlayerSounds::eWading || heard == PlayerSounds::eUnderWater;
  }
};

TEST_F(SwimmingGameTest, ThePlayerSinksInThePondSwimsUpWithJumpAndAlongTheView)
{
  ASSERT_TRUE(TerrainGame::Fly(mGame));
  float depth = 0.0f;
  const Fpt3 pond = DeepestWater(depth);
  ASSERT_GE(depth, 8.0f) << "the map's pond is deep enough to swim in";
  TerrainGame::PlaceCamera(pond + Fpt3(0.0f, 0.0f, 12.0f + LocalPlayer::kEyeHeight), Fpt3(1.0f, 0.0f, 0.0f));
  // The server hears of the new place while the player still flies, so it lets the jump there.
  const size_t sent = mGame.SentMessages().size();
  ASSERT_TRUE(mGame.RunUntil([&] {
    const auto& messages = mGame.SentMessages();
    return std::any_of(messages.begin() + std::ptrdiff_t(sent), messages.end(),
                       [](const std::vector<uint8_t>& message) { return message.at(0) == ePosition; });
  }));
  ASSERT_TRUE(TerrainGame::SwitchFlight(mGame, false)) << History();

  // In the water and no longer rising or falling fast, for a while; the lowest height on the way.
  const auto settleInWater = [&](float& deepest) {
    if (!mGame.RunUntil(Swimming))
      return false;
    deepest = gLocalPlayer->mPosition.mZ;
    int settled = 0;
    return mGame.RunUntil([&] {
      deepest = std::min(deepest, gLocalPlayer->mPosition.mZ);
      settled = Swimming() && std::fabs(gLocalPlayer->mVelocity.mZ) < 5.0f ? settled + 1 : 0;
      return settled > 30;
    });
  };

  // It drops in and sinks slowly: the water carries most of its weight.
  float deepest = 0.0f;
  ASSERT_TRUE(settleInWater(deepest)) << State();
  EXPECT_TRUE(InWater()) << "the movement sound is the water's";
  // Without the ground spring under water the body itself (0.91 above the feet) rests on the bed.
  EXPECT_GT(FeetAboveGround(), -1.0f) << "not through the pond's bed " << State();

  // Jump held swims up until the player breaks the surface.
  Key(SDL_KEYDOWN, kSpace.mKey, kSpace.mScancode);
  float rising = 0.0f;
  ASSERT_TRUE(mGame.RunUntil([&] {
    rising = std::max(rising, gLocalPlayer->mVelocity.mZ);
    return !Swimming();
  })) << State();
  Key(SDL_KEYUP, kSpace.mKey, kSpace.mScancode);
  EXPECT_GT(rising, 5.0f);
  EXPECT_GT(gLocalPlayer->mPosition.mZ, deepest + 1.0f);

  // Forward swims along the view (+x) while in the water: from below the surface, where it has
  // settled again (bobbing at the surface, it would leave the water at once).
  float unused = 0.0f;
  ASSERT_TRUE(settleInWater(unused)) << State();
  const Fpt3 start = gLocalPlayer->mPosition;
  Key(SDL_KEYDOWN, kW.mKey, kW.mScancode);
  float fastest = 0.0f;
  ASSERT_TRUE(mGame.RunUntil([&] {
    if (Swimming())
      fastest = std::max(fastest, HorizontalSpeed());
    return !Swimming() || gLocalPlayer->mPosition.mX > start.mX + 8.0f;
  })) << State();
  Key(SDL_KEYUP, kW.mKey, kW.mScancode);
  EXPECT_GT(fastest, 10.0f) << State();
  EXPECT_LT(fastest, GameRules::Instance().mPlayerRunningSpeed) << "water holds a swimmer back";
  const Fpt3 way = gLocalPlayer->mPosition - start;
  EXPECT_GT(way.mX, 2.0f * std::fabs(way.mY)) << State();
}
} // namespace
