// One player's body as another game client sees it, in a multiplayer game of the real Server: the
// test's own game client (Ann, on dry ground by the world's middle) stands, runs, jumps and fires a handgun through its
// input actions, and the partner's game client (Bea, the program PartnerClient, hovering high above
// the world's middle) sees Ann's body show the idle, run and jump clips, hold the handgun in the
// pistol pose and fire it (its fire effect runs at the muzzle of Ann's hand), and its radar shows
// the shot as a pulse of strength 3 weakened by the distance.
#include "PartnerProcess.h"
#include "TwoPlayers.h"

#include "Support/FixtureScripts.h"
#include "Support/WindowGame.h"

#include "Client/Input/InputManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Windows/Radar.h"
#include "Client/World/VoxelOctree.h"
#include "Client/World/WorldMap.h"
#include "Shared/Foundation/Ipt3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A handgun held as a pistol, whose fire effect is a puff of smoke at the muzzle, and six rounds
// for it that every new player carries.
const std::string kHandgun = FixtureScripts::kRifle + R"(
void MuzzleSmoke(Fpt3 muzzle, Fpt3 direction, Fpt3 velocity)
{
#if CLIENT
  ParticleSystem@ smoke = ParticleSystem();
  smoke.mPosition = muzzle;
  smoke.mInitialSpeed = velocity + direction * 2.0f;
  smoke.mTexture = "Textures\\MuzzleFlash1.dds";
  smoke.mParticleCount = 6;
  smoke.mLifeTime = 1.0f;
  smoke.mSizeMin = 0.2f;
  smoke.mSizeMax = 0.5f;
  smoke.mOneShot = true;
  smoke.AddAlphaMultipliedKey(200, 200, 200, 255, 1, 0);
  smoke.AddAlphaMultipliedKey(200, 200, 200, 0, 1, 1);
  smoke.Initialize();
#endif
}

#if SERVER
int Arm(User@ user)
{
  user.AddWeapon("handgun", 1.0f, 1);
  user.AddAmmo("rounds", "ball", 6);
  return 0;
}
#endif

int InstallScript()
{
  ProjectileAttack shot;
  shot.mProjectileSpeed = 1000.0f;
  shot.mEnduranceFired = 0.0f;
  shot.mAttackTime = 0.05f;
  Magazine magazine;
  magazine.mAmmoEditorName = "rounds";
  magazine.mClipSize = 6;
  magazine.mReloadTime = 0.2f;
  magazine.mEnduranceReload = 0.0f;
  WeaponData handgun;
  handgun.mName = "Handgun";
  handgun.mEditorName = "handgun";
  handgun.mDurability = 0.0f;
  handgun.mWeaponAnimation = "Pistol";
  handgun.AddAttack(shot);
  handgun.AddMagazine(magazine);
  handgun.SetFireEffect(@MuzzleSmoke);
  gWeapons.AddWeapon(handgun);
  AmmoData@ rounds = Rounds();
  rounds.AddSubType("ball");
  gWeapons.AddAmmo(rounds);
  AmmoSubType ball;
  ball.mName = "Ball";
  ball.mEditorName = "ball";
  gWeapons.AddAmmoSubType(ball);
#if SERVER
  gUsers.AddFirstSpawnScript(Arm);
#endif
  return 0;
}
)";

// A map whose middle the client meshes, so that Ann stands on collision terrain.
constexpr uint32_t kMapSize = 128;
// Bea hovers this high above the middle: a shot down there reaches her radar weakened.
constexpr float kHoverHeight = 300.0f;
// Ann runs this far along a lane of dry ground by the world's middle, well inside the map.
constexpr float kRunLength = 12.0f;
// Letting go, Ann may slide on this far; the lane is dry that far beyond its end too.
constexpr float kSlide = 3.0f;
// The lane's ground rises or falls no more than this.
constexpr float kLaneRise = 3.0f;
constexpr float kShotPulse = 3.0f;

std::vector<float> Numbers(const std::string& text)
{
  std::istringstream words(text);
  std::vector<float> numbers;
  for (float number; words >> number;)
    numbers.push_back(number);
  return numbers;
}

Fpt3 PointOf(const std::vector<float>& numbers, size_t first)
{
  return numbers.size() >= first + 3 ? Fpt3(numbers[first], numbers[first + 1], numbers[first + 2]) : Fpt3();
}

// The first of the partner's places ("x y z", after as many numbers as the place has before it,
// joined by '|') that lies within 5 units of the point, with its numbers; none when none does.
std::vector<float> Near(const std::string& places, Fpt3 point, size_t count)
{
  std::istringstream each(places);
  for (std::string one; std::getline(each, one, '|');)
  {
    const std::vector<float> numbers = Numbers(one);
    if (numbers.size() == count && (PointOf(numbers, count - 3) - point).Length() < 5.0f)
      return numbers;
  }
  return {};
}

Fpt3 WorldMiddle()
{
  return (gWorldMap->mBoundsMin + gWorldMap->mBoundsMax) * 0.5f;
}

