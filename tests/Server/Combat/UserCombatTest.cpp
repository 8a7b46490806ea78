// Weapon fire as players send it over loopback: a rifle shot that kills a wolf (the other player
// sees the shot), a club that kills the other player, an explosive round that blasts the ground
// for everyone, and the shots and swings the server refuses.

#include "CombatTestWorld.h"
#include "Support/FixtureArsenal.h"
#include "Server/Combat/ProjectileManager.h"
#include "Shared/Protocol/PlayerMessages.h"
#include "Shared/Content/MaterialData.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/CombatMessages.h"
#include "Shared/Protocol/UserMessages.h"
#include "Shared/Protocol/NPCMessages.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// Two players stand 2 units apart, the shooter with id 7 and the watcher with id 8, each with a
// headless client. A test arms the shooter directly on the server, sends an encoded packet from
// its client and runs steps until the server has dealt with it. It then checks the server's state
// and what the watcher's client was told. StepUntil waits for something to happen, while Settle is
// for cases in which nothing may.
class UserCombatTest : public CombatServerTest
{
protected:
  void SetUp() override
  {
    CombatServerTest::SetUp();
    GameRules::Instance().mBulletGravity = 0.0f;
    GameRules::Instance().mBulletDrag = 0.0f;
    gProjectiles = &mProjectiles;
    // Eight materials, so that 5 and 6, whose mining levels the voxel swings depend on, exist.
    for (int32_t value = 0; value < 8; ++value)
    {
      auto* material = new MaterialData();
      material->mName = material->mEditorName = "m" + std::to_string(value);
      mMaterials.AddMaterial(material);
    }
    gMaterials = &mMaterials;
    AddAvatar(Model("disc.tkel"));
    mShooter = PlayerAt(7, Fpt3(10, 10, 1));
    // Each client has to be picked up right after its PlayerAt, while it is still the last in the
    // list.
    mShooterClient = mClients.back().get();
    mWatcher = PlayerAt(8, Fpt3(12, 10, 1));
    mWatcherClient = mClients.back().get();
  }
  void TearDown() override
  {
    // Both globals point to members of the fixture and are cleared before those are destroyed.
    gMaterials = nullptr;
    gProjectiles = nullptr;
    CombatServerTest::TearDown();
  }

