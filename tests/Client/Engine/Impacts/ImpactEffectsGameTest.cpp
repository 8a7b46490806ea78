// The shipped game's impact effects, in a single-player game of the real Server on the content that
// "make play" stages (the base and world mods, the made textures, models and sounds), through the
// client's own wiring: the local player's pistol shot at the ground and at a creature, and a
// bursting shell, each leave the base mod's particles in the picture where they struck, and the
// client's log names no content it could not load. A mod of the test's own adds only the shell's
// launcher and a straw settler that stands still to be shot at.
#include "Support/SinglePlayerHarness.h"
#include "Support/StagedHome.h"
#include "TerrainGame.h"

#include "Client/Effects/ImpactManager.h"
#include "Client/Effects/ImpactSet.h"
#include "Client/Effects/ParticleManager.h"
#include "Client/Effects/ParticleSystem.h"
#include "Client/Input/InputManager.h"
#include "Client/NPCs/ClientNPCManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Render/VertexBatch.h"
#include "Shared/Content/NPCData.h"
#include "Shared/Content/WeaponManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace
{
// A launcher of shells that burst 8 units wide and harm nothing, given to every new player with
// eight shells; and a straw settler standing 6 units beside where a new player first stands, on
// the side of the map's middle.
const std::string kTargets = R"(
void AddLauncher()
{
  AmmoSubType blast;
  blast.mName = "Blast";
  blast.mEditorName = "Blast Shell";
  blast.mExplosive = true;
  blast.mExplosiveMassRatio = 1000;
  blast.mExplosiveRange = 8;
  blast.mExplosiveDamage = 0;
  blast.mExplosiveRangeTerrain = 0;
  gWeapons.AddAmmoSubType(blast);
  AmmoData shells;
  shells.mName = "Shells";
  shells.mEditorName = "Shells";
  shells.mBulletWeight = 0.001;
  shells.AddSubType("Blast Shell");
  gWeapons.AddAmmo(shells);
  ProjectileAttack shot;
  shot.mAttackTime = 0.25;
  shot.mEnduranceFired = 0;
  shot.mProjectileSpeed = 360;
  shot.mSpread = 0.001;
  shot.mRecoil = 0;
  Magazine magazine;
  magazine.mAmmoEditorName = "Shells";
  magazine.mClipSize = 4;
  magazine.mReloadTime = 0.1;
  WeaponData launcher;
  launcher.mName = "Launcher";
  launcher.mEditorName = "Launcher";
  launcher.mType = "Pistol";
  launcher.mWeaponModel = "Models\\Pistol.tkel";
  launcher.mWeaponAnimation = "Pistol";
  launcher.AddAttack(shot);
  launcher.AddMagazine(magazine);
  gWeapons.AddWeapon(launcher);
}

void AddScarecrow()
{
  Faction straw;
  straw.mName = "Straw";
  gNPCs.AddFaction(straw);
  NPCData scarecrow;
  scarecrow.mName = "Scarecrow";
  scarecrow.mEditorName = "Scarecrow";
  scarecrow.mModelName = "Models\\Settler.tkel";
  scarecrow.mFactionName = "Straw";
  scarecrow.mRunningSoundName = "Running";
  scarecrow.mWalkingSoundName = "Running";
  scarecrow.mHurtSoundName = "Impact Flesh";
  scarecrow.mQuadruped = false;
  scarecrow.mHP = 100000;
  scarecrow.mSpeed = 0.01;
  scarecrow.mMinScale = 1;
  scarecrow.mMedScale = 1;
  scarecrow.mMaxScale = 1;
  scarecrow.mAttackRange = 0;
  gNPCs.AddNPC(scarecrow);
}

#if SERVER
int ArmAndPlace(User@ user)
{
  user.AddWeapon("Launcher", 1.0, 1);
  user.AddAmmo("Shells", "Blast Shell", 8);
  if (user.mPlayer is null)
    return 0;
  Fpt3 feet = user.mPlayer.mModelView.mPos;
  float middle = (gWorldMap.GetWorldBoundsMin().mY + gWorldMap.GetWorldBoundsMax().mY) * 0.5;
  NPC@ scarecrow = gNPCs.CreateNPC(gNPCs.GetNPCTypeID("Scarecrow"));
  Matrix place = scarecrow.mModelView;
  place.mPos = feet + Fpt3(0, feet.mY < middle ? 6 : -6, 0);
  scarecrow.mModelView = place;
  gNPCs.FinalizeNPC(scarecrow);
  gScript.Log("Targets: a scarecrow stands at " + place.mPos.mX + " " + place.mPos.mY + " " + place.mPos.mZ);
  return 0;
}
#endif

int InstallScript()
{
  AddLauncher();
  AddScarecrow();
#if SERVER
  gUsers.AddFirstSpawnScript(ArmAndPlace);
#endif
  return 0;
}
)";

