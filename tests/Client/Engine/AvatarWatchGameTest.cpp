// One player's body as the other player's game client shows it, both ways, in a multiplayer game
// of the real Server: the mover stands on a lane of dry ground by the world's middle, runs along it
// with "Move Forward" held, jumps with "Jump" and fires a handgun held as a pistol with "Attack",
// while the watcher hovers high above the middle. The watcher's copy of the mover's body shows the
// idle, forward run and jump clips, holds the handgun in the pistol pose and fires it (the
// handgun's fire effect runs at the muzzle in the body's hand), and the watcher's radar shows the
// shot as a pulse of strength 3 weakened by the distance. First the partner's client (Bea) watches
// the test's own (Ann), then Ann watches Bea; both obey the same commands (Partner/PlayerCommands.h).
#include "Partner/PlayerCommands.h"
#include "PartnerProcess.h"
#include "TwoPlayers.h"

#include "Support/FixtureScripts.h"
#include "Support/WindowGame.h"

#include "Client/Windows/Radar.h"
#include "Shared/Foundation/GameRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace AvatarWatchGameTests
{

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
  AddBallRounds();
#if SERVER
  gUsers.AddFirstSpawnScript(Arm);
#endif
  return 0;
}
)";

// A map whose middle the clients mesh, so that the mover stands on collision terrain.
constexpr uint32_t kMapSize = 128;
// The watcher hovers this high above the middle: a shot down there reaches its radar weakened.
constexpr const char* kHover = "hover 300";
constexpr float kShotPulse = 3.0f;
constexpr float kPi = 3.14159265f;
// The mover runs at this share of the rules' running speed once its speed is steady.
constexpr float kSteadyShare = 0.9f;
// The watcher shows the forward run at least this long (seconds of its frames) of the mover's
// steady run; the mover runs on that far at its steady speed.
constexpr float kForwardStretch = 0.2f;
constexpr float kSteadyRun = 8.0f;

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

// The first of the places ("x y z", after as many numbers as the place has before it, joined by
// '|') that lies within the reach of the point, with its numbers; none when none does.
std::vector<float> Near(const std::string& places, Fpt3 point, size_t count, float reach)
{
  std::istringstream each(places);
  for (std::string one; std::getline(each, one, '|');)
  {
    const std::vector<float> numbers = Numbers(one);
    if (numbers.size() == count && (PointOf(numbers, count - 3) - point).Length() < reach)
      return numbers;
  }
  return {};
}

// The clip runs of a watcher's answer ("clip seconds" joined by ',').
struct ClipRun
{
  std::string mClip;
  float mSeconds = 0.0f;
};

std::vector<ClipRun> Runs(const std::string& clips)
{
  std::vector<ClipRun> runs;
  std::istringstream each(clips);
  for (std::string one; std::getline(each, one, ',');)
  {
    std::istringstream words(one);
    ClipRun run;
    words >> run.mClip >> run.mSeconds;
    runs.push_back(run);
  }
  return runs;
}

bool EndsWith(const std::string& clips, const std::string& clip)
{
  const std::vector<ClipRun> runs = Runs(clips);
  return !runs.empty() && runs.back().mClip == clip;
}

