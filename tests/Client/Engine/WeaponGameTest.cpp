// The local player's weapons in a single-player game of the real Server, through the client's own
// key actions and wiring: the weapon keys cycle through the weapons and past the last to none,
// each swap told to the server; a chosen magazine weapon loads itself; a shot goes out whole, the
// loaded count falls and the server's weapon state agrees; "Reload" empties and refills a magazine,
// and loads a single-load weapon one cartridge per reload time until a held attack cuts it short;
// at a few frames a second a click that goes down and up within one frame fires one shot;
// melee swings report terrain by its cell and nothing for a placed cube; the HUD's lines follow,
// and say so when the server is gone.
#include "TerrainGame.h"

#include "Support/SdlInput.h"
#include "Support/SinglePlayerHarness.h"

#include "Client/Input/InputManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Player/PlayerView.h"
#include "Client/Windows/CrosshairInfo.h"
#include "Client/World/CubeOctTree.h"
#include "Client/World/WorldMap.h"
#include "Client/Objects/ObjectManager.h"
#include "Shared/Model/ModelFileBuilder.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/ObjectMessages.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <utility>

namespace
{
// A rifle with a magazine of 10, a single-load gun of 8, a club reaching 20 units, and 100 ball
// rounds with stone to build with at the first spawn. Reloads cost no endurance. A sign to read,
// whose model is a level square 4 units wide.
const std::string kArsenal = R"(
#if SERVER
int Arm(User@ user)
{
  user.AddWeapon("rifle", 1.0f, 1);
  user.AddWeapon("loader", 1.0f, 1);
  user.AddWeapon("club", 1.0f, 1);
  user.AddAmmo("rounds", "ball", 100);
  user.AddMaterial("Stone", 100000.0f);
  return 0;
}
#endif

void AddGun(const string &in name, uint clip, bool oneAtATime)
{
  WeaponData gun;
  gun.mName = name == "rifle" ? "Rifle" : "Loader";
  gun.mEditorName = name;
  gun.mDurability = 0.0f;
  ProjectileAttack shot;
  shot.mProjectileSpeed = 1000.0f;
  shot.mEnduranceFired = 0.0f;
  shot.mAttackTime = 0.05f;
  gun.AddAttack(shot);
  Magazine box;
  box.mAmmoEditorName = "rounds";
  box.mClipSize = clip;
  box.mIndivualReload = oneAtATime;
  box.mReloadTime = 0.2f;
  box.mActionTime = 0.1f;
  box.mEnduranceReload = 0.0f;
  gun.AddMagazine(box);
  gWeapons.AddWeapon(gun);
}

int InstallScript()
{
  AddGun("rifle", 10, false);
  AddGun("loader", 8, true);
  MeleeAttack blow;
  blow.mAttackRange = 20.0f;
  blow.mAttackTime = 0.1f;
  blow.mEnduranceFired = 0.0f;
  WeaponData club;
  club.mName = "Club";
  club.mEditorName = "club";
  club.mDurability = 0.0f;
  club.AddAttack(blow);
  gWeapons.AddWeapon(club);
  AmmoData rounds;
  rounds.mName = "Rounds";
  rounds.mEditorName = "rounds";
  rounds.mBulletWeight = 0.001f;
  rounds.AddSubType("ball");
  gWeapons.AddAmmo(rounds);
  AmmoSubType ball;
  ball.mName = "Ball";
  ball.mEditorName = "ball";
  gWeapons.AddAmmoSubType(ball);
  ObjectData sign;
  sign.mName = "Sign";
  sign.mEditorName = "sign";
  sign.mModelName = "Models\\disc.tkel";
  sign.mContextText = "Read";
  gObjects.AddObjectData(sign);
#if SERVER
  gUsers.AddFirstSpawnScript(Arm);
#endif
  return 0;
}
)";

constexpr int32_t kStone = 5;
using Sent = std::pair<int, int>;
const Sent kShot(eWeaponFire, eProjectileFire);
const Sent kSwing(eWeaponFire, eMeleeAttack);
const Sent kUnload(eReloadWeapon, eReload);
const Sent kLoad(eReloadWeapon, eChangeAmmo);
const Sent kSwap(eReloadWeapon, eWeaponSwap);