// Half the side of the square round a struck point in which the picture is looked at, in pixels.
constexpr int kProbe = 40;
// The shots a weapon of the test fires before it reloads (the pistol's magazine is larger).
constexpr int kMagazine = 4;
// The fireball is orange between these shares of its life: white before, dark after.
constexpr float kFireOrangeFrom = 0.1f;
constexpr float kFireOrangeTo = 0.5f;

bool StartsWith(const std::string& text, const std::string& start)
{
  return text.compare(0, start.size(), start) == 0;
}

// Particle systems whose texture name starts so.
size_t SystemsOf(const std::string& texture)
{
  const auto& systems = gParticleManager->Systems();
  return size_t(std::count_if(systems.begin(), systems.end(),
                              [&](const ParticleSystem* system) { return StartsWith(system->mTexture, texture); }));
}

// Whether such a system has its quads built: a system made during a frame's projectile step
// builds them in the next frame's particle step.
bool QuadsOf(const std::string& texture)
{
  const auto& systems = gParticleManager->Systems();
  return std::any_of(systems.begin(), systems.end(), [&](const ParticleSystem* system) {
    return StartsWith(system->mTexture, texture) && system->Batch() && !system->Batch()->mVertices.empty();
  });
}

// The mean share of their lives the particles of systems whose texture name starts so have lived;
// none while there are none.
std::optional<float> LifeShare(const std::string& texture)
{
  float shares = 0.0f;
  size_t particles = 0;
  for (const ParticleSystem* system : gParticleManager->Systems())
    if (StartsWith(system->mTexture, texture))
      for (const Particle& particle : system->Particles())
      {
        shares += particle.mAge / particle.mLifeTime;
        ++particles;
      }
  if (particles == 0)
    return std::nullopt;
  return shares / float(particles);
}

// Pixels of the square round (x, y) that pass the test.
template <typename Test>
int CountAround(const Picture& picture, uint32_t x, uint32_t y, Test test)
{
  int count = 0;
  for (int dy = -kProbe; dy <= kProbe; ++dy)
    for (int dx = -kProbe; dx <= kProbe; ++dx)
    {
      const int px = int(x) + dx, py = int(y) + dy;
      if (px >= 0 && py >= 0 && px < int(picture.mWidth) && py < int(picture.mHeight))
        count += test(uint32_t(px), uint32_t(py)) ? 1 : 0;
    }
  return count;
}

int Channel(uint32_t pixel, int shift)
{
  return int(pixel >> shift & 0xFF);
}

class ImpactEffectsGameTest : public testing::Test
{
protected:
  void SetUp() override
  {
    TerrainGame::WriteMap(mGame);
    const std::filesystem::path home = mGame.Home().Path();
    // The shipped mods in place of the test world's.
    std::filesystem::remove(home / "data/shared/testworld.ini");
    std::filesystem::remove_all(home / "data/shared/mods/testworld");
    StageContent(mGame.Home());
    ServerTestWorld::WriteMod(home, "targets", kTargets);
    TerrainGame::AllowFlying(mGame);
    ASSERT_EQ(mGame.Initialize(), 0);
    mGame.StartNewGame();
    ASSERT_TRUE(mGame.RunUntilInGame()) << Log();
    ASSERT_TRUE(mGame.RunUntil([] {
      return gLocalPlayer->mInventory.mWeapons.size() == 4 && gLocalPlayer->mInventory.mAmmoStacks.size() == 2;
    })) << Log();
    ASSERT_TRUE(mGame.RunUntil(TerrainGame::PlayerResting)) << "the player never came to rest";
    ASSERT_TRUE(TerrainGame::Fly(mGame));
    gInput->mGuiModeOpen = false;
  }

  std::string Log() { return mGame.Home().Read("Vostrel.log"); }

