// Server projectiles in the flat combat world: flight time, water and ground, the shooter's own
// body, explosions with and without terrain damage, grapple hooks, blasts at the map's edge and
// the catch-up through the ticks of the shooter's latency.

#include "CombatTestWorld.h"
#include "Support/FixtureArsenal.h"
#include "Support/ReferencePellets.h"
#include "Server/Combat/ProjectileManager.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Protocol/CombatMessages.h"
#include "Shared/Protocol/UserMessages.h"
#include "Shared/World/CubeBlast.h"

#include <cmath>

namespace
{

// Each test drives a ProjectileManager of its own directly, with no client sending the shots. Fire
// launches rounds through FireWeapon, FlyOut or single Calc calls move them, and the checks then
// read the projectiles, voxels, cubes and the health of whoever stood in the way. A round starts 2
// units ahead of its muzzle and flies at 1000 units a second unless a test sets another speed, so
// one step of 0.01 s covers 10 units.
class ProjectileManagerTest : public CombatServerTest
{
protected:
  void SetUp() override
  {
    CombatServerTest::SetUp();
    AddAvatar(Model("disc.tkel"));
    // Without gravity and drag a round flies straight at constant speed, so the tests can work out
    // hit points and speeds by hand.
    GameRules::Instance().mBulletGravity = 0.0f;
    GameRules::Instance().mBulletDrag = 0.0f;
    gProjectiles = &mProjectiles;
  }
  void TearDown() override
  {
    // The manager is a member and dies with the fixture, so the global must let go of it before
    // then.
    gProjectiles = nullptr;
    CombatServerTest::TearDown();
  }

  void Fire(FixtureArsenal::SubType sub, const Matrix& muzzle, const ObjectRef& shooter = ObjectRef(),
            int32_t latency = 0)
  {
    mProjectiles.FireWeapon(FixtureArsenal::Ammo(sub), FixtureArsenal::eRifle, muzzle, Fpt3(), 0u, shooter, latency,
                            1.0f);
  }
  // Engine steps of the projectiles until none is left or the time is up; the seconds taken.
  float FlyOut(float most, float dt = 0.01f)
  {
    float t = 0.0f;
    // The list is checked before each step: with nothing in flight the result is 0, and a result
    // of about the full time means rounds may still be flying.
    for (; t < most && !mProjectiles.Projectiles().empty(); t += dt)
      mProjectiles.Calc(dt);
    return t;
  }
  static ObjectRef Ref(ObjectRef::Kind kind, ObjectRefHolder* target)
  {
    ObjectRef ref;
    ref.Set(kind, target);
    return ref;
  }
  // Steps the NPCs until their clock ring has filled and moved on a few ticks.
  void FillClockRing()
  {
    // The five steps beyond the ring's size make it wrap, so the tests also cover a ring whose
    // oldest ticks have been overwritten.
    for (int32_t step = 0; step < ServerNPCManager::kClockHistorySize + 5; ++step)
      Step();
  }