  ::Player& Shooter() { return *mShooter->GetPlayer(); }
  // A weapon of the type in the shooter's hands, loaded with rounds of the sub-type.
  WeaponObject& Arm(FixtureArsenal::Weapon type, FixtureArsenal::SubType sub = FixtureArsenal::eBall,
                    uint32_t rounds = 5)
  {
    // The weapon skips the protocol and starts at condition 1, the value from which the tests
    // reckon wear.
    Shooter().AddWeapon(type, 1.0f);
    // Refers to the entry in the shooter's own list, so it must not be used after RemoveObject;
    // the tests arm anew for each case.
    WeaponObject& weapon = Shooter().mWeapons.back();
    weapon.mAmmo = FixtureArsenal::Ammo(sub);
    weapon.mAmmoCount = rounds;
    return weapon;
  }
  // A shot straight down from above the point, fired at the server's clock.
  static ProjectileFirePacket ShotDownAt(const WeaponObject& weapon, Fpt3 point)
  {
    // Sending the current clock makes the latency about zero, so the round gets no catch-up worth
    // mentioning.
    return ClientActions::Shot(weapon.mInvID, point + Fpt3(0, 0, 6), kDown, int32_t(gGameClock));
  }
  // A swing from beside the shooter along x that hit the target at the point.
  static MeleeAttackPacket Blow(const WeaponObject& weapon, uint8_t kind, int32_t target, Fpt3 point)
  {
    // The start and direction stay fixed whatever the target; only the claimed hit point and
    // target vary.
    return ClientActions::Strike(weapon.mInvID, Fpt3(10, 10, 2), Fpt3(1, 0, 0), kind, target, point);
  }
  // Runs engine steps (users, projectiles, NPCs) until done.
  bool StepUntil(const std::function<bool()>& done)
  {
    return PumpUntil(
      [&] {
        // The clock counts milliseconds and Calc takes seconds, so 10 here and 0.01 below are the
        // same tick and must change together.
        gGameClock += 10;
        // Packets are handled before the projectiles move, so a shot that arrives in this step
        // already flies in it.
        Poll();
        mProjectiles.Calc(0.01f);
        mNPCs->Calc(0.01f);
      },
      done);
  }
  // Runs steps until the server has handled everything the shooter sent so far (a chat line
  // sent after it has reached the other player), then a few more for what must not happen.
  void Settle()
  {
    // Counted before the chat line is sent, so that only a new line can end the wait.
    size_t heard = mWatcherClient->Count(UserMessages::eConsole);
    // This works because the server handles one client's messages in the order sent: once the chat
    // line is through, so is the packet before it.
    mShooterClient->Send(Encode(ChatPacket{"fence"}));
    auto step = [&] {
      gGameClock += 10;
      Poll();
      mProjectiles.Calc(0.01f);
    };
    // A failed ASSERT leaves only this helper, and the calling test goes on with its checks.
    ASSERT_TRUE(PumpUntil(step, [&] { return mWatcherClient->Count(UserMessages::eConsole) > heard; }));
    for (int more = 0; more < 10; ++more)
      step();
  }
  static std::vector<std::vector<uint8_t>> Received(const HeadlessClient& client, uint8_t id, uint8_t sub)
  {
    std::vector<std::vector<uint8_t>> found;
    for (const std::vector<uint8_t>& bytes : client.Messages())
      if (bytes.size() > 1 && bytes[0] == id && bytes[1] == sub)
        found.push_back(bytes);
    return found;
  }
  // Solid voxels in the box of world units around the centre.
  size_t SolidCells(Ipt3 centre, int32_t reach)
  {
    size_t solid = 0;
    // Steps of 2 match the voxel edge, so each voxel is counted once: a reach of 6 gives 7 samples
    // per axis, 343 in all.
    for (int32_t x = -reach; x <= reach; x += 2)
      for (int32_t y = -reach; y <= reach; y += 2)
        for (int32_t z = -reach; z <= reach; z += 2)
          solid += mVoxels.GetVoxelAt(centre + Ipt3(x, y, z)) > 4 ? 1 : 0;
    return solid;
  }
  template <class Message>
  static Message Read(const std::vector<uint8_t>& bytes)
  {
    PacketData reader(bytes.data(), uint32_t(bytes.size()));
    // The id and sub-id were already matched by Received, and the decoder starts after them.
    reader.mPosition = 2;
    Message message;
    // An EXPECT, since ASSERT cannot be used in a function that returns a value; after a failed
    // decode the message still goes back to the caller.
    EXPECT_EQ(CombatMessages::Decode(reader, message), 0);
    return message;
  }

  FixtureArsenal mArsenal;
  ProjectileManager mProjectiles;
  MaterialManager mMaterials;
  User* mShooter = nullptr;
  HeadlessClient* mShooterClient = nullptr;
  User* mWatcher = nullptr;
  HeadlessClient* mWatcherClient = nullptr;
};