  void Frame() { TerrainGame::OneFrame(mGame); }

  // Picks the weapon of that name and waits until it is loaded. Each "Next Weapon" takes the next
  // weapon at once (after the last, none): five presses go round the four weapons and the bare hand.
  void Draw(const std::string& name)
  {
    auto inHand = [&] {
      const WeaponObject* weapon = gLocalPlayer->mInventory.SelectedWeapon();
      return weapon != nullptr && gWeapons->GetWeapon(weapon->mTypeID.mID)->mName == name;
    };
    for (int press = 0; press < 5 && !inHand(); ++press)
    {
      gInput->GetAction("Next Weapon").Trigger(eInputPress);
      Frame();
    }
    ASSERT_TRUE(inHand()) << name << " never came to hand\n" << Log();
    ASSERT_TRUE(mGame.RunUntil([&] { return inHand() && gLocalPlayer->mInventory.SelectedWeapon()->mAmmoCount > 0; }))
      << name << " never came loaded\n" << Log();
  }

  // The flying player's eye at `eye`, looking at `target`.
  void Aim(Fpt3 eye, Fpt3 target)
  {
    mEye = eye;
    mForward = target - eye;
    TerrainGame::PlaceCamera(mEye, mForward);
  }

  // One shot of the weapon in hand, along the aim; runs until a frame drawn with all its shaders
  // shows particles of the texture (a name's start), on average between the shares `from` and `to`
  // of their lives, and the muzzle's flash (when the weapon has one) is gone, and reads the frame,
  // seen along the aim. Then runs until those particles are gone and reads the frame again. A frame
  // that aged the particles past that stage before it was drawn whole (the particles' shader
  // compiles the first time they are drawn, longer on a busy machine) shows nothing to judge: the
  // weapon then fires again, as often as its magazine holds.
  void ShootAndSee(bool flashes, const std::string& texture, Picture& with, Picture& without, uint32_t& x, uint32_t& y,
                   float from = 0.0f, float to = 1.0f)
  {
    bool seen = false;
    for (int shot = 0; shot < kMagazine && !seen; ++shot)
    {
      ASSERT_TRUE(mGame.RunUntil([] { return gLocalPlayer->mWeapon.mTimer <= 0.0f && SystemsOf("Impacts\\") == 0; }));
      ASSERT_TRUE(TerrainGame::RunUntilDrawnWhole(mGame, [&] { TerrainGame::PlaceCamera(mEye, mForward); }));
      const size_t flashesBefore = SystemsOf("Textures\\MuzzleFlash1.dds");
      gInput->GetAction("Attack").Trigger(eInputHeld);
      Frame();
      gInput->GetAction("Attack").Trigger(eInputRelease);
      EXPECT_EQ(SystemsOf("Textures\\MuzzleFlash1.dds") > flashesBefore, flashes) << "the muzzle's flash";
      bool appeared = false;
      TerrainGame::WholeFrames whole;
      ASSERT_TRUE(mGame.RunUntil([&] {
        const std::optional<float> share = LifeShare(texture);
        appeared = appeared || share.has_value();
        seen = whole.LastWasWhole() && QuadsOf(texture) && share && *share >= from && *share <= to &&
               SystemsOf("Textures\\MuzzleFlash1.dds") == 0;
        return seen || (appeared && !share) || (share && *share > to);
      })) << "no particles of " << texture << "\n" << Log();
    }
    ASSERT_TRUE(seen) << "no frame showed " << texture << " between " << from << " and " << to << " of its life";
    EXPECT_GT(gParticleManager->LiveParticles(), 0u);
    const auto hold = [&] { TerrainGame::PlaceCamera(mEye, mForward); };
    with = TerrainGame::DrawAndRead(mGame, hold);
    ASSERT_TRUE(mGame.RunUntil([] { return SystemsOf("Impacts\\") == 0; })) << "the effect never ended";
    without = TerrainGame::DrawAndRead(mGame, hold);
    ASSERT_TRUE(TerrainGame::ProjectToFrame(mEye + mForward, with.mWidth, with.mHeight, x, y));
  }

