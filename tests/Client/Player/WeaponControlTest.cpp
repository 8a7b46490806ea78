// The local player's weapon: reloads by magazine and one cartridge at a time with their messages
// and timing, a held attack cutting a reload short, the weapon and ammunition cycles, recoil under
// fatigue, misfires of worn weapons, and weapons and stacks that content or the server leave odd.
#include "Client/Player/LocalPlayer.h"
#include "Client/Player/WeaponControl.h"
#include "Shared/Content/Magazine.h"
#include "Shared/Foundation/Random.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Support/FixtureArsenal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

namespace WeaponControlTests
{

namespace
{
// Plays a LocalPlayer's WeaponControl in simulated frames against a fixture arsenal and checks
// inventory counts, control state and the messages sent. WeaponBench owns the arsenal and the
// player, and Arm puts the rifle into a known state. Tests then request reloads, cycle choices or
// hold the attack, and Play or Update moves time on. Rounds travel between stack and weapon, so
// most tests balance both counts. Tests that need a message's fields replace the player's send
// callback with one that keeps whole packets.
constexpr float kFrame = 1.0f / 60.0f;
constexpr uint32_t kRifleID = 100;
constexpr uint32_t kClubID = 101;
// Inventory ids name one owned item and are separate from type ids; further weapons and stacks in
// the tests go on from 102 and 201.
constexpr uint32_t kBallStackID = 200;

// A player with a rifle, a club and 30 ball rounds, whose messages are kept as (id, sub-type).
class WeaponBench
{
public:
  WeaponBench()
  {
    mPlayer.mSend = Callback<void(PacketData)>::Bind<&WeaponBench::OnSend>(this);
    AddWeapon(FixtureArsenal::eRifle, kRifleID);
    AddWeapon(FixtureArsenal::eClub, kClubID);
    AddStack(FixtureArsenal::eBall, kBallStackID, 30);
    // A fixed seed makes the random draws repeat from run to run.
    Random::Seed(1);
  }

  // Keeps just the first two bytes, so a message needs at least that many.
  void OnSend(PacketData message) { mSent.emplace_back(message.mData[0], message.mData[1]); }

  void AddWeapon(FixtureArsenal::Weapon type, uint32_t invID)
  {
    WeaponObject weapon;
    weapon.mTypeID.mID = type;
    weapon.mInvID = invID;
    mPlayer.mInventory.mWeapons.push_back(weapon);
  }
  void AddStack(FixtureArsenal::SubType sub, uint32_t invID, uint32_t count)
  {
    AmmoObject stack;
    // A stack's type id is the packed form of its AmmoRef, while weapons and the chosen ammunition
    // hold the AmmoRef itself.
    stack.mTypeID.mID = FixtureArsenal::Ammo(sub).Packed();
    stack.mInvID = invID;
    stack.mCount = count;
    mPlayer.mInventory.mAmmoStacks.push_back(stack);
  }
  // Items keep the order they were added in, so index 0 is the rifle and 1 the club. The reference
  // points into a vector, and adding another weapon may leave it dangling.
  WeaponObject& Weapon(size_t index = 0) { return mPlayer.mInventory.mWeapons[index]; }
  AmmoObject& Stack(size_t index = 0) { return mPlayer.mInventory.mAmmoStacks[index]; }
  Magazine& RifleMagazine()
  {
    // The magazine belongs to the weapon type, not to one rifle, so a change applies to every
    // rifle of this arsenal until the bench is gone.
    return const_cast<Magazine&>(*mArsenal.Type(FixtureArsenal::eRifle).GetMagazine());
  }
  // The rifle selected with `loaded` ball rounds in it and ball chosen for the next reload.
  void Arm(uint32_t loaded)
  {
    mPlayer.mInventory.mSelectedWeapon = kRifleID;
    Weapon().mAmmo = loaded > 0 ? FixtureArsenal::Ammo(FixtureArsenal::eBall) : AmmoRef();
    // Loaded rounds are not taken from the stack: Arm(5) beside 30 in the stack makes 35 in all.
    Weapon().mAmmoCount = loaded;
    mPlayer.mInventory.mChosenAmmo = FixtureArsenal::Ammo(FixtureArsenal::eBall);
  }
  // Frames of simulated time, the attack key held or not.
  void Play(float seconds, bool attack = false)
  {
    // Runs whole frames until the time is reached, so Play(kFrame) is exactly one update.
    for (float t = 0.0f; t < seconds; t += kFrame)
      mWeapon.Update(attack, kFrame);
  }
  size_t Count(int id, int sub) const
  {
    return size_t(std::count(mSent.begin(), mSent.end(), std::pair<int, int>(id, sub)));
  }