TEST_F(UserCombatTest, ARifleShotKillsAWolfAndTheOtherPlayerSeesIt)
{
  // The fixture wolf's animations have no bounds, which rays cannot hit: it wears the disc.
  Type("wolf").mHP = 30.0f;
  // The type must be changed before Spawn, so that the wolf is created with this health and model.
  Type("wolf").mModelName = Model("disc.tkel");
  NPC* wolf = Spawn("wolf", Fpt3(14, 14, 0));
  ASSERT_NE(wolf, nullptr);
  WeaponObject& rifle = Arm(FixtureArsenal::eRifle);

  // The shot comes before the wolf's next step, so it stands where the shooter aimed.
  mShooterClient->Send(Encode(ShotDownAt(rifle, Fpt3(14.5f, 14.5f, 0))));
  // PollUntil handles the network only; the wolf and the round stay put until StepUntil below.
  ASSERT_TRUE(PollUntil([&] { return Shooter().mRoundStats.mBulletsFired == 1; }));
  // The wolf dies on the server before the clients hear of it, so the wait also covers the death
  // message to the watcher and the experience to the shooter.
  ASSERT_TRUE(StepUntil([&] {
    return !wolf->mAlive && mWatcherClient->Count(NPCMessages::kNPCMessage, NPCMessages::eDeath) > 0 &&
           mShooterClient->Count(PlayerMessages::ePlayerStatus, UserMessages::eExperience) > 0;
  })) << mLog.Text();
  EXPECT_EQ(rifle.mAmmoCount, 4u);
  // One shot costs 0.01 of the rifle's condition.
  EXPECT_FLOAT_EQ(rifle.mCondition, 0.99f);
  EXPECT_EQ(Shooter().mRoundStats.mBulletsFired, 1);
  EXPECT_EQ(Shooter().mLifetimeStats.mBulletsFired, 1);
  EXPECT_LT(Shooter().mEndurance, Player::kMaxVital) << "the shot's endurance, regaining since";

  std::vector<std::vector<uint8_t>> shots = Received(*mWatcherClient, UserMessages::eWeaponFireEvent, CombatMessages::eShot);
  ASSERT_EQ(shots.size(), 1u);
  CombatMessages::Shot shot = Read<CombatMessages::Shot>(shots[0]);
  EXPECT_EQ(shot.mShooter, 7);
  EXPECT_EQ(shot.mSeed, 99);
  EXPECT_EQ(shot.mWeaponType, int32_t(FixtureArsenal::eRifle));
  EXPECT_EQ(shot.mAmmo, FixtureArsenal::Ammo(FixtureArsenal::eBall).Packed());
  EXPECT_FLOAT_EQ(shot.mCondition, 1.0f) << "the condition before the shot's wear";
  EXPECT_EQ(mShooterClient->Count(UserMessages::eWeaponFireEvent, CombatMessages::eShot), 0u) << "not back to the shooter";
}

TEST_F(UserCombatTest, AClubKillsTheOtherPlayer)
{
  WeaponObject& club = Arm(FixtureArsenal::eClub);
  // Below the damage of one blow, so a single swing decides the test.
  mWatcher->GetPlayer()->mHealth = 5.0f;
  mShooterClient->Send(Encode(Blow(club, CombatMessages::eHitPlayer, 8, Fpt3(12, 10, 1))));
  ASSERT_TRUE(StepUntil([&] {
    return !mWatcher->GetPlayer()->mAlive &&
           mWatcherClient->Count(PlayerMessages::ePlayerStatus, PlayerMessages::eLifeState) > 0 &&
           mWatcherClient->Count(UserMessages::eWeaponFireEvent, CombatMessages::eSwing) > 0;
  })) << mLog.Text();
  EXPECT_TRUE(mLog.Contains("user8 was killed by user7"));
  // The killer is still connected, so the death is credited to it, in the log, the cause and the
  // melee kills.
  EXPECT_EQ(mWatcher->GetPlayer()->mDeathCause, uint32_t(User::eKilledByPlayer));
  EXPECT_EQ(Shooter().mRoundStats.mMeleeSwings, 1);
  EXPECT_EQ(Shooter().mLifetimeStats.mMeleeKills, 1);
  EXPECT_FLOAT_EQ(club.mCondition, 0.9f);
  CombatMessages::Swing swing =
    Read<CombatMessages::Swing>(Received(*mWatcherClient, UserMessages::eWeaponFireEvent, CombatMessages::eSwing)[0]);
  EXPECT_EQ(swing.mAttacker, 7);
  EXPECT_EQ(swing.mKind, CombatMessages::eHitPlayer);
  EXPECT_EQ(swing.mTarget, 8);
}