class WeaponGameTest : public testing::Test
{
protected:
  void SetUp() override
  {
    mHarness = std::make_unique<SinglePlayerHarness>();
    TerrainGame::WriteMap(*mHarness);
    const std::filesystem::path home = mHarness->Home().Path();
    ServerTestWorld::WriteMod(home, "arsenal", kArsenal);
    std::filesystem::create_directories(home / "data/shared/models");
    std::ofstream(home / "data/shared/models/disc.tkel", std::ios::binary) << ModelFileBytes(DiscContent(1.0f));
    if (mFrameSleep > 0)
      TerrainGame::WriteSettings(*mHarness, {{"Sleep time", std::to_string(mFrameSleep)}});
    ASSERT_EQ(mHarness->Initialize(), 0);
    gLogin->StartNewGame("Test World", false, false);
    ASSERT_TRUE(mHarness->RunUntilInGame()) << mHarness->Home().Read("Vostrel.log");
    ASSERT_TRUE(mHarness->RunUntil([] {
      const Inventory& inventory = gLocalPlayer->mInventory;
      return inventory.mWeapons.size() == 3 && inventory.mAmmoStacks.size() == 1 && gLocalPlayer->mCrosshair;
    })) << mHarness->Home().Read("Vostrel.log");
    ASSERT_TRUE(mHarness->RunUntil(TerrainGame::PlayerResting)) << "the player never came to rest";
    gInput->mGuiModeOpen = false;
  }

  // One frame of the main loop.
  void Frame()
  {
    bool ran = false;
    ASSERT_TRUE(mHarness->RunUntil([&] { return std::exchange(ran, true); }));
  }
  void Press(const char* action)
  {
    gInput->GetAction(action).Trigger(eInputPress);
    Frame();
  }
  // The attack key held through one frame.
  void Attack()
  {
    gInput->GetAction("Attack").Trigger(eInputHeld);
    Frame();
  }
  size_t Count(Sent message, size_t from = 0) const
  {
    const auto& sent = mHarness->Sent();
    return size_t(std::count(sent.begin() + ptrdiff_t(from), sent.end(), message));
  }
  std::vector<Sent> WeaponMessagesSince(size_t from) const
  {
    std::vector<Sent> found;
    for (size_t i = from; i < mHarness->Sent().size(); ++i)
      if (mHarness->Sent()[i].first == eWeaponFire || mHarness->Sent()[i].first == eReloadWeapon)
        found.push_back(mHarness->Sent()[i]);
    return found;
  }
  static WeaponObject& Weapon(size_t index) { return gLocalPlayer->mInventory.mWeapons[index]; }
  static uint32_t Stock() { return gLocalPlayer->mInventory.mAmmoStacks.front().mCount; }
  void SelectWeapon(size_t index)
  {
    const uint32_t wanted = Weapon(index).mInvID;
    for (int press = 0; press < 4 && gLocalPlayer->mInventory.mSelectedWeapon != wanted; ++press)
      Press("Next Weapon");
    ASSERT_EQ(gLocalPlayer->mInventory.mSelectedWeapon, wanted);
  }
  // Fires the selected weapon until the server's weapon state, which it sends after every shot it
  // takes, shows the taken round: the local count is set aside first and the server's restores it.
  void FireAgreed(size_t index)
  {
    const uint32_t before = Weapon(index).mAmmoCount;
    const size_t shots = Count(kShot);
    ASSERT_TRUE(mHarness->RunUntil([] { return gLocalPlayer->mWeapon.mTimer <= 0.0f; }));
    Attack();
    ASSERT_EQ(Count(kShot), shots + 1);
    ASSERT_EQ(Weapon(index).mAmmoCount, before - 1);
    Weapon(index).mAmmoCount = 9999;
    ASSERT_TRUE(mHarness->RunUntil([&] { return Weapon(index).mAmmoCount != 9999; }))
      << "the server never reported the weapon\n"
      << mHarness->Home().Read("Server.log");
    EXPECT_EQ(Weapon(index).mAmmoCount, before - 1);
  }
  // The middle of the cell at the offset from the feet's cell, the horizontal offsets turned towards
  // the map's middle (the ground there is inside the map and meshed).
  static Fpt3 Inward(Fpt3 feet, Fpt3 offset)
  {
    const Fpt3 middle = (gWorldMap->mBoundsMin + gWorldMap->mBoundsMax) * 0.5f;
    const float x = std::copysign(std::fabs(offset.mX) - 0.5f, middle.mX - feet.mX);
    const float y = std::copysign(std::fabs(offset.mY) - 0.5f, middle.mY - feet.mY);
    return Fpt3(std::floor(feet.mX) + x + 0.5f, std::floor(feet.mY) + y + 0.5f, feet.mZ + offset.mZ);
  }
  // Turns the view to look along the direction.
  static void LookAlong(Fpt3 direction)
  {
    LocalPlayer& player = *gLocalPlayer;
    const float flat = std::sqrt(direction.mX * direction.mX + direction.mY * direction.mY);
    float best = -2.0f;
    for (float yaw = -3.14f; yaw < 3.15f; yaw += 0.002f)
    {
      const Fpt3 forward = PlayerView::CameraMatrix(0.0f, yaw, Fpt3()).mForward;
      const float along = (forward.mX * direction.mX + forward.mY * direction.mY) / flat;
      if (along > best)
      {
        best = along;
        player.mYaw = yaw;
      }
    }
    player.mPitch = -std::atan2(direction.mZ, flat);
  }

