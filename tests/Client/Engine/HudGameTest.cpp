// The HUD's radar in games of the real Server. In a multiplayer game, logged in through the real
// announce service, another player's rifle shot, sent by a raw test client, reaches the game
// client as the server's weapon-fire message and leaves a pulse of strength 3, weakened by its
// distance, where it went off. In a single-player game the HUD is drawn with its bars and the
// radar showing pulses, a party member, a beacon and the spawn point, against the empty sky, once
// the closed glass has come to rest; and a
// scoped rifle aimed with the right mouse button draws the scope over the world in place of the
// crosshair and the GUI.
#include "TerrainGame.h"

#include "Support/AnnouncedServer.h"
#include "Support/DDSFixture.h"
#include "Support/ClientActions.h"
#include "Support/FixtureScripts.h"
#include "Support/HeadlessClient.h"
#include "Support/SinglePlayerHarness.h"

#include "Client/Connection/Connection.h"
#include "Client/Console/Console.h"
#include "Client/Gui/GUIGlass.h"
#include "Client/Input/InputManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Players/EntityManager.h"
#include "Client/Windows/Radar.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/PlayerMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace HudGameTests
{

namespace
{
// The test world's content with a rifle, and new players armed with it and ten rounds.
const std::string kArsenal = FixtureScripts::kRifle + R"(
#if SERVER
int Arm(User@ user)
{
  user.AddWeapon("rifle", 1.0f, 1);
  user.AddAmmo("rounds", "ball", 10);
  return 0;
}
#endif

int InstallScript()
{
  AddRifle();
  AddBallRounds();
#if SERVER
  gUsers.AddFirstSpawnScript(Arm);
#endif
  return 0;
}
)";

// A rifle whose shot is aimed through a scope of 20 degrees, which every new player carries.
const std::string kScopedRifle = R"(
#if SERVER
int Arm(User@ user)
{
  user.AddWeapon("scoped", 1.0f, 1);
  return 0;
}
#endif

int InstallScript()
{
  WeaponData rifle;
  rifle.mName = "Scoped";
  rifle.mEditorName = "scoped";
  ProjectileAttack shot;
  shot.mHasScope = true;
  shot.mScopeZoom = 20.0f;
  rifle.AddAttack(shot);
  gWeapons.AddWeapon(rifle);
#if SERVER
  gUsers.AddFirstSpawnScript(Arm);
#endif
  return 0;
}
)";
constexpr float kScopeZoom = 20.0f;