class AvatarWatchGameTest : public WindowGameTest
{
protected:
  enum Side
  {
    eAnn, // the test's own game client
    eBea, // the partner's
  };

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
    mAnn = std::make_unique<PlayerCommands>(mHarness);
    mPartner = std::make_unique<PartnerProcess>(mGame, "Bea", mHarness);
    mPartner->mOwnFrame = [this] { mAnn->Frame(); };
    ASSERT_TRUE(mPartner->Ready()) << mPartner->Log();
  }

  std::string Ask(Side side, const std::string& command)
  {
    return side == eAnn ? mLastAnswer = mAnn->Obey(command) : mPartner->Ask(command);
  }

  // Asks until an answer is a wanted one, the test's own client drawing frames meanwhile.
  bool Answers(Side side, const std::string& command, const std::function<bool(const std::string&)>& wanted)
  {
    if (side == eBea)
      return mPartner->Answers(command, wanted);
    // Asked once a frame, and not again once wanted: an answer may be a list the question empties.
    bool got = false;
    RunUntil([&] {
      if (!got)
      {
        mAnn->Frame();
        got = wanted(mLastAnswer = mAnn->Obey(command));
      }
      return got;
    });
    return got;
  }

  std::string LastAnswer(Side side) const { return side == eAnn ? mLastAnswer : mPartner->LastAnswer(); }

  // The mover's speed across the ground, air time and rest ("motion").
  bool MoverIs(Side mover, const std::function<bool(float speed, float air, bool resting)>& wanted)
  {
    return Answers(mover, "motion", [&](const std::string& motion) {
      const std::vector<float> numbers = Numbers(motion);
      return numbers.size() == 4 && wanted(numbers[0], numbers[1], numbers[2] != 0.0f);
    });
  }

  // The watcher shows the mover's body turned the way the mover faces: a turn the watcher still
  // shows under way would show a run along the new heading as a run sideways.
  bool ShowsHeading(Side mover, Side watcher)
  {
    const std::vector<float> motion = Numbers(Ask(mover, "motion"));
    const float yaw = motion.size() == 4 ? motion[3] : 0.0f;
    return Answers(watcher, "heading", [&](const std::string& heading) {
      const std::vector<float> shown = Numbers(heading);
      return shown.size() == 1 && std::fabs(std::remainder(shown[0] - yaw, 2.0f * kPi)) < 0.01f;
    });
  }

  // The watcher's clips of the mover's body until they end with the clip; every answer is added to
  // the seen ones.
  bool ShowsAtLast(Side watcher, const std::string& clip, std::string& seen)
  {
    return Answers(watcher, "clips", [&](const std::string& clips) {
      seen += (seen.empty() ? "" : ",") + clips;
      return EndsWith(clips, clip);
    });
  }

  Fpt3 Feet(Side side) { return PointOf(Numbers(Ask(side, "position")), 0); }

  // The mover runs along the lane with "Move Forward" held, and rests again; the watcher shows
  // the forward run while the mover runs steadily, and no other run.
  void Run(Side mover, Side watcher)
  {
    const float steady = kSteadyShare * GameRules::Instance().mPlayerRunningSpeed;
    const auto running = [&](float speed, float, bool) { return speed > steady; };
    std::string seen;
    ASSERT_TRUE(ShowsAtLast(watcher, "Idle", seen)) << seen;
    ASSERT_EQ(Ask(mover, "hold Move Forward"), "ok");
    ASSERT_TRUE(MoverIs(mover, running)) << LastAnswer(mover);
    const Fpt3 steadyFrom = Feet(mover);
    seen = Ask(watcher, "clips");
    ASSERT_TRUE(Answers(mover, "position", [&](const std::string& feet) {
      return (PointOf(Numbers(feet), 0) - steadyFrom).Length() > kSteadyRun;
    })) << LastAnswer(mover);
    ASSERT_TRUE(MoverIs(mover, running)) << LastAnswer(mover);
    ASSERT_EQ(Ask(mover, "let-go Move Forward"), "ok");
    ASSERT_TRUE(MoverIs(mover, [](float, float, bool resting) { return resting; })) << LastAnswer(mover);
    std::string after;
    ASSERT_TRUE(ShowsAtLast(watcher, "Idle", after)) << seen << after;
    float forward = 0.0f;
    for (const ClipRun& run : Runs(after))
    {
      EXPECT_TRUE(run.mClip == "Idle" || run.mClip == "Run_First_Person") << seen << after;
      forward += run.mClip == "Run_First_Person" ? run.mSeconds : 0.0f;
    }
    EXPECT_GT(forward, kForwardStretch) << seen << after;
  }

  // A "Jump" held until the mover is in the air: the watcher shows the jump clip, then idle.
  void Jump(Side mover, Side watcher)
  {
    std::string seen;
    ASSERT_TRUE(ShowsAtLast(watcher, "Idle", seen)) << seen;
    seen.clear();
    ASSERT_EQ(Ask(mover, "hold Jump"), "ok");
    ASSERT_TRUE(MoverIs(mover, [](float, float air, bool) { return air > 0.3f; })) << LastAnswer(mover);
    ASSERT_EQ(Ask(mover, "let-go Jump"), "ok");
    ASSERT_TRUE(MoverIs(mover, [](float, float, bool resting) { return resting; })) << LastAnswer(mover);
    ASSERT_TRUE(ShowsAtLast(watcher, "Idle", seen)) << seen;
    EXPECT_NE(seen.find("Jumping_Up"), std::string::npos) << seen;
  }

  // "Next Weapon" takes out the handgun, which loads itself, and "Attack" held fires one round,
  // aimed steeply up and away from the middle, above which the watcher hovers: the watcher's copy
  // of the mover fires, and its radar shows the pulse.
  void Fire(Side mover, Side watcher)
  {
    ASSERT_EQ(Ask(mover, "tap Next Weapon"), "ok");
    ASSERT_TRUE(Answers(mover, "armed", [](const std::string& loaded) { return loaded == "6"; }))
      << LastAnswer(mover);
    ASSERT_TRUE(Answers(watcher, "weapon", [](const std::string& held) { return held == "Handgun Pistol"; }))
      << LastAnswer(watcher);
    const Fpt3 feet = Feet(mover);
    const Fpt3 eye = feet + Fpt3(0.0f, 0.0f, LocalPlayer::kEyeHeight);
    const Fpt3 away = feet - TerrainGame::MiddleGround();
    const Fpt3 aim(away.mX, away.mY, 3.0f * std::hypot(away.mX, away.mY) + 1.0f);
    ASSERT_EQ(Ask(mover, "face " + AvatarWatch::Place(aim)), "ok");
    Ask(watcher, "effects");
    ASSERT_EQ(Ask(mover, "hold Attack"), "ok");
    ASSERT_TRUE(Answers(mover, "armed", [](const std::string& loaded) { return loaded == "5"; }))
      << LastAnswer(mover);
    ASSERT_EQ(Ask(mover, "let-go Attack"), "ok");

    // The watcher's copy of the mover fires: the handgun's fire effect puffs its smoke at the
    // muzzle in the body's hand.
    const auto smoke = [&](const std::string& effects) { return !Near(effects, eye, 3, 4.0f).empty(); };
    EXPECT_TRUE(Answers(watcher, "effects", smoke))
      << "the mover's eye at " << AvatarWatch::Place(eye) << ", effects " << LastAnswer(watcher);

    // The watcher's radar shows a pulse where the shot went off, of strength 3 divided by its
    // distance to the watcher's feet x 0.005. Later impacts of the round far away may show
    // pulses of their own.
    std::vector<float> pulse;
    ASSERT_TRUE(Answers(watcher, "pulses", [&](const std::string& pulses) {
      return !(pulse = Near(pulses, eye, 4, 4.0f)).empty();
    })) << LastAnswer(watcher);
    const float distance = (Feet(watcher) - PointOf(pulse, 1)).Length();
    ASSERT_GT(distance * Radar::kFalloff, 1.2f) << "the watcher hovers far enough";
    EXPECT_NEAR(pulse[0], kShotPulse / (distance * Radar::kFalloff), 0.01f) << "at " << distance << " units";
  }

  // The mover on the lane, the watcher hovering above the middle and watching the mover's body.
  void Meet(Side mover, Side watcher, const std::string& moverName)
  {
    ASSERT_EQ(Ask(watcher, kHover), "ok");
    ASSERT_EQ(Ask(mover, "lane"), "ok");
    ASSERT_EQ(Ask(watcher, "watch " + moverName), "ok");
    ASSERT_TRUE(ShowsHeading(mover, watcher)) << LastAnswer(watcher);
  }

  std::unique_ptr<PlayerCommands> mAnn;
  std::unique_ptr<PartnerProcess> mPartner;
  std::string mLastAnswer; // Ann's
};
} // namespace

TEST_F(AvatarWatchGameTest, EachPlayerSeesTheOtherStandRunJumpAndFireAHandgun)
{
  for (const auto& [mover, watcher, name] : {std::tuple{eAnn, eBea, "Ann"}, std::tuple{eBea, eAnn, "Bea"}})
  {
    SCOPED_TRACE(std::string(name) + " moves");
    Meet(mover, watcher, name);
    if (HasFatalFailure())
      return;
    Run(mover, watcher);
    if (HasFatalFailure())
      return;
    Jump(mover, watcher);
    if (HasFatalFailure())
      return;
    Fire(mover, watcher);
    if (HasFatalFailure())
      return;
  }
}

} // namespace AvatarWatchGameTests