  // Milliseconds the client sleeps after each frame in game ("Sleep time"); 0 keeps the default.
  int mFrameSleep = 0;
  std::unique_ptr<SinglePlayerHarness> mHarness;
};

// The client slowed to a few frames a second by its own setting.
class SlowWeaponGameTest : public WeaponGameTest
{
protected:
  SlowWeaponGameTest() { mFrameSleep = 250; }
};
} // namespace

TEST_F(WeaponGameTest, ShotsReloadsAndSwapsReachTheServerAndTheHudFollows)
{
  // Rifle, loader, club, then none: every step is a swap message.
  Inventory& inventory = gLocalPlayer->mInventory;
  inventory.mSelectedWeapon = 0;
  const size_t start = mHarness->Sent().size();
  for (size_t index = 0; index < 3; ++index)
  {
    Press("Next Weapon");
    EXPECT_EQ(inventory.mSelectedWeapon, Weapon(index).mInvID);
  }
  Press("Next Weapon");
  EXPECT_EQ(inventory.mSelectedWeapon, 0u);
  EXPECT_EQ(Count(kSwap, start), 4u);
  EXPECT_EQ(gLocalPlayer->mCrosshair->mWeaponLine, "");

  // The empty rifle chosen: it loads itself after the reload time, with no unload first.
  const size_t chosen = mHarness->Sent().size();
  SelectWeapon(0);
  ASSERT_TRUE(mHarness->RunUntil([] { return Weapon(0).mAmmoCount == 10; }));
  EXPECT_EQ(WeaponMessagesSince(chosen), (std::vector<Sent>{kSwap, kLoad}));
  EXPECT_EQ(Stock(), 90u);
  Frame();
  EXPECT_EQ(gLocalPlayer->mCrosshair->mWeaponLine, "Rifle (100%)");
  EXPECT_EQ(gLocalPlayer->mCrosshair->mAmmoLine, "Rounds:Ball");
  EXPECT_EQ(gLocalPlayer->mCrosshair->mCountLine, "10/90");

  // A shot: 54 bytes the server takes.
  const size_t fired = mHarness->Sent().size();
  FireAgreed(0);
  for (size_t i = fired; i < mHarness->Sent().size(); ++i)
  {
    if (mHarness->Sent()[i] == kShot)
    {
      EXPECT_EQ(mHarness->SentMessages()[i].size(), 54u);
    }
  }

  // "Reload" with 9 of 10: the nine go back, then ten are loaded after the reload time.
  const size_t reload = mHarness->Sent().size();
  Press("Reload");
  ASSERT_TRUE(mHarness->RunUntil([] { return Weapon(0).mAmmoCount == 10; }));
  EXPECT_EQ(WeaponMessagesSince(reload), (std::vector<Sent>{kUnload, kLoad}));
  EXPECT_EQ(Stock(), 89u);
  ASSERT_TRUE(mHarness->RunUntil([] { return gLocalPlayer->mCrosshair->mCountLine == "10/89"; }));

  // The single-load gun fills itself one cartridge at a time, is shot down to 3 and reloaded by
  // "Reload": five loads, one per reload time.
  SelectWeapon(1);
  ASSERT_TRUE(mHarness->RunUntil([] { return Weapon(1).mAmmoCount == 8; }));
  while (Weapon(1).mAmmoCount > 3)
  {
    ASSERT_TRUE(mHarness->RunUntil([] { return gLocalPlayer->mWeapon.mTimer <= 0.0f; }));
    Attack();
  }
  const size_t singles = mHarness->Sent().size();
  Press("Reload");
  ASSERT_TRUE(mHarness->RunUntil([] { return Weapon(1).mAmmoCount == 8; }));
  EXPECT_EQ(WeaponMessagesSince(singles), std::vector<Sent>(5, kLoad));
  EXPECT_EQ(gLocalPlayer->mWeapon.mState, WeaponControl::eReady);

  // Shot down to 6 and reloaded: once the first cartridge is in, a held attack stops the reload and
  // fires.
  for (int shot = 0; shot < 2; ++shot)
  {
    ASSERT_TRUE(mHarness->RunUntil([] { return gLocalPlayer->mWeapon.mTimer <= 0.0f; }));
    Attack();
  }
  const size_t cut = mHarness->Sent().size();
  Press("Reload");
  ASSERT_TRUE(mHarness->RunUntil([] { return Weapon(1).mAmmoCount == 7; }));
  Attack();
  EXPECT_EQ(gLocalPlayer->mWeapon.mState, WeaponControl::eReady);
  EXPECT_EQ(WeaponMessagesSince(cut), (std::vector<Sent>{kLoad, kShot}));
  EXPECT_EQ(Weapon(1).mAmmoCount, 6u);

  // The server gone, the status line says so over everything.
  const pid_t server = gLogin->mSinglePlayer.ServerPid();
  ASSERT_GT(server, 0);
  ASSERT_EQ(kill(server, SIGTERM), 0);
  ASSERT_TRUE(mHarness->RunUntil([] { return gLocalPlayer->mCrosshair->mStatusLine == "Disconnected from Server"; }))
    << gLocalPlayer->mCrosshair->mStatusLine;
}