// A scope picture of 128 x 128: opaque black around a clear disc, and black cross hairs that
// leave its middle clear, where the crosshair would show.
std::vector<uint8_t> ScopeTexture()
{
  constexpr int kSize = 128;
  DDSFixture::DDSFile file =
    DDSFixture::RgbFile(DDSFixture::kRgb | DDSFixture::kAlpha, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
  file.mWidth = kSize;
  file.mHeight = kSize;
  file.mPitch = kSize * 4;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
    {
      const int dx = 2 * x + 1 - kSize, dy = 2 * y + 1 - kSize;
      const int distance = dx * dx + dy * dy;
      const bool hair = distance > 40 * 40 && (std::abs(dx) <= 1 || std::abs(dy) <= 1);
      const bool clear = distance < 100 * 100 && !hair;
      file.mPayload.insert(file.mPayload.end(), {0, 0, 0, uint8_t(clear ? 0 : 255)});
    }
  return file.Bytes();
}

// The closed glass at rest: no console line holds it up, no panel shows, and its height and tint
// have reached their closed values.
bool GlassAtRest()
{
  return gConsole->DisplayList().empty() && !gGlass->IsOpen() && gGlass->mHeight == gGlass->ClosedHeight() &&
         gGlass->mColour == gGlass->mClosedColour;
}

class HudGameTest : public testing::Test
{
protected:
  void SetUp() override
  {
    ServerTestWorld::WriteMod(mGame.ServerHome(), "arsenal", kArsenal);
    // A map the client meshes around the spawn, so the watcher stands on collision terrain.
    ASSERT_TRUE(mGame.Start({}, ServerTestWorld::kContent, 8, 128));
    ASSERT_EQ(mHarness.Initialize(), 0);
  }

  // Runs frames of the game client, and the shooter's network, until done.
  bool RunUntil(const std::function<bool()>& done)
  {
    return mHarness.RunUntil([&] {
      if (mShooter)
        mShooter->Calc();
      return done();
    });
  }

  // The four bytes at the offset of the shooter's first inventory message of that sub-type.
  std::optional<uint32_t> ShooterItemField(uint8_t sub, uint32_t offset) const
  {
    for (const std::vector<uint8_t>& bytes : mShooter->Messages())
      if (bytes.size() >= offset + 4 && bytes[0] == PlayerMessages::eInventory && bytes[1] == sub)
      {
        PacketData message(bytes.data(), uint32_t(bytes.size()));
        message.mPosition = offset;
        return message.GetUInt();
      }
    return std::nullopt;
  }
  // The inventory id of its rifle and the packed reference of its rounds.
  std::optional<uint32_t> ShooterWeapon() const { return ShooterItemField(PlayerMessages::eWeaponItem, 6); }
  std::optional<uint32_t> ShooterRounds() const { return ShooterItemField(PlayerMessages::eAmmoItem, 6); }

  AnnouncedServer mGame;
  SinglePlayerHarness mHarness;
  std::unique_ptr<HeadlessClient> mShooter;
};
} // namespace

TEST_F(HudGameTest, AnotherPlayersShotLeavesARadarPulseWeakenedByItsDistance)
{
  mHarness.UseAnnounceService(mGame.Service().Port(), mGame.Service().KeyText());
  ASSERT_TRUE(mHarness.LogInToService("Watcher", "secret", true) && mHarness.JoinListedServer(0))
    << mHarness.Home().Read("Vostrel.log");
  ASSERT_TRUE(RunUntil([] { return gLocalPlayer->mPosition != LocalPlayer::kStartPosition; })) << mGame.Server().Log();
  ASSERT_NE(gRadar, nullptr);

  mShooter = std::make_unique<HeadlessClient>(HeadlessClient::LoopbackAddress(1));
  auto frame = [this] { mHarness.RunUntil([] { return true; }); };
  ASSERT_TRUE(mShooter->LogInToService("127.0.0.1", mGame.Service().Port(), mGame.Service().Key(), "Shooter",
                                       "secret", true, 20000, frame));
  ASSERT_TRUE(mShooter->JoinListed(uint16_t(mShooter->Service().GetServers().front().mPort)));
  ASSERT_TRUE(mShooter->EnterGame(0, 20000, frame)) << mGame.Server().Log();
  ASSERT_TRUE(RunUntil([&] {
    return mShooter->LastCorrection().has_value() && ShooterWeapon().has_value() && ShooterRounds().has_value();
  }))
    << mGame.Server().Log();
  const int32_t account = mShooter->Service().GetAccount().mAccountId;
  ASSERT_TRUE(RunUntil([&] { return gEntities->FindEntity(account) != nullptr; }));
  mShooter->AcknowledgeCorrections();

  // The rifle loaded, then a shot straight up from above the shooter's head, so the round strikes
  // nothing near the watcher.
  mShooter->Send(ClientActions::Load(*ShooterWeapon(), *ShooterRounds()));
  const Fpt3 muzzle = *mShooter->LastCorrection() + Fpt3(0, 0, 2);
  mShooter->Send(Encode(ClientActions::Shot(*ShooterWeapon(), muzzle, Fpt3(0, 0, 1), 0)));
  std::optional<RadarMark> pulse;
  ASSERT_TRUE(RunUntil([&] {
    for (const RadarMark& mark : gRadar->mMarks)
      if (mark.mPosition == muzzle)
        pulse = mark;
    return pulse.has_value();
  })) << mGame.Server().Log();
  const float distance = (gLocalPlayer->mPosition - muzzle).Length();
  const float felt = 3.0f / std::max(distance * Radar::kFalloff, 1.0f);
  EXPECT_NEAR(pulse->mStrength, felt, 0.05f) << "at " << distance << " units";
  EXPECT_NEAR(pulse->mLifetime, std::min(felt, 2.0f), 0.05f);
  ASSERT_TRUE(RunUntil([] { return gRadar->PulseCount() > 0; })) << "the next frame draws it";
}