  FixtureArsenal mArsenal;
  ProjectileManager mProjectiles;
};

TEST_F(ProjectileManagerTest, PelletsFollowTheSeedAsEveryClientFliesThem)
{
  // The direction has length 1, so the pellets must start at (1.2, 1.6, 60), 2 units along it.
  const Matrix muzzle = Muzzle(Fpt3(0, 0, 60), Fpt3(0.6f, 0.8f, 0));
  for (uint32_t seed : {0u, 1u, 12345u})
  {
    mProjectiles.FireWeapon(FixtureArsenal::Ammo(FixtureArsenal::eShot), FixtureArsenal::eRifle, muzzle, Fpt3(), seed,
                            ObjectRef(), 0, 1.0f);
    std::vector<Fpt3> expected = ReferencePelletVelocities(seed, 8, 1000.0f, 0.01f, muzzle);
    ASSERT_EQ(mProjectiles.Projectiles().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
      EXPECT_LT((mProjectiles.Projectiles()[i]->mVelocity - expected[i]).Length(), 1e-3f) << seed << " " << i;
      EXPECT_EQ(mProjectiles.Projectiles()[i]->mModelView.mPos, muzzle.mPos + muzzle.mForward * 2.0f);
    }
    // Clears the pellets of this seed; any left over would spoil the count and the indices of the
    // next one.
    FlyOut(40.0f);
  }
}

TEST_F(ProjectileManagerTest, AFlyingProjectileIsGoneAfterFifteenSecondsAtTheLatest)
{
  // At 0.1 units a second the round covers only 1.5 units in 15 seconds, so nothing but its age
  // can end it.
  mArsenal.Attack(FixtureArsenal::eRifle).mProjectileSpeed = 0.1f;
  Fire(FixtureArsenal::eBall, Muzzle(Fpt3(0, 0, 60), Fpt3(1, 0, 0)));
  ASSERT_EQ(mProjectiles.Projectiles().size(), 1u);
  // The limit of 40 s lies well above the expected 15, so a round that never expired would fail
  // here; the tolerance is two steps.
  EXPECT_NEAR(FlyOut(40.0f), 15.0f, 0.02f);
  EXPECT_TRUE(mProjectiles.Projectiles().empty());
}

TEST_F(ProjectileManagerTest, ThreeWaterCellsSlowABulletThreeTimesAndTheGroundStopsIt)
{
  // Unit cells z = 4 .. 7 of the column at (8, 8) hold water.
  mVoxels.SetVoxelAt(Ipt3(8, 8, 4), 4);
  mVoxels.SetVoxelAt(Ipt3(8, 8, 6), 4);
  Projectile bullet;
  bullet.mAmmo = FixtureArsenal::Ammo(FixtureArsenal::eBall);
  bullet.mModelView.mPos = Fpt3(8.5f, 8.5f, 6.5f);
  bullet.mVelocity = Fpt3(0, 0, -300);

  // Down to z = 3.5: unit cells 6, 5 and 4, each taking a hundredth of the speed.
  EXPECT_FALSE(mProjectiles.StepProjectile(bullet, 0.01f, -1));
  // 300 becomes about 291.1. The loss is compounded per unit cell, not per voxel: two voxels of
  // edge 2 make three crossed cells here, because the bullet starts inside the topmost one but
  // one.
  EXPECT_NEAR(bullet.mVelocity.Length(), 300.0f * 0.99f * 0.99f * 0.99f, 0.01f);
  EXPECT_EQ(bullet.mModelView.mPos.mZ, 3.5f) << "the step's path was set before the water";

  // The speed has to be raised again: at about 291 a step covers 2.9 units and would end near z =
  // 0.6, above the ground.
  bullet.mVelocity = Fpt3(0, 0, -1000);
  EXPECT_TRUE(mProjectiles.StepProjectile(bullet, 0.01f, -1)) << "the ground stops it";
  // Unhindered, the step would end at z = -6.5; the position is pulled back to the cell that was
  // hit.
  EXPECT_EQ(bullet.mModelView.mPos.mZ, -1.0f) << "at the ground's unit cell";
  EXPECT_EQ(mVoxels.GetVoxelAt(Ipt3(8, 8, -2)), 5u) << "a bullet with no terrain damage leaves it";
}

// The player stands at z = 10 above an NPC at z = 5. The round starts at z = 12 and its first step
// reaches z = 2, so both lie on one step's path and whoever is hit first shields the other.
TEST_F(ProjectileManagerTest, ABulletPassesThroughItsShootersOwnBody)
{
  User* shooter = PlayerAt(7, Fpt3(20, 20, 10));
  NPC* below = Spawn("disc", Fpt3(20, 20, 5));
  ASSERT_NE(below, nullptr);
  const float npcHealth = below->mHealth;
  const struct
  {
    const char* mName;
    ObjectRef mShooter;
    bool mPlayerHurt;
  } cases[] = {
    {"its own shot", Ref(ObjectRef::ePlayer, shooter->GetPlayer()), false},
    {"nobody's shot", ObjectRef(), true},
  };
  for (const auto& c : cases)
  {
    // Both healths are put back, since each case must show by itself which of the two was hurt.
    shooter->GetPlayer()->mHealth = Player::kMaxVital;
    below->mHealth = npcHealth;
    Fire(FixtureArsenal::eBall, Muzzle(Fpt3(20.2f, 20.2f, 14), kDown), c.mShooter);
    FlyOut(1.0f);
    EXPECT_EQ(shooter->GetPlayer()->mHealth < Player::kMaxVital, c.mPlayerHurt) << c.mName;
    // Exactly one of the two is hurt: the NPC when the round ignores its shooter, otherwise the
    // player above it.
    EXPECT_EQ(below->mHealth < npcHealth, !c.mPlayerHurt) << c.mName;
  }
}

// The blast goes off on the ground about 2 units from the shooter, 3 from the near NPC and 38 from
// the far one. Unlike a bullet, it does not spare its own shooter.
TEST_F(ProjectileManagerTest, AnExplosionWithoutTerrainDamageStillHurtsEverythingInRange)
{
  User* shooter = PlayerAt(7, Fpt3(40, 40, 0.5f));
  NPC* near = Spawn("disc", Fpt3(45, 40, 1));
  NPC* far = Spawn("disc", Fpt3(80, 40, 1));
  ASSERT_NE(near, nullptr);
  ASSERT_NE(far, nullptr);
  const float npcHealth = 1000.0f;
  const struct
  {
    const char* mName;
    float mTerrain;
    // Either factor at zero is enough to keep the terrain whole, so each case zeroes one and
    // leaves the other at 1.
    float mRule;
  } cases[] = {{"sub-type without terrain damage", 0.0f, 1.0f}, {"rules without terrain damage", 1.0f, 0.0f}};
  for (const auto& c : cases)
  {
    mArsenal.Sub(FixtureArsenal::eExplosive).mTerrain = c.mTerrain;
    GameRules::Instance().mPlayerVsTerrainDamage = c.mRule;
    shooter->GetPlayer()->mHealth = Player::kMaxVital;
    near->mHealth = far->mHealth = npcHealth;
    Fire(FixtureArsenal::eExplosive, Muzzle(Fpt3(42, 40.5f, 8), kDown),
         Ref(ObjectRef::ePlayer, shooter->GetPlayer()));
    FlyOut(1.0f);
    EXPECT_LT(shooter->GetPlayer()->mHealth, Player::kMaxVital) << c.mName;
    EXPECT_LT(near->mHealth, npcHealth) << c.mName;
    EXPECT_EQ(far->mHealth, npcHealth) << c.mName;
    EXPECT_EQ(mVoxels.GetVoxelAt(Ipt3(42, 40, -2)), 5u) << c.mName;
  }
  // No blast message goes to the client either, in neither case.
  EXPECT_EQ(mClients.front()->Count(UserMessages::ePlacedCubes, CombatMessages::kCubesDamagedSub), 0u);
}

TEST_F(ProjectileManagerTest, AHookStaysInAWallAndEndsOnAnNPC)
{
  Fire(FixtureArsenal::eHook, Muzzle(Fpt3(60, 60, 8), kDown));
  // From z = 6 one step would reach z = -4, so the hook meets the ground at z = 0 within this
  // single call.
  mProjectiles.Calc(0.01f);
  ASSERT_EQ(mProjectiles.Projectiles().size(), 1u);
  const Projectile& hook = *mProjectiles.Projectiles().front();
  EXPECT_TRUE(hook.mAttached);
  EXPECT_TRUE(hook.mStuckInTerrain);
  EXPECT_EQ(hook.mStuckCell.mZ, -1);
  // Copies, because the hook refers to the live projectile, which changes with each step and is
  // gone after FlyOut.
  Fpt3 held = hook.mModelView.mPos;
  float life = hook.mLifeTime;
  for (int step = 0; step < 100; ++step)
    mProjectiles.Calc(0.01f);
  EXPECT_EQ(hook.mModelView.mPos, held);
  EXPECT_NEAR(hook.mLifeTime, life - 1.0f, 1e-3f) << "once per step while attached";
  // Being attached does not prolong its life: after one second held, it goes when the rest has run
  // out.
  EXPECT_NEAR(FlyOut(40.0f), life - 1.0f, 0.02f);

  // This NPC stands at z = 4, between the hook's start at z = 6 and the ground, so it is met first
  // and the hook ends instead of attaching.
  ASSERT_NE(Spawn("disc", Fpt3(70, 70, 4)), nullptr);
  Fire(FixtureArsenal::eHook, Muzzle(Fpt3(70, 70, 8), kDown));
  mProjectiles.Calc(0.01f);
  EXPECT_TRUE(mProjectiles.Projectiles().empty());
}

TEST_F(ProjectileManagerTest, ABlastReachingOutsideTheMapChangesNothing)
{
  mMap.mNoise.Build();
  User* watcher = PlayerAt(8, Fpt3(0, 0, 40));
  ASSERT_NE(watcher, nullptr);
  // The cubes sit 2 units above the blast centres, so the test sees whether cubes and voxels are
  // spared or destroyed together.
  ASSERT_EQ(mCubes.AddCube(Fpt3(125, 0, 1), 1.0f, 9), 0);
  ASSERT_EQ(mCubes.AddCube(Fpt3(0, 0, 1), 1.0f, 9), 0);
  const struct
  {
    const char* mName;
    Ipt3 mCell;
    int32_t mRadius;
    bool mChanges;
    int32_t mSent;
  } cases[] = {
    {"3 units inside the edge, radius 5", Ipt3(125, 0, -1), 5, false, 0},
    {"in the middle", Ipt3(0, 0, -1), 5, true, 5},
    {"wider than the widest edit", Ipt3(0, 0, -1), 500, true, CubeBlast::kMaxExtent},
  };
  size_t sent = 0;
  for (const auto& c : cases)
  {
    RayHit hit;
    hit.mCell = c.mCell;
    hit.mPoint = Fpt3(float(c.mCell.mX), float(c.mCell.mY), float(c.mCell.mZ));
    Ipt3 below = c.mCell + Ipt3(0, 0, -1);
    mVoxels.UpdateRegion(below, below);
    // The last two cases share a cell, so the voxel cleared by the first of them must be solid
    // again for the next.
    mVoxels.SetVoxelAt(below, 5);
    bool cubeBefore = mCubes.IsSolid(hit.mPoint + Fpt3(0, 0, 2), 1.0f);
    mProjectiles.ExplodeTerrain(c.mRadius, 8.0f, hit);
    EXPECT_EQ(mVoxels.GetVoxelAt(below) == 0, c.mChanges) << c.mName;
    // The middle cube is already gone when the widest blast comes, so it is checked only if it
    // still stood.
    if (cubeBefore)
    {
      EXPECT_EQ(!mCubes.IsSolid(hit.mPoint + Fpt3(0, 0, 2), 1.0f), c.mChanges) << c.mName;
    }
    if (c.mSent == 0)
      continue;
    ++sent;
    HeadlessClient& told = *mClients.back();
    ASSERT_TRUE(PollUntil([&] {
      return told.Count(UserMessages::ePlacedCubes, CombatMessages::kCubesDamagedSub) == sent;
    })) << c.mName;
    const std::vector<uint8_t>& bytes = told.Messages().back();
    PacketData reader(bytes.data(), uint32_t(bytes.size()));
    // Skips the two leading bytes, the message id and its sub-id, which Decode does not expect.
    reader.mPosition = 2;
    CombatMessages::CubesDamaged blast;
    ASSERT_EQ(CombatMessages::Decode(reader, blast), 0);
    EXPECT_EQ(blast.mExtent, c.mSent) << c.mName;
    EXPECT_EQ(blast.mStrength, 8.0f) << c.mName;
  }
  Poll();
  // The total also catches a message wrongly sent for the refused blast, which the loop did not
  // wait for.
  EXPECT_EQ(mClients.back()->Count(UserMessages::ePlacedCubes, CombatMessages::kCubesDamagedSub), sent);
}

TEST_F(ProjectileManagerTest, ANewShotCatchesUpThroughTheShootersLatency)
{
  FillClockRing();
  const struct
  {
    // 50 ms gives 1000 * (0.05 + 0.01) = 60 units: the latency plus one tick of 10 ms. No latency
    // adds not even that tick, and 2000 ms gets no catch-up at all instead of a shortened one.
    int32_t mLatency;
    float mTravel; // beyond the muzzle's offset
  } cases[] = {{0, 0.0f}, {50, 60.0f}, {400, 410.0f}, {2000, 0.0f}};
  for (const auto& c : cases)
  {
    Fire(FixtureArsenal::eBall, Muzzle(Fpt3(-100, 0, 60), Fpt3(1, 0, 0)), ObjectRef(), c.mLatency);
    ASSERT_EQ(mProjectiles.Projectiles().size(), 1u) << c.mLatency;
    // No Calc has run yet, so the distance comes from FireWeapon alone. Without catch-up the round
    // is at -100 + 2 = -98.
    EXPECT_NEAR(mProjectiles.Projectiles().back()->mModelView.mPos.mX, -98.0f + c.mTravel, 1.0f) << c.mLatency;
    FlyOut(40.0f, 1.0f);
  }
}
TEST_F(ProjectileManagerTest, AShotFliesOnAfterItsShooterLeftAndHurtsWithoutCredit)
{
  // Taken before the disconnect, which parts the user from its player.
  User* shooter = PlayerAt(7, Fpt3(0, 0, 1));
  ::Player* shooterPlayer = shooter->GetPlayer();
  User* victim = PlayerAt(8, Fpt3(30, 30, 1));
  NPC* deer = Spawn("disc", Fpt3(50, 50, 1));
  ASSERT_NE(deer, nullptr);
  // Low enough for one round to kill, so both deaths come from the shots already in the air.
  deer->mHealth = 10.0f;
  victim->GetPlayer()->mHealth = 10.0f;
  Fire(FixtureArsenal::eBall, Muzzle(Fpt3(50.2f, 50.2f, 8), kDown), Ref(ObjectRef::ePlayer, shooterPlayer));
  Fire(FixtureArsenal::eBall, Muzzle(Fpt3(30.2f, 30.2f, 8), kDown), Ref(ObjectRef::ePlayer, shooterPlayer));
  // Must follow both shots and precede the first step, so that the rounds hit when their shooter
  // has no user any more.
  shooter->Disconnect(0);
  ASSERT_EQ(shooterPlayer->mUser, nullptr) << "the player stays in the world without its user";

  FlyOut(1.0f);
  EXPECT_FALSE(deer->mAlive);
  EXPECT_FALSE(victim->GetPlayer()->mAlive);
  // With the user gone the death counts as one without a killer, and neither kill counter moves.
  EXPECT_EQ(victim->GetPlayer()->mDeathCause, uint32_t(User::eOtherDeath));
  EXPECT_EQ(shooterPlayer->mLifetimeStats.mNPCKills, 0);
  EXPECT_EQ(shooterPlayer->mLifetimeStats.mPlayerKills, 0);
  EXPECT_FALSE(mLog.Contains("was killed by user7"));
}
} // namespace