  // Declared before the player, so it is destroyed after it and the weapon types outlive their
  // user.
  FixtureArsenal mArsenal;
  LocalPlayer mPlayer;
  // Refers into this bench's own player, and mSend holds the bench's address, so a copied bench
  // would still drive and report to the first one.
  WeaponControl& mWeapon = mPlayer.mWeapon;
  std::vector<std::pair<int, int>> mSent;
};

// The bench is a class of its own, so a test can also build fresh ones in a loop.
class WeaponControlTest : public testing::Test, public WeaponBench
{
};
} // namespace

TEST_F(WeaponControlTest, AMagazineReloadReturnsTheRoundsThenLoadsAfterTheReloadTime)
{
  Arm(5);
  RifleMagazine().mReloadTime = 1.0f;
  mWeapon.RequestReload();
  // The first frame already unloads: the 5 rounds go back to the stack, 30 + 5 = 35, before
  // anything is loaded.
  Play(kFrame);
  ASSERT_EQ(mSent, (std::vector<std::pair<int, int>>{{eReloadWeapon, eReload}}));
  EXPECT_EQ(Weapon().mAmmoCount, 0u);
  EXPECT_EQ(Stack().mCount, 35u);
  // With the first frame this is still short of the 1 s reload time; the next 0.2 s pass it.
  Play(0.9f);
  EXPECT_EQ(Count(eReloadWeapon, eChangeAmmo), 0u) << "loaded before the reload time";
  Play(0.2f);
  EXPECT_EQ(Count(eReloadWeapon, eChangeAmmo), 1u);
  // A full magazine of 10 leaves the stack: 35 - 10 = 25.
  EXPECT_EQ(Weapon().mAmmoCount, 10u);
  EXPECT_EQ(Stack().mCount, 25u);
  EXPECT_EQ(mWeapon.mState, WeaponControl::eReady);
}

TEST_F(WeaponControlTest, ASingleLoadWeaponLoadsOneCartridgePerReloadTimeAndAnAttackCutsItShort)
{
  Arm(3);
  RifleMagazine().mIndivualReload = true;
  RifleMagazine().mClipSize = 8;
  RifleMagazine().mReloadTime = 0.5f;
  mWeapon.RequestReload();
  Play(0.4f);
  EXPECT_EQ(Count(eReloadWeapon, eChangeAmmo), 0u);
  Play(0.2f);
  EXPECT_EQ(Count(eReloadWeapon, eChangeAmmo), 1u);
  // The four cartridges left need about 2 s, so 4 s also shows that loading stops at the clip
  // size: 3 + 5 = 8.
  Play(4.0f);
  EXPECT_EQ(Count(eReloadWeapon, eChangeAmmo), 5u);
  EXPECT_EQ(Weapon().mAmmoCount, 8u);
  EXPECT_EQ(Stack().mCount, 25u);
  // Loading singly keeps the rounds already in the weapon, so no unload message is sent.
  EXPECT_EQ(Count(eReloadWeapon, eReload), 0u);

  // Again from 3, with the attack held during the second cartridge.
  Arm(3);
  mSent.clear();
  mWeapon.RequestReload();
  Play(0.6f);
  ASSERT_EQ(Count(eReloadWeapon, eChangeAmmo), 1u);
  // One frame of attack both ends the reload and fires.
  Play(kFrame, true);
  EXPECT_EQ(mWeapon.mState, WeaponControl::eReady);
  EXPECT_EQ(Count(eWeaponFire, eProjectileFire), 1u);
  EXPECT_EQ(Weapon().mAmmoCount, 3u); // 3 + 1 loaded - 1 fired
  Play(2.0f);
  EXPECT_EQ(Count(eReloadWeapon, eChangeAmmo), 1u) << "the reload went on after the attack";
}

TEST_F(WeaponControlTest, AShotSendsItsMessageUsesARoundAndHoldingFiresAtTheAttackTime)
{
  Arm(10);
  mWeapon.mShotTime = Callback<int32_t()>(nullptr, [](void*) { return int32_t(1234); });
  mArsenal.Attack(FixtureArsenal::eRifle).mAttackTime = 0.25f;
  // The first shot leaves at once; the attack time is waited out after a shot, not before it.
  mWeapon.Update(true, kFrame);
  ASSERT_EQ(Count(eWeaponFire, eProjectileFire), 1u);
  EXPECT_EQ(Weapon().mAmmoCount, 9u);
  Play(1.1f, true); // four more attack times and a few frames
  EXPECT_EQ(Count(eWeaponFire, eProjectileFire), 5u);
  EXPECT_EQ(Weapon().mAmmoCount, 5u);
}

TEST_F(WeaponControlTest, TheShotMessageCarriesTheClockSeedViewEyeAndVelocity)
{
  Arm(10);
  std::vector<PacketData> messages;
  // The bench's own callback drops everything after two bytes, so whole packets are kept here.
  mPlayer.mSend = Callback<void(PacketData)>(&messages, [](void* list, PacketData message) {
    static_cast<std::vector<PacketData>*>(list)->push_back(std::move(message));
  });
  mWeapon.mShotTime = Callback<int32_t()>(nullptr, [](void*) { return int32_t(1234); });
  mPlayer.mVelocity = Fpt3(1.0f, 2.0f, 3.0f);
  mWeapon.Update(true, kFrame);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].mData.size(), 54u);
  // Skips the id and sub-type bytes, so decoding starts at the packet's fields.
  messages[0].mPosition = 2;
  ProjectileFirePacket shot;
  ASSERT_EQ(Decode(messages[0], shot), 0);
  EXPECT_EQ(shot.mClientClock, 1234);
  EXPECT_EQ(shot.mWeaponInvID, kRifleID);
  EXPECT_GE(shot.mSpreadSeed, 0);
  EXPECT_LE(shot.mSpreadSeed, Random::kMax);
  EXPECT_EQ(shot.mMuzzle, mPlayer.EyeMatrix().mPos);
  EXPECT_EQ(shot.mShooterVelocity, Fpt3(1.0f, 2.0f, 3.0f));
}