TEST_F(UserCombatTest, AnExplosiveRoundBlastsTheGroundForEveryone)
{
  mMap.mNoise.Build();
  WeaponObject& rifle = Arm(FixtureArsenal::eRifle, FixtureArsenal::eExplosive);
  // Must be counted before the shot is sent, for comparison with the ground after the blast.
  const size_t before = SolidCells(Ipt3(30, 30, -1), 6);
  mShooterClient->Send(Encode(ShotDownAt(rifle, Fpt3(30.5f, 30.5f, 0))));
  ASSERT_TRUE(StepUntil([&] {
    // Unlike the shot event, the blast goes to the shooter too, whose client has to change its
    // ground like the others.
    return mShooterClient->Count(UserMessages::ePlacedCubes, CombatMessages::kCubesDamagedSub) == 1 &&
           mWatcherClient->Count(UserMessages::ePlacedCubes, CombatMessages::kCubesDamagedSub) == 1;
  })) << mLog.Text();
  EXPECT_LT(SolidCells(Ipt3(30, 30, -1), 6), before);
  CombatMessages::CubesDamaged blast = Read<CombatMessages::CubesDamaged>(
    Received(*mWatcherClient, UserMessages::ePlacedCubes, CombatMessages::kCubesDamagedSub)[0]);
  EXPECT_GE(blast.mExtent, 5);
  // The blast is centred on the unit cell that was hit, the topmost one of the ground.
  EXPECT_NEAR(blast.mCentre.mZ, -1.0f, 1e-3f);
}

// Each case arms a fresh weapon, builds a valid shot and lets mChange spoil one thing in the
// player, the weapon or the packet. A null mLogged means that no log line is looked for.
TEST_F(UserCombatTest, RefusedShotsLaunchNothingAndTakeNothing)
{
  const struct
  {
    const char* mName;
    FixtureArsenal::Weapon mWeapon;
    std::function<void(::Player&, WeaponObject&, ProjectileFirePacket&)> mChange;
    const char* mLogged;
  } cases[] = {
    {"wrong ammunition", FixtureArsenal::eRifle,
     [](::Player&, WeaponObject& weapon, ProjectileFirePacket&) { weapon.mAmmo = AmmoRef(3, 0); },
     "Player fired with incorrect ammo type for weaponuser7"},
    {"empty magazine", FixtureArsenal::eRifle,
     [](::Player&, WeaponObject& weapon, ProjectileFirePacket&) { weapon.mAmmoCount = 0; },
     "Player fired with no ammo (a)user7"},
    {"no ammunition stack", FixtureArsenal::eBeltGun, [](::Player&, WeaponObject&, ProjectileFirePacket&) {},
     "Player fired with no ammo (c)user7"},
    {"a weapon type without attacks", FixtureArsenal::eStick, [](::Player&, WeaponObject&, ProjectileFirePacket&) {},
     "Weapon type stick has no attack mode"},
    {"an attack without a magazine", FixtureArsenal::eBare, [](::Player&, WeaponObject&, ProjectileFirePacket&) {},
     "Weapon type bare fires without a magazine"},
    {"a melee weapon", FixtureArsenal::eClub, [](::Player&, WeaponObject&, ProjectileFirePacket&) {}, nullptr},
    {"not held", FixtureArsenal::eRifle,
     [](::Player&, WeaponObject&, ProjectileFirePacket& packet) { packet.mWeaponInvID += 1000; }, nullptr},
    {"a zero quaternion", FixtureArsenal::eRifle,
     [](::Player&, WeaponObject&, ProjectileFirePacket& packet) { std::fill_n(packet.mRotation, 4, 0.0f); }, nullptr},
    {"a muzzle far from the player", FixtureArsenal::eRifle,
     [](::Player&, WeaponObject&, ProjectileFirePacket& packet) { packet.mMuzzle = Fpt3(60, 10, 1); }, nullptr},
    {"a dead player", FixtureArsenal::eRifle,
     [](::Player& player, WeaponObject&, ProjectileFirePacket&) { player.mAlive = false; }, nullptr},
  };
  for (const auto& c : cases)
  {
    WeaponObject& weapon = Arm(c.mWeapon);
    ProjectileFirePacket packet = ShotDownAt(weapon, Fpt3(11, 10, 0));
    c.mChange(Shooter(), weapon, packet);
    // Read after mChange, because the empty magazine case sets the count to 0 itself.
    uint32_t rounds = weapon.mAmmoCount;
    mShooterClient->Send(Encode(packet));
    Settle();
    // The counter is never reset, so it must stay at 0 through all the cases.
    EXPECT_EQ(Shooter().mRoundStats.mBulletsFired, 0) << c.mName;
    EXPECT_EQ(weapon.mAmmoCount, rounds) << c.mName;
    EXPECT_EQ(weapon.mCondition, 1.0f) << c.mName;
    if (c.mLogged != nullptr)
    {
      EXPECT_TRUE(mLog.Contains(c.mLogged)) << c.mName << mLog.Text();
    }
    // Undoes the dead player case, which would otherwise make the next shot fail for the wrong
    // reason.
    Shooter().mAlive = true;
    Shooter().RemoveObject(weapon.mInvID);
  }
  // Here weapon and packet are valid, and only the pending correction makes the server refuse.
  mShooter->mPendingCorrections = 1;
  WeaponObject& rifle = Arm(FixtureArsenal::eRifle);
  mShooterClient->Send(Encode(ShotDownAt(rifle, Fpt3(11, 10, 0))));
  Settle();
  EXPECT_EQ(rifle.mAmmoCount, 5u) << "while a correction is pending";
  // The watcher's messages pile up over the whole test, so this covers each case of the loop as
  // well.
  EXPECT_EQ(mWatcherClient->Count(UserMessages::eWeaponFireEvent, CombatMessages::eShot), 0u);
}