// The first voxel that is not air in the column, from well above the ground down, with its height.
std::optional<std::pair<uint32_t, int32_t>> TopVoxel(int32_t x, int32_t y)
{
  const int32_t top = gWorldMap->GetColumnHeight(x, y) + 20;
  for (int32_t z = top; z > top - 100; --z)
  {
    Ipt3 cell(x, y, z);
    if (const uint32_t voxel = gVoxelOctree->GetVoxel(cell); voxel != 0)
      return std::make_pair(voxel, z);
  }
  return std::nullopt;
}

// The height of dry ground at the point, in its cell's column and in that of its truncated
// position (where a body's medium is looked up); none where either lies under water (voxels 1 to
// 4) or is not there yet.
std::optional<int32_t> DryGround(Fpt3 p)
{
  const auto floored = TopVoxel(int32_t(std::floor(p.mX)), int32_t(std::floor(p.mY)));
  const auto truncated = TopVoxel(int32_t(p.mX), int32_t(p.mY));
  if (!floored || !truncated || floored->first <= 4 || truncated->first <= 4)
    return std::nullopt;
  return floored->second;
}

// A lane of kRunLength (and kSlide beyond) by the world's middle over dry, nearly level ground:
// its start and its direction across the ground.
std::optional<std::pair<Fpt3, Fpt3>> DryLane()
{
  const Fpt3 middle = WorldMiddle();
  for (float dx : {0.5f, 4.5f, -3.5f, 8.5f, -7.5f})
    for (float dy : {0.5f, 4.5f, -3.5f, 8.5f, -7.5f})
      for (const Fpt3 way : {Fpt3(1, 0, 0), Fpt3(-1, 0, 0), Fpt3(0, 1, 0), Fpt3(0, -1, 0)})
      {
        const Fpt3 start = middle + Fpt3(dx, dy, 0.0f);
        const std::optional<int32_t> ground = DryGround(start);
        bool dry = ground.has_value();
        for (float along = 1.0f; dry && along <= kRunLength + kSlide; along += 1.0f)
        {
          const std::optional<int32_t> there = DryGround(start + way * along);
          dry = there && std::abs(*there - *ground) <= kLaneRise;
        }
        if (dry)
          return std::make_pair(Fpt3(start.mX, start.mY, float(*ground + 1)), way);
      }
  return std::nullopt;
}

bool Lists(const std::string& clips, const std::string& clip)
{
  return ("," + clips + ",").find("," + clip + ",") != std::string::npos;
}

bool EndsWith(const std::string& clips, const std::string& clip)
{
  return clips.size() >= clip.size() && clips.compare(clips.size() - clip.size(), clip.size(), clip) == 0 &&
         (clips.size() == clip.size() || clips[clips.size() - clip.size() - 1] == ',');
}

class AvatarWatchGameTest : public WindowGameTest
{
protected:
  void SetUp() override
  {
    mGame.mServerSettings = TwoPlayers::kFlightSettings;
    ServerTestWorld::WriteMod(mGame.ServerHome(), "handgun", kHandgun);
    const std::filesystem::path textures = mGame.ServerHome() / "data/shared/Textures";
    std::filesystem::create_directories(textures);
    std::filesystem::create_symlink(std::filesystem::path(VOSTREL_BINARY_DIR) / "content/Textures/MuzzleFlash1.dds",
                                    textures / "MuzzleFlash1.dds");
    ASSERT_TRUE(mGame.Start({}, TwoPlayers::ModelledContent(mGame.ServerHome()), 8, kMapSize));
    ASSERT_EQ(mHarness.Initialize(), 0);
    mHarness.UseAnnounceService(mGame.Service().Port(), mGame.Service().KeyText());
    ASSERT_TRUE(mHarness.LogInToService("Ann", "secret", true) && mHarness.JoinListedServer(0)) << ClientLog();
    ASSERT_TRUE(RunUntil([] {
      const Inventory& inventory = gLocalPlayer->mInventory;
      return inventory.mWeapons.size() == 1 && inventory.mAmmoStacks.size() == 1;
    })) << ClientLog();
    // Ann flies to the start of a dry lane by the middle and lands there.
    std::optional<std::pair<Fpt3, Fpt3>> lane;
    ASSERT_TRUE(RunUntil([&] { return (lane = DryLane()).has_value(); })) << "no dry lane by the middle";
    mLaneWay = lane->second;
    ASSERT_TRUE(TwoPlayers::HoverAt(mHarness, lane->first + Fpt3(0.0f, 0.0f, LocalPlayer::kEyeHeight + 1.0f)))
      << ClientLog();
    ASSERT_TRUE(TerrainGame::SwitchFlight(mHarness, false));
    ASSERT_TRUE(RunUntil(TerrainGame::PlayerResting)) << ClientLog();
    gInput->mGuiModeOpen = false;
    mPartner = std::make_unique<PartnerProcess>(mGame, "Bea", mHarness);
    ASSERT_TRUE(mPartner->Ready()) << mPartner->Log();
    ASSERT_EQ(mPartner->Ask("hover " + std::to_string(kHoverHeight)), "ok") << mPartner->Log();
  }