// The closed glass with the local player's bars and the radar at 1280 x 720, the camera looking
// up into the empty sky: pulses of three strengths at known ages, a party member and a beacon
// turned by their headings (one beyond the rim), and the spawn point.
TEST(HudPictureGameTest, TheRadarShowsPulsesMarksAndTheSpawnPointOnTheBottomBar)
{
  SinglePlayerHarness game;
  TerrainGame::WriteMap(game);
  TerrainGame::WriteScreenSettings(game, 1280, 720, 1);
  // Console lines go after a second, so the closed glass comes to rest below them.
  TerrainGame::WriteSettings(game, {{"Default Console Display Time", "1"}});
  // The radar's pictures among the server's shared textures, where a game finds its content.
  const std::filesystem::path built = std::filesystem::path(VOSTREL_BINARY_DIR) / "content/Textures";
  for (const char* name : {"CompassCenter.dds", "CompassRing.dds", "pulse.dds", "RadarMark.dds"})
    std::filesystem::create_symlink(built / name, game.Home().Path() / "data/shared/Textures" / name);
  TerrainGame::AllowFlying(game);
  ASSERT_EQ(game.Initialize(), 0);
  game.StartNewGame();
  ASSERT_TRUE(game.RunUntilInGame()) << game.Home().Read("Vostrel.log");
  ASSERT_TRUE(TerrainGame::Fly(game));
  TerrainGame::PlainWhiteLight();
  const Fpt3 eye = TerrainGame::WestGround() + Fpt3(0.0f, 0.0f, 200.0f);
  TerrainGame::PlaceCamera(eye, Fpt3(0.0f, -0.2f, 1.0f));
  const Fpt3 feet = gLocalPlayer->mPosition;
  Entity& friendly = gEntities->AddEntity(900001, "Friend", 0);
  friendly.mTransform.mPos = feet + Fpt3(-120.0f, 60.0f, 0.0f);
  friendly.mYaw = 0.7f;
  friendly.mPartyId = 5;
  gLocalPlayer->mPartyId = 5;
  Entity& beacon = gEntities->AddEntity(900002, "Beacon", 0);
  beacon.mTransform.mPos = feet + Fpt3(600.0f, -300.0f, 0.0f);
  beacon.mYaw = -1.2f;
  beacon.mBeacon = true;
  gConnection->mWindows.mSpawnPoint = feet + Fpt3(80.0f, 160.0f, 0.0f);
  // Each frame draws the pulses at these ages, then ages them: they are set again before the next.
  const auto hold = [&] {
    TerrainGame::PlaceCamera(eye, Fpt3(0.0f, -0.2f, 1.0f));
    gRadar->mMarks = {RadarMark{3.0f, 1.0f, 2.0f, 0.5f, feet + Fpt3(150.0f, 0.0f, 0.0f)},
                      RadarMark{1.5f, 0.5f, 1.5f, 1.0f / 1.5f, feet + Fpt3(-40.0f, -200.0f, 0.0f)},
                      RadarMark{5.0f, 1.6f, 2.0f, 0.5f, feet + Fpt3(30.0f, 90.0f, 0.0f)}};
  };
  ASSERT_TRUE(TerrainGame::RunUntilDrawnWhole(game, hold));
  ASSERT_TRUE(game.RunUntil([&] {
    hold();
    return GlassAtRest();
  })) << "the glass never came to rest closed";
  ASSERT_EQ(gRadar->PulseCount(), 3u);
  ASSERT_EQ(gRadar->PlayerMarkCount(), 3u) << "the party member, the beacon and the spawn point";
  const Picture picture = TerrainGame::DrawAndRead(game, hold);
  const std::string log = game.Home().Read("Vostrel.log");
  for (const char* name : {"CompassCenter.dds", "CompassRing.dds", "pulse.dds", "RadarMark.dds"})
  {
    EXPECT_EQ(log.find(std::string("Could not load texture: Textures\\") + name), std::string::npos) << log;
  }
  ExpectPictureMatches(picture, "HudRadar.png", 24, 0.01);
}