TEST_F(WeaponControlTest, NextWeaponAfterTheLastSelectsNoneAndEverySwapIsSent)
{
  Inventory& inventory = mPlayer.mInventory;
  inventory.mSelectedWeapon = kRifleID;
  // No weapon, id 0, is a position of its own between the club and the rifle, so each full round
  // takes three steps in either direction.
  const std::vector<std::pair<int, uint32_t>> steps = {
    {1, kClubID}, {1, 0}, {1, kRifleID}, {-1, 0}, {-1, kClubID}, {-1, kRifleID}};
  for (const auto& [direction, expected] : steps)
  {
    mWeapon.CycleWeapon(direction);
    EXPECT_EQ(inventory.mSelectedWeapon, expected) << "direction " << direction;
  }
  // Putting the weapon away is sent as a swap too, so all six steps count.
  EXPECT_EQ(Count(eReloadWeapon, eWeaponSwap), steps.size());
  // The rifle's own rounds are chosen for its next reload, none for the club.
  EXPECT_EQ(inventory.mChosenAmmo, FixtureArsenal::Ammo(FixtureArsenal::eBall));
  // The last step ended on the rifle, so this one selects the club.
  mWeapon.CycleWeapon(1);
  EXPECT_EQ(inventory.mChosenAmmo, AmmoRef());
}

TEST_F(WeaponControlTest, TheAmmunitionCycleWalksTheStacksOfTheMagazinesType)
{
  AddStack(FixtureArsenal::eShot, 201, 5);
  AddStack(FixtureArsenal::eHook, 202, 5);
  Arm(0);
  Inventory& inventory = mPlayer.mInventory;
  // Arm chooses ball, so the choice is cleared after it to start the walk from none.
  inventory.mChosenAmmo = AmmoRef();
  const std::vector<std::pair<int, AmmoRef>> steps = {
    {1, FixtureArsenal::Ammo(FixtureArsenal::eBall)}, {1, FixtureArsenal::Ammo(FixtureArsenal::eShot)},
    {1, FixtureArsenal::Ammo(FixtureArsenal::eHook)}, {1, AmmoRef()},
    {-1, FixtureArsenal::Ammo(FixtureArsenal::eHook)}, {-1, FixtureArsenal::Ammo(FixtureArsenal::eShot)}};
  for (const auto& [direction, expected] : steps)
  {
    mWeapon.CycleAmmo(direction);
    EXPECT_EQ(inventory.mChosenAmmo, expected) << "direction " << direction;
  }
}

