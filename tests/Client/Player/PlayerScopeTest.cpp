// The view while aiming: a weapon whose first attack shoots through a scope switches to the
// scope's field of view in one frame and back at once; any other weapon, or none, eases the view
// to 45 degrees and back.
#include "Client/Player/LocalPlayer.h"
#include "Client/Render/Graphics.h"
#include "Shared/Content/AttackMode.h"
#include "Shared/Content/WeaponData.h"
#include "Shared/Content/WeaponManager.h"

#include <gtest/gtest.h>

#include <limits>

namespace PlayerScopeTests
{

namespace
{
// Drives the local player's camera frame by frame and reads the resulting field of view from the
// graphics object. The fixture gives the player one weapon per kind, each with a single attack,
// and publishes them through gWeapons. A test selects a weapon by inventory id, sets the aim
// control and runs frames.
constexpr float kDefaultFov = 90.0f;
constexpr float kScopeFov = 20.0f;
constexpr float kFrame = 1.0f / 60.0f;

class PlayerScopeTest : public testing::Test
{
protected:
  // The values double as weapon type ids, so they must follow the order in which the constructor
  // adds the weapons.
  enum Kind
  {
    eScoped,
    ePlain,
    eMelee,
  };

  PlayerScopeTest()
  {
    gWeapons = &mWeapons;
    auto* scoped = new ProjectileAttack();
    scoped->mHasScope = true;
    scoped->mScopeZoom = kScopeFov;
    AddWeapon(scoped);
    AddWeapon(new ProjectileAttack());
    AddWeapon(new MeleeAttack());
    for (uint32_t type : {eScoped, ePlain, eMelee})
    {
      WeaponObject weapon;
      weapon.mTypeID.mID = type;
      weapon.mInvID = 100 + type;
      mPlayer.mInventory.ReceiveWeapon(weapon);
    }
    mGraphics.mClientWidth = 1280;
    mGraphics.mClientHeight = 720;
    mGraphics.mFovSetting = kDefaultFov;
    mGraphics.SetFieldOfView(kDefaultFov);
  }
  // Runs before the members are destroyed, so the global never points at a dead manager.
  ~PlayerScopeTest() override { gWeapons = nullptr; }

  void AddWeapon(AttackMode* attack)
  {
    auto* weapon = new WeaponData();
    weapon->AddAttack(attack);
    mWeapons.AddWeapon(weapon);
  }
  void Select(uint32_t kind) { mPlayer.mInventory.mSelectedWeapon = 100 + kind; }
  float Frames(int count)
  {
    for (int i = 0; i < count; ++i)
      mPlayer.UpdateCamera(kFrame, mGraphics);
    return mGraphics.mFov;
  }

  WeaponManager mWeapons;
  LocalPlayer mPlayer;
  Graphics mGraphics;
};

TEST_F(PlayerScopeTest, AScopedWeaponSwitchesToItsScopeInOneFrameAndBackAtOnce)
{
  Select(eScoped);
  ASSERT_NE(mPlayer.ScopedAttack(), nullptr);
  mPlayer.mControls.mAim = true;
  EXPECT_EQ(Frames(1), kScopeFov);
  // Half a second more would show any easing that went on past the scope's field.
  EXPECT_EQ(Frames(30), kScopeFov);
  mPlayer.mControls.mAim = false;
  EXPECT_EQ(Frames(1), kDefaultFov);
}

TEST_F(PlayerScopeTest, OtherWeaponsAndNoneEaseTheViewTo45AndBack)
{
  for (uint32_t selected : {uint32_t(ePlain), uint32_t(eMelee), 0u})
  {
    // Here 0 means no weapon, although eScoped has the same value.
    mPlayer.mInventory.mSelectedWeapon = selected == 0 ? 0 : 100 + selected;
    EXPECT_EQ(mPlayer.ScopedAttack(), nullptr);
    mPlayer.mControls.mAim = true;
    // One frame must land strictly between 90 and 45, which tells easing from switching.
    const float first = Frames(1);
    EXPECT_LT(first, kDefaultFov);
    EXPECT_GT(first, 45.0f);
    EXPECT_EQ(Frames(120), 45.0f);
    mPlayer.mControls.mAim = false;
    EXPECT_EQ(Frames(120), kDefaultFov);
  }
}

TEST_F(PlayerScopeTest, AScopeWithoutAUsableZoomEasesLikeOpenSights)
{
  Select(eScoped);
  auto& scope = const_cast<ProjectileAttack&>(*mPlayer.ScopedAttack());
  // NaN fails every ordered comparison, so a check that only rejects values out of range would let
  // it through.
  for (float zoom : {0.0f, -10.0f, 180.0f, std::numeric_limits<float>::quiet_NaN()})
  {
    scope.mScopeZoom = zoom;
    mPlayer.mControls.mAim = true;
    EXPECT_EQ(Frames(120), 45.0f) << zoom;
    mPlayer.mControls.mAim = false;
    EXPECT_EQ(Frames(120), kDefaultFov) << zoom;
  }
}

TEST_F(PlayerScopeTest, AScopeIsOnlyDrawnWhileAimingThroughIt)
{
  Select(eScoped);
  EXPECT_FALSE(mPlayer.RenderScope()) << "not aiming";
  Select(ePlain);
  mPlayer.mControls.mAim = true;
  EXPECT_FALSE(mPlayer.RenderScope()) << "no scope";
}
} // namespace

} // namespace PlayerScopeTests