// Aiming the scoped rifle with the right mouse button, flying high and looking up into the empty
// sky under plain light: the view narrows to the scope's 20 degrees at once, and the frame shows
// the scope over the sky with neither the crosshair nor the glass and its bars; letting go
// restores the view.
TEST(HudPictureGameTest, AimingAScopedRifleDrawsTheScopeInPlaceOfTheCrosshairAndTheGui)
{
  SinglePlayerHarness game;
  TerrainGame::WriteMap(game);
  TerrainGame::WriteScreenSettings(game, 1280, 720, 1);
  ServerTestWorld::WriteMod(game.Home().Path(), "scope", kScopedRifle);
  const std::vector<uint8_t> scope = ScopeTexture();
  std::ofstream(game.Home().Path() / "data/shared/Textures/Scope.dds", std::ios::binary)
    .write(reinterpret_cast<const char*>(scope.data()), std::streamsize(scope.size()));
  ASSERT_TRUE(TerrainGame::StartFlying(game));
  ASSERT_TRUE(game.RunUntil([] { return gLocalPlayer->mInventory.mWeapons.size() == 1; }))
    << game.Home().Read("Server.log");
  gInput->mGuiModeOpen = false;
  gInput->GetAction("Next Weapon").Trigger(eInputPress);
  ASSERT_TRUE(game.RunUntil([] { return gLocalPlayer->ScopedAttack() != nullptr; }));
  const float openView = gGraphics->mFovSetting;

  TerrainGame::PlainWhiteLight();
  const Fpt3 eye = TerrainGame::WestGround() + Fpt3(0.0f, 0.0f, 200.0f);
  const auto look = [&] { TerrainGame::PlaceCamera(eye, Fpt3(0.0f, -0.2f, 1.0f)); };
  PushMouseButton(SDL_BUTTON_RIGHT, true);
  ASSERT_TRUE(game.RunUntil([] { return gLocalPlayer->mControls.mAim; }));
  ASSERT_TRUE(TerrainGame::RunUntilDrawnWhole(game, look));
  EXPECT_EQ(gGraphics->mFov, kScopeZoom);
  const Picture picture = TerrainGame::DrawAndRead(game, look);
  EXPECT_EQ(game.Home().Read("Vostrel.log").find("Could not load texture: Textures\\Scope.dds"), std::string::npos);
  ExpectPictureMatches(picture, "HudScope.png", 24, 0.01);
  // The middle of the clear disc shows the sky as its edge does: no crosshair over it.
  for (uint32_t offset : {0u, 4u, 8u, 12u})
  {
    EXPECT_EQ(Pixel(picture, 640 + offset, 360), Pixel(picture, 640 + 200, 360 + 100)) << offset;
    EXPECT_EQ(Pixel(picture, 640, 360 + offset), Pixel(picture, 640 + 200, 360 + 100)) << offset;
  }

  PushMouseButton(SDL_BUTTON_RIGHT, false);
  ASSERT_TRUE(game.RunUntil([] { return !gLocalPlayer->mControls.mAim; }));
  TerrainGame::OneFrame(game);
  EXPECT_EQ(gGraphics->mFov, openView);
}

} // namespace HudGameTests