TEST_F(WeaponControlTest, ChoosingOtherAmmunitionUnloadsTheOldRoundsFirst)
{
  AddStack(FixtureArsenal::eShot, 201, 20);
  Arm(4);
  // Changes only the choice; the 4 ball rounds stay in the rifle until the reload.
  mWeapon.CycleAmmo(1);
  ASSERT_EQ(mPlayer.mInventory.mChosenAmmo, FixtureArsenal::Ammo(FixtureArsenal::eShot));
  mWeapon.RequestReload();
  Play(2.0f);
  ASSERT_EQ(mSent, (std::vector<std::pair<int, int>>{{eReloadWeapon, eReload}, {eReloadWeapon, eChangeAmmo}}));
  EXPECT_EQ(Weapon().mAmmo, FixtureArsenal::Ammo(FixtureArsenal::eShot));
  EXPECT_EQ(Weapon().mAmmoCount, 10u);
  // The ball stack gets its 4 rounds back, 30 + 4 = 34, and the shot stack gives up 10 of its 20.
  EXPECT_EQ(Stack(0).mCount, 34u);
  EXPECT_EQ(Stack(1).mCount, 10u);
}

TEST_F(WeaponControlTest, ATiredShotKicksHarderAndItsKickLastsLonger)
{
  Arm(10);
  mArsenal.Attack(FixtureArsenal::eRifle).mRecoil = 1.0f;
  mArsenal.Attack(FixtureArsenal::eRifle).mRecoilDecay = 0.4f;
  mWeapon.Update(true, kFrame);
  const float freshKick = mWeapon.mRecoilKick;
  // The control's decay is a rate per second, so kick divided by rate is the duration; the
  // attack's mRecoilDecay is that duration in seconds.
  const float freshDuration = mWeapon.mRecoilKick / mWeapon.mRecoilDecay;

  LocalPlayer tired;
  tired.mInventory = mPlayer.mInventory;
  tired.mVitals.mEndurance = 20.0f;
  // The bench was seeded with 1 before its first shot too, so both shots draw the same numbers and
  // only the endurance tells them apart.
  Random::Seed(1);
  tired.mWeapon.Update(true, kFrame);
  EXPECT_FLOAT_EQ(tired.mWeapon.mRecoilKick / freshKick, 2.5f);
  EXPECT_FLOAT_EQ(tired.mWeapon.mRecoilKick / tired.mWeapon.mRecoilDecay / freshDuration, 2.25f);
  EXPECT_NEAR(freshDuration, 0.4f, 1e-5f);

  // The kick lifts the view and is gone after its duration with a still mouse.
  const float pitch = tired.mPitch;
  // The tired kick lasts 0.4 x 2.25 = 0.9 s; the extra 0.05 s covers rounding to whole frames.
  for (float t = 0.0f; t < 0.4f * 2.25f + 0.05f; t += kFrame)
    tired.mWeapon.UpdateRecoil(kFrame, 0.0f, 0.0f);
  // Pitch grows downwards, so a lifted view has the smaller value.
  EXPECT_LT(tired.mPitch, pitch);
  EXPECT_EQ(tired.mWeapon.mRecoilKick, 0.0f);
}

TEST_F(WeaponControlTest, AKickWithoutDecayTimeIsGoneAtOnce)
{
  Arm(10);
  // No decay rate can be had from dividing by a time of zero, and a negative time would make the
  // kick grow.
  for (float decay : {0.0f, -1.0f})
  {
    mArsenal.Attack(FixtureArsenal::eRifle).mRecoilDecay = decay;
    // Clears the wait left by the previous pass, or the second shot would not be fired.
    mWeapon.mTimer = 0.0f;
    mWeapon.Update(true, kFrame);
    EXPECT_EQ(mWeapon.mRecoilKick, 0.0f) << decay;
    const float pitch = mPlayer.mPitch;
    mWeapon.UpdateRecoil(kFrame, 0.0f, 0.0f);
    EXPECT_EQ(mPlayer.mPitch, pitch);
  }
}

TEST_F(WeaponControlTest, OnlyWornWeaponsMisfireAndARuinedOneFailsSevenShotsInTen)
{
  const int shots = 4000;
  // The bounds are shares of attempts that fire. For a ruined weapon 0.3 is expected; over 4000
  // attempts the standard deviation is about 0.007, so 0.03 either way is roughly four of them.
  for (auto [condition, low, high] : {std::tuple{1.0f, 1.0, 1.0}, {0.33f, 1.0, 1.0}, {0.0f, 0.27, 0.33}})
  {
    // Loads a round for every attempt, so an empty magazine can't be taken for a misfire.
    Arm(uint32_t(shots));
    Weapon().mCondition = condition;
    mSent.clear();
    for (int i = 0; i < shots; ++i)
    {
      mWeapon.mTimer = 0.0f;
      mWeapon.Update(true, kFrame);
    }
    const double fired = double(Count(eWeaponFire, eProjectileFire)) / shots;
    EXPECT_GE(fired, low) << condition;
    EXPECT_LE(fired, high) << condition;
  }
}