// The left button goes down and up between two frames, as a short click does at a few frames a
// second: the rifle fires once, and only once.
TEST_F(SlowWeaponGameTest, AClickShorterThanAFrameFiresOneShot)
{
  SelectWeapon(0);
  ASSERT_TRUE(mHarness->RunUntil([] {
    return Weapon(0).mAmmoCount == 10 && gLocalPlayer->mWeapon.mState == WeaponControl::eReady &&
           gLocalPlayer->mWeapon.mTimer <= 0.0f;
  }));
  const size_t shots = Count(kShot);
  PushClick(SDL_BUTTON_LEFT);
  Frame();
  EXPECT_EQ(Count(kShot), shots + 1);
  EXPECT_EQ(Weapon(0).mAmmoCount, 9u);
  for (int frame = 0; frame < 3; ++frame)
    Frame();
  EXPECT_EQ(Count(kShot), shots + 1) << "one click, one shot";
}

TEST_F(WeaponGameTest, MeleeSwingsReportTerrainByItsCellAndNothingForAPlacedCube)
{
  SelectWeapon(2);
  LocalPlayer& player = *gLocalPlayer;
  // Straight down: the ground under the feet.
  player.mPitch = 1.5f;
  Frame();
  const size_t down = mHarness->Sent().size();
  ASSERT_TRUE(mHarness->RunUntil([] { return gLocalPlayer->mWeapon.mTimer <= 0.0f; }));
  Attack();
  ASSERT_EQ(Count(kSwing, down), 1u);
  auto swingSince = [&](size_t from) {
    for (size_t i = from; i < mHarness->Sent().size(); ++i)
      if (mHarness->Sent()[i] == kSwing)
      {
        PacketData message;
        const std::vector<uint8_t>& bytes = mHarness->SentMessages()[i];
        message.mData.assign(bytes.begin(), bytes.end());
        message.mPosition = 2;
        MeleeAttackPacket swing;
        EXPECT_EQ(Decode(message, swing), 0);
        return swing;
      }
    return MeleeAttackPacket();
  };
  const MeleeAttackPacket ground = swingSince(down);
  ASSERT_TRUE(ground.mHit);
  EXPECT_EQ(ground.mHitKind, 3);
  const Fpt3 feet = player.mPosition;
  EXPECT_LE(std::abs(float(ground.mVoxel.mX) - feet.mX), 2.0f);
  EXPECT_LE(std::abs(float(ground.mVoxel.mY) - feet.mY), 2.0f);
  // On a slope the first solid cell the ray meets beside the feet can lie up to a cell above the
  // surface they rest on, which runs between the cells.
  EXPECT_LE(float(ground.mVoxel.mZ), feet.mZ + 1.0f);
  EXPECT_EQ(ground.mHitPoint, Fpt3(float(ground.mVoxel.mX), float(ground.mVoxel.mY), float(ground.mVoxel.mZ)));

  // Ground six units away, struck along a slant: the terrain, until cubes stand in the way.
  const Fpt3 eye = player.EyeMatrix().mPos;
  const Fpt3 above = Inward(feet, Fpt3(6.5f, 0.5f, 10.0f));
  std::optional<float> groundZ;
  ASSERT_TRUE(mHarness->RunUntil([&] { return (groundZ = TerrainGame::CollisionGroundBelow(above, 40.0f)).has_value(); }))
    << "no meshed ground beside the player";
  const Fpt3 target(above.mX, above.mY, *groundZ - 0.2f);
  LookAlong(target - eye);
  Frame();
  const size_t slant = mHarness->Sent().size();
  ASSERT_TRUE(mHarness->RunUntil([] { return gLocalPlayer->mWeapon.mTimer <= 0.0f; }));
  Attack();
  ASSERT_EQ(Count(kSwing, slant), 1u);
  const MeleeAttackPacket open = swingSince(slant);
  ASSERT_TRUE(open.mHit);
  EXPECT_EQ(open.mHitKind, 3);

  const Fpt3 middle = (eye + target) * 0.5f;
  const Fpt3 cell(std::floor(middle.mX), std::floor(middle.mY), std::floor(middle.mZ) - 1.0f);
  gConnection->SendToServer(
    Encode(eAddCubes, CubesPacket{true, kStone, 1.0f, cell + Fpt3(0.5f, 0.5f, 0.5f), Ipt3(0, 0, 2)}));
  ASSERT_TRUE(mHarness->RunUntil([&] { return gCubeOctTree->IsSolid(middle); })) << mHarness->Home().Read("Server.log");
  const size_t blocked = mHarness->Sent().size();
  ASSERT_TRUE(mHarness->RunUntil([] { return gLocalPlayer->mWeapon.mTimer <= 0.0f; }));
  Attack();
  ASSERT_EQ(Count(kSwing, blocked), 1u);
  EXPECT_FALSE(swingSince(blocked).mHit);
}