  // Pixels round (x, y) that differ between the two pictures by more than 24 in some channel.
  static int Changed(const Picture& with, const Picture& without, uint32_t x, uint32_t y)
  {
    return CountAround(with, x, y, [&](uint32_t px, uint32_t py) {
      const uint32_t a = Pixel(with, px, py), b = Pixel(without, px, py);
      for (int shift : {0, 8, 16})
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > 24)
          return true;
      return false;
    });
  }

  SinglePlayerHarness mGame;
  Fpt3 mEye, mForward;
};
} // namespace

TEST_F(ImpactEffectsGameTest, ShotsAndABlastShowTheBaseModsParticlesAndNothingFailsToLoad)
{
  // Every surface of the base mod has a look as well as a sound.
  for (const char* kind : {"Dirt", "Flesh", "Metal", "Stone", "Wood"})
  {
    const ImpactSet* set = gImpacts->GetImpactSet(kind);
    ASSERT_NE(set, nullptr) << kind;
    EXPECT_NE(set->mScript.Get(), nullptr) << kind;
  }
  const Fpt3 ground = TerrainGame::WestGround();

  // The pistol at the ground a few units ahead: dust and chips where it struck. The player looks
  // from the side of the map's middle (east): past the edge lies the void.
  Draw("Pistol");
  Aim(ground + Fpt3(4.0f, -6.0f, 9.0f), ground);
  Picture with, without;
  uint32_t x = 0, y = 0;
  ShootAndSee(true, "Impacts\\", with, without, x, y);
  EXPECT_GT(Changed(with, without, x, y), 60) << "nothing drawn where the bullet struck the ground";

  // The pistol at the straw settler's chest: red drops fly from it.
  const NPC* scarecrow = nullptr;
  ASSERT_TRUE(mGame.RunUntil([&] {
    for (const auto& npc : gClientNPCs->mNPCs)
      if (npc->Type() && npc->Type()->mName == "Scarecrow")
        scarecrow = npc.get();
    return scarecrow != nullptr;
  })) << mGame.Home().Read("Server.log");
  const Fpt3 chest = scarecrow->DisplayedPosition() + Fpt3(0.0f, 0.0f, 3.5f);
  Aim(chest + Fpt3(-7.0f, -2.0f, 1.5f), chest);
  ShootAndSee(true, "Impacts\\Blood.dds", with, without, x, y);
  auto reds = [](const Picture& picture, uint32_t cx, uint32_t cy) {
    return CountAround(picture, cx, cy, [&](uint32_t px, uint32_t py) {
      const uint32_t pixel = Pixel(picture, px, py);
      return Channel(pixel, 16) > 50 && Channel(pixel, 16) > 2 * Channel(pixel, 8) + 20 &&
             Channel(pixel, 16) > 2 * Channel(pixel, 0) + 20;
    });
  };
  EXPECT_GT(reds(with, x, y), reds(without, x, y) + 15) << "no blood where the bullet struck the settler";

  // A shell bursting on the ground: a fireball, smoke and chips.
  Draw("Launcher");
  const Fpt3 blast = ground + Fpt3(0.0f, -10.0f, 0.0f);
  Aim(blast + Fpt3(12.0f, -8.0f, 14.0f), blast);
  ShootAndSee(false, "Impacts\\Fire.dds", with, without, x, y, kFireOrangeFrom, kFireOrangeTo);
  auto flames = [](const Picture& picture, uint32_t cx, uint32_t cy) {
    return CountAround(picture, cx, cy, [&](uint32_t px, uint32_t py) {
      const uint32_t pixel = Pixel(picture, px, py);
      return Channel(pixel, 16) > 180 && Channel(pixel, 8) > 60 && Channel(pixel, 0) + 40 < Channel(pixel, 8);
    });
  };
  EXPECT_GT(flames(with, x, y), flames(without, x, y) + 200) << "no fireball where the shell burst";
  EXPECT_GT(Changed(with, without, x, y), 800);

  // A first start has no chunk cache yet; every file of the content loaded.
  std::string log = Log();
  const std::string noCache = "Could not load chunk cache data.";
  if (const size_t at = log.find(noCache); at != std::string::npos)
    log.erase(at, noCache.size());
  for (const char* failure : {"Could not load", "Attempted to load invalid sound", "MessageCallback"})
  {
    const size_t at = log.find(failure);
    EXPECT_EQ(at, std::string::npos) << log.substr(at == std::string::npos ? 0 : at, log.find('\n', at) - at);
  }
}