TEST_F(UserCombatTest, TheShotsLatencyIsClampedFromZeroTo400Milliseconds)
{
  // The catch-up reads past ticks, so the clock ring has to be full before the first shot.
  for (int32_t step = 0; step < ServerNPCManager::kClockHistorySize + 5; ++step)
    Step();
  const struct
  {
    int32_t mClientBehind; // ms
    float mTravel;         // beyond the muzzle's offset: 1000 units a second for the latency and one tick
  } cases[] = {{1000, 410.0f}, {-500, 0.0f}};
  for (const auto& c : cases)
  {
    WeaponObject& rifle = Arm(FixtureArsenal::eRifle);
    mShooterClient->Send(Encode(
      ClientActions::Shot(rifle.mInvID, Fpt3(10, 10, 20), Fpt3(1, 0, 0), int32_t(gGameClock) - c.mClientBehind)));
    // Only the network is polled, so the round has not been stepped yet and its place shows the
    // catch-up alone: x = 10 + 2 + 410 = 422 in the first case.
    ASSERT_TRUE(PollUntil([&] { return !mProjectiles.Projectiles().empty(); })) << c.mClientBehind;
    EXPECT_NEAR(mProjectiles.Projectiles().front()->mModelView.mPos.mX, 12.0f + c.mTravel, 2.0f) << c.mClientBehind;
    // Steps of a full second use up the round's lifetime quickly, leaving the list empty for the
    // next case.
    while (!mProjectiles.Projectiles().empty())
      mProjectiles.Calc(1.0f);
  }
}

TEST_F(UserCombatTest, AWornClubStrikesSofterAndOnlyWithinReach)
{
  Object* crate = Place("plain", Fpt3(12, 11, 1));
  ASSERT_NE(crate, nullptr);
  const float objectScale = GameRules::Instance().mPlayerVsObjectDamage;
  const struct
  {
    const char* mName;
    float mCondition; // before the blow's wear of 0.1
    Fpt3 mTargetAt;
    float mLoss;
  } cases[] = {
    {"a sound club", 1.0f, Fpt3(12, 11, 1), FixtureArsenal::kClubPiercing + FixtureArsenal::kClubBlunt},
    {"worn to 0.13", 0.23f, Fpt3(12, 11, 1),
     FixtureArsenal::kClubPiercing * 0.58f + FixtureArsenal::kClubBlunt * 0.76f},
    {"out of reach", 1.0f, Fpt3(60, 11, 1), 0.0f},
  };
  size_t swings = 0;
  for (const auto& c : cases)
  {
    // The crate moves along with the claimed hit point, so the far case fails on distance and not
    // because the point misses the target.
    crate->mModelView.mPos = c.mTargetAt;
    crate->mHP = 100.0f;
    WeaponObject& club = Arm(FixtureArsenal::eClub);
    club.mCondition = c.mCondition;
    mShooterClient->Send(Encode(Blow(club, CombatMessages::eHitObject, crate->mID, c.mTargetAt)));
    Settle();
    EXPECT_NEAR(100.0f - crate->mHP, c.mLoss * objectScale, 1e-3f) << c.mName;
    // A refused blow is not relayed, so the expected total grows only for blows that do damage.
    swings += c.mLoss > 0.0f ? 1 : 0;
    EXPECT_EQ(mWatcherClient->Count(UserMessages::eWeaponFireEvent, CombatMessages::eSwing), swings) << c.mName;
    Shooter().RemoveObject(club.mInvID);
  }
}