TEST_F(WeaponGameTest, TheStatusLinePromptsForWhatIsWithinReachOverTheVitalsWarnings)
{
  LocalPlayer& player = *gLocalPlayer;
  const Fpt3 feet = player.mPosition;
  const Fpt3 above = Inward(feet, Fpt3(0.5f, 6.5f, 10.0f));
  std::optional<float> groundZ;
  ASSERT_TRUE(mHarness->RunUntil([&] { return (groundZ = TerrainGame::CollisionGroundBelow(above, 40.0f)).has_value(); }))
    << "no meshed ground beside the player";
  ObjectMessages::CreateRecord sign;
  sign.mType = int32_t(gObjects->GetObjectTypeID("sign"));
  sign.mID = 777777;
  sign.mRotation = Quaternion(1, 0, 0, 0);
  sign.mPosition = Fpt3(above.mX, above.mY, *groundZ);
  PacketData records;
  ObjectMessages::WriteCreateRecord(records, sign, nullptr);
  PacketData added = ObjectMessages::ObjectsMessage(ObjectMessages::eObjectsAdded, 1, records, 6);
  gConnection->Receive(added);
  ASSERT_NE(gObjects->FindObject(sign.mID), nullptr);

  // Looking at the sign: its prompt with the first interact key's prefix, over low health and air;
  // looking up at the sky: the air warning over the health warning. The view and vitals are set
  // again before each frame until the line shows, as a correction or a vitals message may reset them.
  auto statusWhileLooking = [&](Fpt3 direction, const std::string& expected) {
    return mHarness->RunUntil([&] {
      if (player.mCrosshair->mStatusLine == expected)
        return true;
      LookAlong(direction);
      player.mVitals.mHealth = 25.0f;
      player.mVitals.mBreath = 50.0f;
      player.mVitals.mHealthRate = player.mVitals.mBreathRate = 0.0f;
      return false;
    });
  };
  const Fpt3 toSign = sign.mPosition + Fpt3(0.0f, 0.0f, 1.0f) - player.EyeMatrix().mPos;
  EXPECT_TRUE(statusWhileLooking(toSign, "[Ctrl+1] Read")) << player.mCrosshair->mStatusLine;
  EXPECT_TRUE(statusWhileLooking(Fpt3(0.01f, 0.0f, 1.0f), "Air: 50%")) << player.mCrosshair->mStatusLine;
}