// Odd weapons and stacks: the weapon returns to ready in bounded time and nothing crashes.
TEST_F(WeaponControlTest, OddWeaponsAndVanishingStacksNeverLeaveTheWeaponStuck)
{
  struct Case
  {
    const char* mName;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*mSetUp)(WeaponBench&);
  };
  const Case cases[] = {
    {"magazine names no ammunition", [](WeaponBench& b) { b.RifleMagazine().mAmmoType = -1; }},
    {"clip size 0", [](WeaponBench& b) { b.RifleMagazine().mClipSize = 0; }},
    {"single load, clip size 0",
     [](WeaponBench& b) {
       b.RifleMagazine().mClipSize = 0;
       b.RifleMagazine().mIndivualReload = true;
     }},
    {"attack time 0", [](WeaponBench& b) { b.mArsenal.Attack(FixtureArsenal::eRifle).mAttackTime = 0.0f; }},
    {"stack gone mid-reload", [](WeaponBench& b) { b.mPlayer.mInventory.mAmmoStacks.clear(); }},
  };
  for (const Case& c : cases)
  {
    // Each case changes shared weapon types or the stacks, so it gets a bench of its own.
    WeaponBench bench;
    bench.Arm(2);
    bench.mWeapon.RequestReload();
    bench.Play(4 * kFrame); // unloaded, and waiting to load
    // The change strikes between unloading and loading, when the control has already begun a
    // reload on the old values.
    c.mSetUp(bench);
    bench.Play(3.0f, true);
    bench.Play(3.0f);
    EXPECT_EQ(bench.mWeapon.mState, WeaponControl::eReady) << c.mName;
    EXPECT_EQ(bench.mWeapon.mStep, WeaponControl::eIdle) << c.mName;
  }
}
TEST_F(WeaponControlTest, ABeltFedWeaponFiresFromTheStackAndOneWithoutAMagazineFailsToFire)
{
  AddWeapon(FixtureArsenal::eBeltGun, 102);
  AddWeapon(FixtureArsenal::eBare, 103);
  mPlayer.mInventory.mSelectedWeapon = 102;
  // The ammunition type is set but no rounds are loaded, so the shot must come out of the stack:
  // 30 - 1 = 29.
  Weapon(2).mAmmo = FixtureArsenal::Ammo(FixtureArsenal::eBall);
  mWeapon.Update(true, kFrame);
  EXPECT_EQ(Count(eWeaponFire, eProjectileFire), 1u);
  EXPECT_EQ(Stack().mCount, 29u);

  mPlayer.mInventory.mSelectedWeapon = 103;
  Weapon(3).mAmmo = FixtureArsenal::Ammo(FixtureArsenal::eBall);
  // Without this the wait after the belt gun's shot would hide whether the bare weapon can fire.
  mWeapon.mTimer = 0.0f;
  mWeapon.Update(true, kFrame);
  EXPECT_EQ(Count(eWeaponFire, eProjectileFire), 1u);
  EXPECT_EQ(Stack().mCount, 29u);
  EXPECT_GT(mWeapon.mTimer, 0.0f) << "a failure costs the attack time";
}

TEST_F(WeaponControlTest, AMeleeSwingAtNothingSendsNoHit)
{
  mPlayer.mInventory.mSelectedWeapon = kClubID;
  std::vector<PacketData> messages;
  mPlayer.mSend = Callback<void(PacketData)>(&messages, [](void* list, PacketData message) {
    static_cast<std::vector<PacketData>*>(list)->push_back(std::move(message));
  });
  mWeapon.Update(true, kFrame);
  // The swing itself is still reported, with its hit flag off.
  ASSERT_EQ(messages.size(), 1u);
  messages[0].mPosition = 2;
  MeleeAttackPacket swing;
  ASSERT_EQ(Decode(messages[0], swing), 0);
  EXPECT_EQ(swing.mWeaponInvID, kClubID);
  EXPECT_FALSE(swing.mHit);

  // Too tired to swing: nothing.
  mPlayer.mVitals.mEndurance = 4.0f;
  // With the wait cleared, low endurance is what stops the second swing.
  mWeapon.mTimer = 0.0f;
  mWeapon.Update(true, kFrame);
  EXPECT_EQ(messages.size(), 1u);
}

} // namespace WeaponControlTests
