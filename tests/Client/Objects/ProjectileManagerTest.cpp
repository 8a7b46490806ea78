// The client's projectiles in the combat tests' world: the pellets of a shot, worn weapons, drag,
// water, the shooter's own body, grapple hooks and what they hold on to, the limits on shots from
// the network, and the cube blasts the server announces.

#include "ClientCombatWorld.h"

#include "Client/Objects/ProjectileManager.h"
#include "Shared/Content/ArmorData.h"
#include "Shared/Content/ArmorManager.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/NoiseVolume.h"
#include "Shared/World/BallisticDrag.h"
#include "Shared/World/CubeBlast.h"
#include "Support/ClientActions.h"
#include "Support/FixtureArsenal.h"
#include "Support/LogCapture.h"
#include "Support/ReferencePellets.h"

#include <cmath>
#include <limits>

namespace
{
using ClientActions::Muzzle;

// Fires shots into the combat test world, steps them frame by frame and checks where they fly,
// what they hit and when they vanish. Fire hands a shot to the manager, Frames or StepProjectile
// moves it, and each impact comes back through the explosion callback into mImpacts. Gravity and
// drag are off unless a test turns them on, so paths are straight and positions can be worked out
// by hand. Hooks are also followed through their shooter's mGrapple, which has to be cleared when
// the hook goes.
class ProjectileManagerTest : public ClientCombatTest
{
protected:
  // The noise volume is built once for the whole suite and shared by the managers of all its
  // tests.
  static void SetUpTestSuite()
  {
    sNoise = new NoiseVolume();
    sNoise->Build();
  }
  static void TearDownTestSuite()
  {
    delete sNoise;
    sNoise = nullptr;
  }

  void SetUp() override
  {
    ClientCombatTest::SetUp();
    // The rules are one global instance, so they are reset here and again in TearDown to keep one
    // test's settings out of the next.
    GameRules::Instance() = GameRules();
    GameRules::Instance().mBulletGravity = 0.0f;
    GameRules::Instance().mBulletDrag = 0.0f;
    mProjectiles = std::make_unique<ProjectileManager>(*sNoise);
    gProjectiles = mProjectiles.get();
    // The callback is a plain function plus a context pointer, so the lambda captures nothing and
    // gets the fixture back from the void pointer. Impacts of a manager that a test makes itself
    // are not recorded.
    mProjectiles->mExplosion =
      decltype(mProjectiles->mExplosion)(this, [](void* test, const Projectile&, Fpt3 point, bool character, uint32_t) {
        static_cast<ProjectileManagerTest*>(test)->mImpacts.push_back({point, character});
      });
  }
  void TearDown() override
  {
    // The projectiles go while the players still exist, because a hook clears its shooter's
    // grapple when it is destroyed. The base world is torn down last.
    gProjectiles = nullptr;
    mProjectiles.reset();
    // gArmors may point at this fixture's own member, which does not outlive the test.
    gArmors = nullptr;
    GameRules::Instance() = GameRules();
    ClientCombatTest::TearDown();
  }

  // Names the local player without an entity; Player below names another player through its
  // entity.
  static ObjectRef Local()
  {
    ObjectRef ref;
    ref.SetLocalPlayer();
    return ref;
  }
  static ObjectRef Player(Entity& entity)
  {
    ObjectRef ref;
    ref.Set(ObjectRef::ePlayer, &entity);
    return ref;
  }

  // The weapon is the rifle in all these shots, and the ammunition's sub type makes it a ball,
  // pellets or a hook. Condition 1 is an unworn weapon, 0 a fully worn one.
  void Fire(FixtureArsenal::SubType sub, const Matrix& shot, const ObjectRef& shooter = Local(), float condition = 1.0f,
            int32_t seed = 0)
  {
    mProjectiles->FireWeapon(FixtureArsenal::Ammo(sub), FixtureArsenal::eRifle, shot, Fpt3(), seed, shooter,
                             condition);
  }
  const std::vector<std::unique_ptr<Projectile>>& Flying() const { return mProjectiles->Projectiles(); }