TEST_F(UserCombatTest, TiredSwingsStrikeAndSwingsReachOnlyVoxelsInsideTheMap)
{
  // The manager hands out const materials, hence the cast. The club breaks level 1 but not level
  // 3.
  const_cast<MaterialData*>(mMaterials.GetMaterial(5))->mMiningLevel = 3;
  const_cast<MaterialData*>(mMaterials.GetMaterial(6))->mMiningLevel = 1;
  mVoxels.SetVoxelAt(Ipt3(10, 12, -2), 6);
  const struct
  {
    const char* mName;
    Ipt3 mVoxel;
    float mEndurance;
    bool mRelayed;
    uint32_t mAfter; // the voxel's value afterwards
  } cases[] = {
    {"a soft voxel", Ipt3(10, 12, -2), Player::kMaxVital, true, 0},
    {"a hard voxel", Ipt3(10, 10, -2), Player::kMaxVital, true, 5},
    {"outside the map", Ipt3(10, 10, -300), Player::kMaxVital, false, 0},
    {"too tired: strikes all the same", Ipt3(11, 10, -2), 4.0f, true, 5},
  };
  // No endurance comes back while the swings are looked at.
  const float regen = std::exchange(GameRules::Instance().mPlayerEnduranceRegenRate, 0.0f);
  size_t relayed = 0;
  for (const auto& c : cases)
  {
    Shooter().mEndurance = c.mEndurance;
    int32_t swingsBefore = Shooter().mRoundStats.mMeleeSwings;
    WeaponObject& club = Arm(FixtureArsenal::eClub);
    MeleeAttackPacket blow =
      Blow(club, CombatMessages::eHitVoxel, 0, Fpt3(float(c.mVoxel.mX), float(c.mVoxel.mY), float(c.mVoxel.mZ)));
    blow.mVoxel = c.mVoxel;
    mShooterClient->Send(Encode(blow));
    Settle();
    relayed += c.mRelayed ? 1 : 0;
    EXPECT_EQ(mWatcherClient->Count(UserMessages::eWeaponFireEvent, CombatMessages::eSwing), relayed) << c.mName;
    // GetVoxelAt is asked only about cells inside the map, which leaves out the one at z = -300.
    if (c.mVoxel.mZ > -128)
    {
      EXPECT_EQ(mVoxels.GetVoxelAt(c.mVoxel), c.mAfter) << c.mName;
    }
    // The swing outside the map counts and costs endurance like the others; only its relay is
    // withheld.
    EXPECT_EQ(Shooter().mRoundStats.mMeleeSwings - swingsBefore, 1) << c.mName;
    // A swing costs 5 and endurance stops at 0: the tired shooter goes from 4 to 0, not to -1.
    EXPECT_EQ(Shooter().mEndurance, std::max(c.mEndurance - 5.0f, 0.0f)) << c.mName;
    Shooter().RemoveObject(club.mInvID);
  }
  GameRules::Instance().mPlayerEnduranceRegenRate = regen;
  CombatMessages::Swing soft =
    Read<CombatMessages::Swing>(Received(*mWatcherClient, UserMessages::eWeaponFireEvent, CombatMessages::eSwing)[0]);
  // The message carries the value from before the blow; on the server the voxel is already 0.
  EXPECT_EQ(soft.mVoxelValue, 6);
  EXPECT_EQ(soft.mVoxel, Ipt3(10, 12, -2));
}
} // namespace