  // Asks Bea for the clips of Ann's body until they list the clip (and, when asked, end with it);
  // every answer is kept for the failure message.
  bool BeaSees(const std::string& clip, bool last)
  {
    return mPartner->Answers("clips Ann", [&](const std::string& clips) {
      mSeen += clips + " ";
      return last ? EndsWith(clips, clip) : Lists(clips, clip);
    });
  }

  // Ann's view turned along the direction across the ground and raised by the pitch (negative is
  // up); the direction (1, 0) where it has no length.
  static void Face(Fpt3 direction, float pitch)
  {
    if (std::hypot(direction.mX, direction.mY) < 1.0f)
      direction = Fpt3(1.0f, 0.0f, 0.0f);
    gLocalPlayer->mYaw = std::atan2(direction.mX, -direction.mY);
    gLocalPlayer->mPitch = pitch;
  }

  std::unique_ptr<PartnerProcess> mPartner;
  Fpt3 mLaneWay; // across the ground
  std::string mSeen;
};
} // namespace

TEST_F(AvatarWatchGameTest, ThePartnerSeesThePlayerStandRunJumpAndFireAHandgun)
{
  LocalPlayer& ann = *gLocalPlayer;
  ASSERT_TRUE(BeaSees("Idle", true)) << mSeen << mPartner->Log();

  // Ann runs along the lane with "Move Forward" held, then lets go and rests.
  const Fpt3 start = ann.mPosition;
  Face(mLaneWay, 0.0f);
  ASSERT_TRUE(RunUntil([&] {
    gInput->GetAction("Move Forward").Trigger(eInputHeld);
    return std::hypot(ann.mPosition.mX - start.mX, ann.mPosition.mY - start.mY) > kRunLength;
  })) << ClientLog();
  ASSERT_TRUE(RunUntil(TerrainGame::PlayerResting)) << ClientLog();
  mSeen = "running: ";
  EXPECT_TRUE(BeaSees("Run_First_Person", false)) << mSeen;
  EXPECT_TRUE(BeaSees("Idle", true)) << mSeen;

  // A "Jump" press: Ann leaves the ground and lands.
  gInput->GetAction("Jump").Trigger(eInputPress);
  ASSERT_TRUE(RunUntil([&] { return ann.Movement().mAirTime > 0.3f; })) << "Ann never left the ground";
  gInput->GetAction("Jump").Trigger(eInputRelease);
  ASSERT_TRUE(RunUntil(TerrainGame::PlayerResting)) << ClientLog();
  mSeen = "jumping: ";
  EXPECT_TRUE(BeaSees("Jumping_Up", false)) << mSeen;
  EXPECT_TRUE(BeaSees("Idle", true)) << mSeen;

  // "Next Weapon" takes out the handgun, which loads itself; Bea sees it held as a pistol.
  const auto loaded = [&] { return ann.mInventory.mWeapons.front().mAmmoCount; };
  const uint32_t handgun = ann.mInventory.mWeapons.front().mInvID;
  gInput->GetAction("Next Weapon").Trigger(eInputPress);
  ASSERT_TRUE(RunUntil([&] { return ann.mInventory.mSelectedWeapon == handgun && loaded() == 6; }))
    << ClientLog();
  ASSERT_TRUE(mPartner->Shows("weapon Ann", "Handgun Pistol")) << mPartner->LastAnswer();

  // "Attack" held until one round has left, aimed steeply up and away from the middle, above which
  // Bea hovers.
  Face(ann.mPosition - WorldMiddle(), -1.0f);
  ASSERT_TRUE(RunUntil([&] {
    if (loaded() == 6)
      gInput->GetAction("Attack").Trigger(eInputHeld);
    return loaded() < 6;
  })) << ClientLog();
  const Fpt3 eye = ann.EyeMatrix().mPos;

  // Bea's copy of Ann fires: the handgun's fire effect puffs its smoke at the muzzle in Ann's hand.
  const auto smoke = [&](const std::string& effects) { return !Near(effects, eye, 3).empty(); };
  EXPECT_TRUE(mPartner->Answers("effects", smoke))
    << "Ann's eye at " << eye.mX << " " << eye.mY << " " << eye.mZ << "\n"
    << mPartner->Log();

  // Bea's radar shows a pulse where the shot went off, of strength 3 divided by its distance to
  // her feet x 0.005. Later impacts of the round far away may show pulses of their own.
  std::vector<float> pulse;
  const auto shotPulse = [&](const std::string& pulses) { return !(pulse = Near(pulses, eye, 4)).empty(); };
  ASSERT_TRUE(mPartner->Answers("pulses", shotPulse)) << mPartner->LastAnswer() << mPartner->Log();
  const Fpt3 bea = PointOf(Numbers(mPartner->Ask("position")), 0);
  const float distance = (bea - PointOf(pulse, 1)).Length();
  ASSERT_GT(distance * Radar::kFalloff, 1.2f) << "Bea at " << mPartner->LastAnswer() << " hovers far enough";
  EXPECT_NEAR(pulse[0], kShotPulse / (distance * Radar::kFalloff), 0.01f) << "at " << distance << " units";
}