  // Frames of dt until none is left or `frames` ran.
  void Frames(int frames, float dt = 0.01f)
  {
    // Stops early once nothing flies, so a test that needs its projectile to last must check
    // afterwards that it is still there.
    for (int i = 0; i < frames && !Flying().empty(); ++i)
      mProjectiles->Calc(dt);
  }

  // The local player wears a winch of slot 6.
  void WearWinch()
  {
    auto* winch = new ArmorData();
    winch->mName = winch->mEditorName = "winch";
    winch->mSlot = ArmorData::eWinch;
    winch->mWinchMaxLength = 100.0f;
    winch->mWinchMaxSpeed = 90.0f;
    winch->mWinchBrakeTorque = 50.0f;
    mArmors.AddArmor(winch);
    gArmors = &mArmors;
    ArmorObject worn;
    // Index 0 is the winch just added, the first armour of this test's manager.
    worn.mTypeID = ObjectID(eArmor, 0);
    worn.mEquipped = true;
    mPlayer.mInventory.mArmorPieces.push_back(worn);
  }

  // What the callback keeps of a hit: the point, and whether it was a character.
  struct Impact
  {
    Fpt3 mPoint;
    bool mCharacter;
  };

  static NoiseVolume* sNoise;
  FixtureArsenal mArsenal;
  ArmorManager mArmors;
  std::unique_ptr<ProjectileManager> mProjectiles;
  std::vector<Impact> mImpacts;
};

NoiseVolume* ProjectileManagerTest::sNoise = nullptr;

TEST_F(ProjectileManagerTest, PelletsFollowTheSeedAsTheServerFliesThem)
{
  // The direction (0.6, 0.8, 0) has length 1 and lies along no axis, so a mistake in turning the
  // spread into the world shows up.
  const Matrix shot = Muzzle(Fpt3(0, 0, 60), Fpt3(0.6f, 0.8f, 0));
  for (int32_t seed : {0, 1, 12345})
  {
    Fire(FixtureArsenal::eShot, shot, Local(), 1.0f, seed);
    // Eight pellets at speed 1000 with a spread of 0.01, computed apart from the manager.
    std::vector<Fpt3> expected = ReferencePelletVelocities(uint32_t(seed), 8, 1000.0f, 0.01f, shot);
    ASSERT_EQ(Flying().size(), expected.size()) << "a count of 8 flies 8 pellets";
    for (size_t i = 0; i < expected.size(); ++i)
    {
      EXPECT_LT((Flying()[i]->mVelocity - expected[i]).Length(), 1e-3f) << seed << " " << i;
      // Shots start two units in front of the muzzle.
      EXPECT_EQ(Flying()[i]->Position(), shot.mPos + shot.mForward * 2.0f);
      EXPECT_EQ(Flying()[i]->mLife, 30.0f);
    }
    // A new manager drops the flying pellets, so the next seed's pellets start at index 0 again.
    mProjectiles = std::make_unique<ProjectileManager>(*sNoise);
  }
}

TEST_F(ProjectileManagerTest, AWornOutWeaponShootsSlowerAndWider)
{
  const Matrix shot = Muzzle(Fpt3(0, 0, 60), Fpt3(1, 0, 0));
  // 0.01 + 0.0297 = 0.0397, nearly four times the spread of an unworn weapon.
  const float spread = 0.01f + 2.97f * 0.01f; // the attack's spread, widened at condition 0
  // The fraction is about 0.0032, which makes the angle about 0.000127 radians.
  const float cone = 13763051.0f / 4294967296.0f * spread;
  Fire(FixtureArsenal::eBall, shot, Local(), 0.0f);
  ASSERT_EQ(Flying().size(), 1u);
  const Fpt3 velocity = Flying()[0]->mVelocity;
  // At condition 0 the speed falls from 1000 to 604.
  EXPECT_NEAR(velocity.Length(), 1000.0f * 0.604f, 0.01f);
  // The angle between the flight and the +x aim: sideways speed against forward speed.
  EXPECT_NEAR(std::atan2(std::hypot(velocity.mY, velocity.mZ), velocity.mX), cone, 1e-6f);
}

TEST_F(ProjectileManagerTest, DragTakesTheCoefficientOfTheSpeedsTableEntry)
{
  GameRules::Instance().mBulletDrag = 0.005f;
  Projectile bullet;
  bullet.mTransform.mPos = Fpt3(100.5f, 100.5f, 50.0f);
  bullet.mVelocity = Fpt3(3000, 0, 0);
  // Pins the table entry first, so that a failure below points at the drag and not at the lookup.
  ASSERT_EQ(BallisticDrag::Entry(3000.0f), 53);
  // False means the projectile flies on.
  EXPECT_FALSE(mProjectiles->StepProjectile(bullet, 0.001f));
  Fpt3 expected(3000, 0, 0);
  // The same call with the same inputs as expected of the step, so the velocities can be compared
  // exactly.
  expected.ApplyDrag(BallisticDrag::Coefficient(53) * 0.005f, 0.001f);
  EXPECT_EQ(bullet.mVelocity, expected);
  EXPECT_LT(bullet.mVelocity.mX, 3000.0f);
}

TEST_F(ProjectileManagerTest, ThreeWaterPositionsSlowAShotThreeTimesAndItFliesOn)
{
  Projectile bullet;
  bullet.mTransform.mPos = Fpt3(2.5f, 10.5f, 1.5f);
  // 24 * 0.1 = 2.4 units, from x = 2.5 to 4.9.
  bullet.mVelocity = Fpt3(24, 0, 0); // across x = 2, 3 and 4 in the pond
  EXPECT_FALSE(mProjectiles->StepProjectile(bullet, 0.1f));
  Fpt3 expected(24, 0, 0);
  // Each water position applies drag 0.01 for the time needed to cross one unit, but for at most
  // 0.01. At speed 24 that time is about 0.042, so the cap applies all three times.
  for (int i = 0; i < 3; ++i)
    expected.ApplyDrag(0.01f, std::min(1.0f / expected.Length(), 0.01f));
  EXPECT_EQ(bullet.mVelocity, expected);
  EXPECT_EQ(bullet.Position(), Fpt3(4.9f, 10.5f, 1.5f)) << "the step's path was set before the water";
  EXPECT_TRUE(mImpacts.empty());
}

TEST_F(ProjectileManagerTest, AShotPassesItsShootersOwnBodyAndStopsInTheNext)
{
  // Far from the streamed ground: nothing but the bodies below.
  Entity& shooter = AddPlayer(1, Fpt3(100, 100, 0));
  Entity& target = AddPlayer(2, Fpt3(100, 100, -20));
  // The shot starts at z = 18 and flies straight down through the shooter at 0 towards the target
  // at -20.
  Fire(FixtureArsenal::eBall, Muzzle(Fpt3(100, 100, 20), Fpt3(0, 0, -1)), Player(shooter));
  // At speed 1000 and 0.01 a frame it covers 10 units a frame, so ten frames are ample.
  Frames(10);
  EXPECT_TRUE(Flying().empty());
  ASSERT_EQ(mImpacts.size(), 1u);
  EXPECT_TRUE(mImpacts[0].mCharacter);
  EXPECT_NEAR(mImpacts[0].mPoint.mZ, target.Position().mZ + kBodyLift, 1e-3f);

  // The local player's own shot passes its body too, and the pond, and stops in the ground.
  mImpacts.clear();
  GiveLocalBody(Fpt3(25.5f, 25.5f, 10));
  Fire(FixtureArsenal::eBall, Muzzle(Fpt3(25.5f, 25.5f, 30), Fpt3(0, 0, -1)));
  Frames(10);
  ASSERT_EQ(mImpacts.size(), 1u);
  EXPECT_FALSE(mImpacts[0].mCharacter);
  // The point is the corner of the voxel that was hit, not the spot on the path at x = y = 25.5.
  EXPECT_EQ(mImpacts[0].mPoint, Fpt3(25, 25, -1));
}

TEST_F(ProjectileManagerTest, AHookInTerrainStaysUntilItsVoxelIsMinedAway)
{
  // Without a worn winch the local player's shot would not set the grapple checked below.
  WearWinch();
  Fire(FixtureArsenal::eHook, Muzzle(Fpt3(20.5f, 20.5f, 10), Fpt3(0, 0, -1)));
  ASSERT_EQ(Flying().size(), 1u);
  Projectile* hook = Flying()[0].get();
  EXPECT_EQ(mPlayer.mGrapple.mHook, hook);
  Frames(5);
  ASSERT_EQ(Flying().size(), 1u);
  EXPECT_TRUE(hook->mAttached);
  EXPECT_TRUE(hook->mStuckInTerrain);
  EXPECT_EQ(hook->mAnchorCell, Ipt3(20, 20, -1)); // through the pond into the ground
  // The shooter's current hook does not age.
  const float life = hook->mLife;
  // 50 seconds, well past the 30 a projectile lives, so a hook that aged would be gone.
  Frames(5000, 0.01f);
  ASSERT_EQ(Flying().size(), 1u);
  EXPECT_EQ(hook->mLife, life);

  // Replaces the chunk under the pond with empty voxels. The hook learns of it only in the next
  // frame, when it looks at its anchor cell again.
  AddChunk(Ipt3(0, 0, -16), [](Ipt3) { return 0u; }); // mined away
  Frames(1);
  EXPECT_TRUE(Flying().empty());
  EXPECT_EQ(mPlayer.mGrapple.mHook, nullptr);
}

TEST_F(ProjectileManagerTest, AHookThatIsNoLongerHeldAgesOut)
{
  WearWinch();
  Fire(FixtureArsenal::eHook, Muzzle(Fpt3(-10.5f, -10.5f, 10), Fpt3(0, 0, -1)));
  Frames(5);
  // Letting go by hand leaves the hook stuck in the ground but no longer its shooter's current
  // one, so its life starts to run.
  mPlayer.mGrapple.mHook = nullptr;
  // 29 seconds here and 2 more below put the end of its life between 29 and 31 seconds.
  Frames(2900, 0.01f);
  EXPECT_EQ(Flying().size(), 1u);
  Frames(200, 0.01f);
  EXPECT_TRUE(Flying().empty());
}

TEST_F(ProjectileManagerTest, AHookOnACharacterIsRemovedAndClearsItsShootersGrapple)
{
  // The shooter stands at z = 100, away from the hook's path. No winch is needed, as only the
  // local player is checked for one.
  Entity& shooter = AddPlayer(1, Fpt3(-20, 20, 100));
  AddNPC(3, Fpt3(-20.5f, 20.5f, 0));
  Fire(FixtureArsenal::eHook, Muzzle(Fpt3(-20.5f, 20.5f, 30), Fpt3(0, 0, -1)), Player(shooter));
  ASSERT_EQ(Flying().size(), 1u);
  EXPECT_EQ(shooter.mGrapple.mHook, Flying()[0].get());
  Frames(10);
  EXPECT_TRUE(Flying().empty());
  EXPECT_EQ(shooter.mGrapple.mHook, nullptr);
  // The hit is still reported as an impact although the hook does not stay.
  ASSERT_EQ(mImpacts.size(), 1u);
  EXPECT_TRUE(mImpacts[0].mCharacter);
}

TEST_F(ProjectileManagerTest, HooksHoldOnToCubesAndObjectsWhileTheyLast)
{
  Entity& shooter = AddPlayer(1, Fpt3(0, 0, 200));
  // The cube spans x -28 to -24 and y 24 to 28, so the hook coming down at (-26.5, 25.5) lands on
  // its top.
  ASSERT_EQ(mCubes.AddCube(Fpt3(-26, 26, 10), 4.0f, 9), 0);
  Object* box = Place("plain", Fpt3(-10, 24, 4));
  ASSERT_NE(box, nullptr);
  // The id is set by hand so that EraseObject can find the box later.
  box->mID = 77;
  Fire(FixtureArsenal::eHook, Muzzle(Fpt3(-26.5f, 25.5f, 30), Fpt3(0, 0, -1)), Player(shooter));
  Frames(5);
  ASSERT_EQ(Flying().size(), 1u);
  EXPECT_TRUE(Flying()[0]->mStuckInCube);
  // Taking the cube away does not touch the hook directly; the next frame finds its hold gone and
  // removes it.
  mCubes.RemoveCube(Fpt3(-26, 26, 10), 4.0f);
  Frames(1);
  EXPECT_TRUE(Flying().empty());
  EXPECT_EQ(shooter.mGrapple.mHook, nullptr);

  Fire(FixtureArsenal::eHook, Muzzle(Fpt3(-9.75f, 24.25f, 30), Fpt3(0, 0, -1)), Player(shooter));
  Frames(5);
  ASSERT_EQ(Flying().size(), 1u);
  // On an object the hook keeps a reference to it, which reads empty once the object is erased.
  EXPECT_EQ(Flying()[0]->mAnchor.Get<Object>(ObjectRef::eObject), box);
  mObjects->EraseObject(box->mID);
  Frames(1);
  EXPECT_TRUE(Flying().empty());
}

TEST_F(ProjectileManagerTest, ALocalHookNeedsAWornWinchAndAnyShooterLosesItWhenItGoes)
{
  Fire(FixtureArsenal::eHook, Muzzle(Fpt3(-10.5f, -10.5f, 10), Fpt3(0, 0, -1)));
  // Only the grapple is checked here, not whether something flies.
  EXPECT_EQ(mPlayer.mGrapple.mHook, nullptr) << "no winch worn";
  Entity& other = AddPlayer(4, Fpt3(50, 50, 50));
  Fire(FixtureArsenal::eHook, Muzzle(Fpt3(-10.5f, -10.5f, 10), Fpt3(0, 0, -1)), Player(other));
  ASSERT_NE(other.mGrapple.mHook, nullptr);
  // Destroying the manager has to clear the pointer held by an entity that lives on, or it would
  // dangle.
  mProjectiles.reset();
  EXPECT_EQ(other.mGrapple.mHook, nullptr) << "every projectile leaves its grapple with the manager";
}

TEST_F(ProjectileManagerTest, ShotsFromTheNetworkAreCheckedAndBounded)
{
  LogCapture log;
  const Matrix shot = Muzzle(Fpt3(0, 0, 60), Fpt3(1, 0, 0));
  // Four shots to refuse: a weapon type that does not exist, two ammunition references that name
  // nothing, and a club, which fires no projectiles.
  mProjectiles->FireWeapon(FixtureArsenal::Ammo(FixtureArsenal::eBall), 99, shot, Fpt3(), 0, Local(), 1.0f);
  mProjectiles->FireWeapon(AmmoRef(0, 99), FixtureArsenal::eRifle, shot, Fpt3(), 0, Local(), 1.0f);
  mProjectiles->FireWeapon(AmmoRef(7, 0), FixtureArsenal::eRifle, shot, Fpt3(), 0, Local(), 1.0f);
  mProjectiles->FireWeapon(FixtureArsenal::Ammo(FixtureArsenal::eBall), FixtureArsenal::eClub, shot, Fpt3(), 0,
                           Local(), 1.0f);
  EXPECT_TRUE(Flying().empty());
  EXPECT_TRUE(log.Contains("No projectile attack or ammunition for weapon type 99"));

  // The count comes from content data, so one shot is cut to kMostPelletsPerShot however large the
  // number is.
  mArsenal.Sub(FixtureArsenal::eShot).mProjectileCount = 100000;
  Fire(FixtureArsenal::eShot, shot);
  EXPECT_EQ(Flying().size(), size_t(ProjectileManager::kMostPelletsPerShot));
  for (int i = 0; i < 20; ++i)
    Fire(FixtureArsenal::eShot, shot);
  // Further shots fill the list exactly to its limit and the rest is dropped with a log line.
  EXPECT_EQ(Flying().size(), ProjectileManager::kMostProjectiles);
  EXPECT_TRUE(log.Contains("Projectile limit reached"));

  // Zero speed and zero spread fly nowhere and harm nothing.
  mProjectiles = std::make_unique<ProjectileManager>(*sNoise);
  // The manager was replaced first because the full one would refuse this shot too.
  mArsenal.Attack(FixtureArsenal::eRifle).mProjectileSpeed = 0.0f;
  mArsenal.Attack(FixtureArsenal::eRifle).mSpread = 0.0f;
  Fire(FixtureArsenal::eBall, shot);
  Frames(3);
  ASSERT_EQ(Flying().size(), 1u);
  // With no speed there is no direction of flight either; the ball must stay where it started, two
  // units before the muzzle.
  EXPECT_EQ(Flying()[0]->Position(), shot.mPos + shot.mForward * 2.0f);
}

TEST_F(ProjectileManagerTest, AnotherPlayersShotFliesFromItsAnnouncedMuzzle)
{
  Entity& shooter = AddPlayer(6, Fpt3(0, 0, 0));
  CombatMessages::Shot shot;
  shot.mWeaponType = FixtureArsenal::eRifle;
  shot.mSeed = 12345;
  shot.mMuzzle = Fpt3(0, 0, 60);
  // The message carries the ammunition in packed form, and the manager has to unpack it.
  shot.mAmmo = FixtureArsenal::Ammo(FixtureArsenal::eShot).Packed();
  mProjectiles->FireOtherPlayersShot(shooter, shot);
  ASSERT_EQ(Flying().size(), 8u);
  EXPECT_EQ(Flying()[0]->mShooter.Get<Entity>(ObjectRef::ePlayer), &shooter);
  // The identity rotation: forward is +z.
  EXPECT_EQ(Flying()[0]->Position(), Fpt3(0, 0, 62));

  // A condition no weapon has flies as the most worn one.
  shot.mAmmo = FixtureArsenal::Ammo(FixtureArsenal::eBall).Packed();
  shot.mCondition = -1.0e30f;
  mProjectiles->FireOtherPlayersShot(shooter, shot);
  ASSERT_EQ(Flying().size(), 9u);
  // The same 604 as a shot at condition 0, so the value is clamped and not multiplied in.
  EXPECT_NEAR(Flying().back()->mVelocity.Length(), 1000.0f * 0.604f, 0.01f);

  LogCapture log;
  // The identity's only non-zero component is cleared, which leaves a rotation of all zeros that
  // gives no forward vector. The shot is refused and the count stays at 9.
  shot.mRotation[0] = 0.0f;
  mProjectiles->FireOtherPlayersShot(shooter, shot);
  EXPECT_EQ(Flying().size(), 9u);
  EXPECT_TRUE(log.Contains("has no direction"));
}

TEST_F(ProjectileManagerTest, ACubeBlastCarvesAroundItsCentreAndRefusesWhatIsNoBlast)
{
  // Five cubes of size 4 in a row, centred at x = -6, -2, 2, 6 and 10; the blast is set at the
  // middle one.
  for (float x = -8; x <= 8; x += 4)
    ASSERT_EQ(mCubes.AddCube(Fpt3(x + 2, 2, 2), 4.0f, 9), 0);
  PacketData before;
  // The written bytes stand for the whole tree, so any change to it shows in the comparison.
  mCubes.Write(before);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A strength that is not a number, one of zero, and a centre that is not a number: none may
  // change the tree.
  mProjectiles->DamageCubes(4, nan, Fpt3(2, 2, 2));
  mProjectiles->DamageCubes(4, 0.0f, Fpt3(2, 2, 2));
  mProjectiles->DamageCubes(4, 30.0f, Fpt3(nan, 2, 2));
  PacketData unchanged;
  mCubes.Write(unchanged);
  EXPECT_EQ(unchanged.mData, before.mData);

  // The same blast carves a copy of the tree the way the server carves its own.
  CubeTree<CubeOctTreeNode> server;
  for (float x = -8; x <= 8; x += 4)
    ASSERT_EQ(server.AddCube(Fpt3(x + 2, 2, 2), 4.0f, 9), 0);
  // Carving depends on the noise as well, so both sides use the same volume.
  CubeBlast(4, 30.0f, Fpt3(2, 2, 2)).Carve(server, *sNoise);
  mProjectiles->DamageCubes(4, 30.0f, Fpt3(2, 2, 2));
  EXPECT_FALSE(mCubes.IsSolid(Fpt3(2, 2, 2)));
  // At least one end of the row must survive; otherwise a blast that simply emptied the tree would
  // also pass the check above.
  EXPECT_TRUE(mCubes.IsSolid(Fpt3(-6, 2, 2)) || mCubes.IsSolid(Fpt3(10, 2, 2)));
  PacketData carved;
  mCubes.Write(carved);
  PacketData expected;
  server.Write(expected);
  // Byte for byte equality matters because client and server carve their trees separately and must
  // end with the same cubes.
  EXPECT_EQ(carved.mData, expected.mData);
}
} // namespace
