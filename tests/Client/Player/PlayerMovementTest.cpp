// The local player's movement in the program's physics sub-steps over a flat floor: the hover of
// the ground spring, the game rules' speeds, the jump, noclip, the push-out from terrain, and the
// position message it reports (checked by the server's own decoders).
#include "Client/Input/InputManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Player/PlayerView.h"
#include "Client/State/ClientState.h"
#include "Client/World/PhysicsWorld.h"
#include "Client/World/VoxelChunkData.h"
#include "Client/World/VoxelOctree.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Protocol/ClientMessageTable.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Support/ChunkFill.h"

#include <btBulletDynamicsCommon.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr float kFloor = 40.0f; // the floor's top, world units

// The fixture runs a real LocalPlayer in a real PhysicsWorld over a static box. Each Step writes
// the held keys into the player's controls, lets one physics sub-step move the body, then runs the
// controls' frame step. Tests read position, velocity and controls from the player, and its
// outgoing messages from mSent. Most of them first Run a second or more so that the player has
// settled on the floor.
class PlayerMovementTest : public testing::Test
{
protected:
  PlayerMovementTest()
      : mFloorShape(btVector3(500, 500, 5))
      , mFloor(0, nullptr, &mFloorShape)
  {
    gGameState = eInGame;
    // The rules are one shared object that the noclip tests change, so they are put back to their
    // defaults here and again in the destructor.
    GameRules::Instance() = GameRules();
    PhysicsWorld::InstallAllocator();
    mPhysics = std::make_unique<PhysicsWorld>();
    btTransform at;
    at.setIdentity();
    // The box reaches 5 units up and down from its centre, so a centre at 35 puts its top at
    // kFloor, 40.
    at.setOrigin(btVector3(0, 0, kFloor - 5));
    mFloor.setWorldTransform(at);
    mFloor.setUserIndex(PhysicsWorld::eStaticBody);
    // Bullet takes the body's own group and then the groups it may touch: the floor meets bodies
    // of the player's group only.
    mPhysics->World().addRigidBody(&mFloor, PhysicsWorld::eWorldGroup, PhysicsWorld::ePlayerGroup);
    mPlayer = std::make_unique<LocalPlayer>();
    // The null means no voxel terrain. BuriedTest installs the player again with an octree.
    mPlayer->Install(mPhysics.get(), nullptr);
    mPlayer->mSend = Callback<void(PacketData)>::Bind<&PlayerMovementTest::OnSend>(this);
    // Movement starts without a hold; the test far outside the world puts the initial hold time
    // back.
    mPlayer->Movement().mHoldTime = 0.0f;
    // The player starts 3 units above the floor and has to drop before the ground spring carries
    // it.
    mPlayer->SetPosition(Fpt3(0, 0, kFloor + 3));
  }
  ~PlayerMovementTest() override
  {
    // The player was installed into mPhysics by pointer, so it goes while that world still exists.
    // The floor belongs to this fixture, so it is taken out of the world instead of being left for
    // it.
    mPlayer.reset();
    mPhysics->World().removeRigidBody(&mFloor);
    gGameState = eNotInGame;
    GameRules::Instance() = GameRules();
  }

  void OnSend(PacketData message) { mSent.push_back(message); }

  // One 60th of a second with the keys of `hold` down; the controls' frame step clears them.
  template <class Hold>
  void Step(Hold&& hold)
  {
    hold(mPlayer->mControls);
    mPhysics->Calc(PhysicsWorld::kFixedStep);
    mPlayer->mControls.Calc(PhysicsWorld::kFixedStep, 0, 0, 90);
  }
  void Run(float seconds)
  {
    // Run(3.0f) makes 180 sub-steps, all without keys.
    for (int i = 0; i < int(seconds * 60); ++i)
      Step([](PlayerControls&) {});
  }
  float FeetAboveFloor() const { return mPlayer->mPosition.mZ - kFloor; }
  // The vertical part is left out, so the spring's small movements do not count as walking speed.
  float HorizontalSpeed() const { return std::hypot(mPlayer->mVelocity.mX, mPlayer->mVelocity.mY); }

  btBoxShape mFloorShape;
  btRigidBody mFloor;
  std::unique_ptr<PhysicsWorld> mPhysics;
  std::unique_ptr<LocalPlayer> mPlayer;
  std::vector<PacketData> mSent;
};

TEST_F(PlayerMovementTest, TheSpringHoldsTheFeetJustAboveTheGround)
{
  Run(3.0f);
  EXPECT_TRUE(mPlayer->Movement().mGroundContact);
  // At rest the spring's push carries gravity: the measured distance sits a third of a unit short
  // of its 1.25 rest length, the feet just above the floor.
  EXPECT_NEAR(mPlayer->mControls.mGroundDistance, PlayerMovement::kStandHeight - 1.0f / 3.0f, 0.01f);
  EXPECT_NEAR(FeetAboveFloor(), 0.0f, 0.05f);
  EXPECT_LT(mPlayer->mVelocity.Length(), 0.05f);
  // The body's origin stands 3.555 above the feet.
  EXPECT_NEAR(mPhysics->PlayerBody().getWorldTransform().getOrigin().z() - mPlayer->mPosition.mZ,
              LocalPlayer::kBodyAboveFeet, 1e-4f);
}

struct SpeedCase
{
  const char* mName;
  // -1 on mForward is forwards and 1 is backwards, as the cases show.
  float mSide, mForward;
  bool mSprint;
  float mSpeed;
};

class SpeedTest : public PlayerMovementTest, public testing::WithParamInterface<SpeedCase>
{
};

TEST_P(SpeedTest, HeldKeysReachTheRulesSpeed)
{
  Run(1.0f);
  const SpeedCase& c = GetParam();
  // 120 sub-steps are two seconds, enough to reach a steady speed. The keys are set again in each
  // one because Step clears them at its end.
  for (int i = 0; i < 120; ++i)
    Step([&](PlayerControls& controls) {
      controls.mSide = c.mSide;
      controls.mForward = c.mForward;
      controls.mSprint = c.mSprint;
    });
  EXPECT_NEAR(HorizontalSpeed(), c.mSpeed, 0.01f * c.mSpeed) << c.mName;
  EXPECT_NEAR(FeetAboveFloor(), 0.0f, 0.1f) << c.mName;
}

// Sprinting raises only the forward speed, from 40 to 70; backwards it stays at 20. The diagonal
// is not the two speeds added up: 32.93 is 40 less the 10 between forward and side speed times
// 0.7071, the sideways share of the direction.
INSTANTIATE_TEST_SUITE_P(Cases, SpeedTest,
                         testing::Values(SpeedCase{"running", 0, -1, false, 40.0f},
                                         SpeedCase{"sprinting", 0, -1, true, 70.0f},
                                         SpeedCase{"backwards", 0, 1, false, 20.0f},
                                         SpeedCase{"backwards sprinting", 0, 1, true, 20.0f},
                                         SpeedCase{"side step", 1, 0, false, 30.0f},
                                         SpeedCase{"diagonal", 1, -1, false, 32.93f}));

TEST_F(PlayerMovementTest, ForwardFollowsTheYaw)
{
  Run(1.0f);
  mPlayer->mYaw = PlayerView::kPitchLimit; // a quarter turn: the player's forward is +x
  for (int i = 0; i < 120; ++i)
    Step([](PlayerControls& controls) { controls.mForward = -1; });
  EXPECT_NEAR(mPlayer->mVelocity.mX, 40.0f, 0.4f);
  // Near zero on y shows that the direction has turned with the yaw, and not only that the speed
  // is right.
  EXPECT_NEAR(mPlayer->mVelocity.mY, 0.0f, 0.4f);
}

TEST_F(PlayerMovementTest, AJumpPeaksAtJumpSquaredOverTwiceGravityAndIsReported)
{
  Run(2.0f);
  const float rest = FeetAboveFloor();
  // The settling run has sent messages of its own; without clearing them the first one below would
  // not be the jump's.
  mSent.clear();
  Step([](PlayerControls& controls) { controls.mJump = PlayerControls::eJumpWanted; });
  // The sub-step uses up the wish: eJumpWanted becomes eJumped once the jump has really started.
  EXPECT_EQ(mPlayer->mControls.mJump, PlayerControls::eJumped);
  ASSERT_FALSE(mSent.empty());
  EXPECT_EQ(mSent.front().mData[0], eJump);
  EXPECT_EQ(mSent.front().mData[1], eJumpAction);
  float apex = rest;
  for (int i = 0; i < 120; ++i)
  {
    Step([](PlayerControls&) {});
    // The height is sampled after each sub-step, since the peak falls somewhere inside the two
    // seconds that also have to cover the landing.
    apex = std::max(apex, FeetAboveFloor());
  }
  const GameRules& rules = GameRules::Instance();
  // Jump speed v against gravity g peaks at v x v / (2 x g). The half unit of tolerance allows for
  // the sub-steps, which only approximate the curve.
  EXPECT_NEAR(apex - rest, rules.mPlayerJump * rules.mPlayerJump / (2 * rules.mPlayerGravity), 0.5f);
  EXPECT_NEAR(FeetAboveFloor(), rest, 0.05f) << "back on the ground";
}

TEST_F(PlayerMovementTest, NoJumpAtTwentyStaminaAndNoneWhileBlocked)
{
  Run(2.0f);
  // Exactly 20 is already too little to jump, so this pins the limit itself.
  mPlayer->mVitals.mEndurance = 20.0f;
  Step([](PlayerControls& controls) { controls.mJump = PlayerControls::eJumpWanted; });
  // A refused jump leaves the wish standing, which is why the test has to reset it before it
  // measures the speed.
  EXPECT_EQ(mPlayer->mControls.mJump, PlayerControls::eJumpWanted);
  EXPECT_LT(mPlayer->mVelocity.mZ, 1.0f);
  // Stamina 20 halves the speed.
  mPlayer->mControls.mJump = PlayerControls::eNoJump;
  for (int i = 0; i < 120; ++i)
    Step([](PlayerControls& controls) { controls.mForward = -1; });
  // Half of the forward speed of 40.
  EXPECT_NEAR(HorizontalSpeed(), 20.0f, 0.2f);
  // Any forward key set by Step is now ignored, and two seconds are enough for the player to come
  // to rest.
  mPlayer->mControls.mInputBlock = 1;
  for (int i = 0; i < 120; ++i)
    Step([](PlayerControls& controls) { controls.mForward = -1; });
  EXPECT_LT(HorizontalSpeed(), 0.1f);
}

TEST_F(PlayerMovementTest, FlyingMovesAlongTheViewWithoutGravity)
{
  mPlayer->mControls.mFlying = true;
  const Fpt3 start = mPlayer->mPosition;
  mPlayer->mYaw = 0.0f;
  mPlayer->mPitch = 0.0f;
  for (int i = 0; i < 60; ++i)
    Step([](PlayerControls& controls) { controls.mVertical = 1; });
  // 60 sub-steps are one second, so the climb of 40 units means a flying speed of 40 with no loss
  // to gravity.
  EXPECT_NEAR(mPlayer->mPosition.mZ - start.mZ, 40.0f, 0.5f);
  EXPECT_NEAR(mPlayer->mPosition.mX, start.mX, 1e-3f);
  EXPECT_FALSE(mPlayer->Movement().mGroundContact);
}

TEST_F(PlayerMovementTest, PositionMessagePassesTheServersDecoderAndCarriesTheJolt)
{
  Run(1.0f);
  mSent.clear();
  // The jolt is reported once: the first SendState carries it and clears it, so the second message
  // is shorter by the four bytes of one float, 38 instead of 42.
  mPlayer->mVelocityJump = 25.0f;
  mPlayer->SendState();
  mPlayer->SendState();
  ASSERT_EQ(mSent.size(), 2u);
  EXPECT_EQ(mSent[0].Size(), 42u);
  EXPECT_EQ(mSent[1].Size(), 38u) << "the next message has the bit clear again";
  for (PacketData& message : mSent)
  {
    // The check reads from the type byte at 0, while Decode expects to start behind it at 1, so
    // the read position is set before each of them.
    message.mPosition = 0;
    ASSERT_NE(CheckClientMessage(message), nullptr);
    message.mPosition = 1;
    PositionPacket packet;
    ASSERT_EQ(Decode(message, packet), 0);
    EXPECT_EQ(packet.mPosition, mPlayer->mPosition);
    EXPECT_EQ(packet.mFlags & 1, 1) << "on the ground";
  }
  // The loop has already read this message to its end, so it is wound back before the second
  // decoding.
  mSent[0].mPosition = 1;
  PositionPacket jolt;
  ASSERT_EQ(Decode(mSent[0], jolt), 0);
  EXPECT_TRUE(jolt.mHasImpact);
  EXPECT_EQ(jolt.mImpactSpeed, 25.0f);
}

TEST_F(PlayerMovementTest, ANonFiniteStateIsNeverSentAndTheBodyGoesBack)
{
  Run(1.0f);
  // This send records a good state; it is the place the player returns to when the next state
  // turns out not to be finite.
  mPlayer->SendState();
  const Fpt3 good = mPlayer->mPosition;
  mSent.clear();
  mPlayer->SetPosition(Fpt3(std::numeric_limits<float>::quiet_NaN(), 0, 0));
  mPlayer->SendState();
  EXPECT_TRUE(mSent.empty());
  EXPECT_EQ(mPlayer->mPosition, good);
  // The velocity is zeroed along with the return, so that whatever led to the bad state does not
  // carry on.
  EXPECT_EQ(mPlayer->mVelocity, Fpt3());
}

TEST_F(PlayerMovementTest, FramesSendThePositionAboutTwentyTimesASecond)
{
  mSent.clear();
  // One long frame sends one message, even though it spans several send intervals.
  mPlayer->Calc(0.2f);
  EXPECT_EQ(mSent.size(), 1u);
  mSent.clear();
  for (int frame = 0; frame < 9; ++frame)
    mPlayer->Calc(0.02f);
  // At about 0.05 s between messages, two frames (0.04 s) are too short and the third (0.06 s)
  // sends, so nine frames give three.
  EXPECT_EQ(mSent.size(), 3u) << "one about every third frame of 0.02 s";
}

TEST_F(PlayerMovementTest, VitalsRunOnAtTheirRatesWithinZeroToHundred)
{
  // The numbers are pairs of value and rate per second: health 50 at -100, food 50 at 100,
  // endurance 150 at 0, breath -5 at 0. The last two are clamped on arrival to 100 and 0; health
  // and food would reach -50 and 150 after one second and stop at 0 and 100.
  UserMessages::Vitals vitals{50, -100, 50, 100, 150, 0, -5, 0};
  mPlayer->ApplyVitals(vitals);
  EXPECT_EQ(mPlayer->mVitals.mEndurance, 100.0f);
  EXPECT_EQ(mPlayer->mVitals.mBreath, 0.0f);
  mPlayer->Calc(1.0f);
  EXPECT_EQ(mPlayer->mVitals.mHealth, 0.0f);
  EXPECT_EQ(mPlayer->mVitals.mFood, 100.0f);
  // One value that is not finite makes the whole message invalid, so the food keeps its former
  // 100.
  vitals.mFood = std::numeric_limits<float>::infinity();
  mPlayer->ApplyVitals(vitals);
  EXPECT_EQ(mPlayer->mVitals.mFood, 100.0f) << "dropped whole";
}

// Noclip through the "Flight Mode" action as the key binding fires it.
class NoclipTest : public PlayerMovementTest
{
protected:
  NoclipTest() { mPlayer->BindActions(mInput, mSettings); }
  // The player leaves its actions before the input manager goes.
  ~NoclipTest() override { mPlayer.reset(); }
  void Fire(int state) { mInput.GetAction("Flight Mode").Fire(state); }
  // Frames also send position messages, so only those whose first two bytes name the noclip
  // message are counted.
  size_t NoclipMessages() const
  {
    size_t count = 0;
    for (const PacketData& message : mSent)
      count += message.mData[0] == ePlayerInfo && message.mData[1] == eNoclip;
    return count;
  }

  InputManager mInput;
  SettingsFile mSettings;
};

TEST_F(NoclipTest, RefusedWhenTheRulesForbidIt)
{
  // The rules are at their defaults here, which do not allow noclip. The press must not leave an
  // input block behind either.
  Fire(eInputPress);
  Fire(eInputRelease);
  EXPECT_FALSE(mPlayer->mControls.mFlying);
  EXPECT_EQ(mPlayer->mControls.mInputBlock, 0);
  EXPECT_EQ(NoclipMessages(), 0u);
}

TEST_F(NoclipTest, RestrictedNeedsFiveSecondsHeldAndAnEarlyReleaseCancels)
{
  GameRules::Instance().mUsersNoclip = true;
  Fire(eInputPress);
  // The press blocks the player's other input for as long as the switch is pending; releasing
  // early or completing the switch lifts the block again.
  EXPECT_EQ(mPlayer->mControls.mInputBlock, 1);
  // Ten frames of 0.1 s make one second, well short of the five that are needed.
  for (int frame = 0; frame < 10; ++frame)
  {
    mPlayer->Calc(0.1f);
    Fire(eInputHeld);
  }
  Fire(eInputRelease);
  EXPECT_FALSE(mPlayer->mControls.mFlying);
  EXPECT_EQ(mPlayer->mControls.mInputBlock, 0);

  Fire(eInputPress);
  // 52 frames allow 5.2 s, a little over the five needed, so that rounding in the summed frame
  // times does not matter; the loop ends as soon as the player flies.
  for (int frame = 0; frame < 52 && !mPlayer->mControls.mFlying; ++frame)
  {
    mPlayer->Calc(0.1f);
    Fire(eInputHeld);
  }
  EXPECT_TRUE(mPlayer->mControls.mFlying);
  EXPECT_EQ(mPlayer->mControls.mInputBlock, 0);
  EXPECT_EQ(NoclipMessages(), 1u);
  Fire(eInputRelease);
  // The switch has already lifted the block, so the release must not lift it a second time and
  // take the count below zero.
  EXPECT_EQ(mPlayer->mControls.mInputBlock, 0);
}

TEST_F(NoclipTest, UnrestrictedSwitchesAtOnce)
{
  GameRules::Instance().mUsersNoclip = true;
  GameRules::Instance().mUsersNoclipRestricted = false;
  Fire(eInputPress);
  EXPECT_TRUE(mPlayer->mControls.mFlying);
  ASSERT_EQ(NoclipMessages(), 1u);
  // The third byte carries the new state, 1 for flying.
  EXPECT_EQ(mSent.back().mData[2], 1);
}

// Terrain of voxels: a solid block of cells 0..15 with an open shaft above it.
class BuriedTest : public PlayerMovementTest
{
protected:
  BuriedTest()
      : mVoxels(nullptr)
  {
    VoxelChunkData* record = VoxelChunkData::Create();
    record->mVoxels.mOrigin = Ipt3(0, 0, 0);
    // By height the chunk is solid in cells 0 to 13, water in cell 14 and open in cell 15. A cell
    // is two world units high, so the solid part ends at z 28 and the water at z 30.
    FillChunkCells(record->mVoxels, [](Ipt3 cell) { return cell.mZ < 14 ? 7u : cell.mZ == 14 ? 4u : 0u; });
    // The record's position is the chunk's centre, 8 cells from the origin on each axis of its 16.
    record->mPosition = record->mVoxels.mOrigin + Ipt3(8, 8, 8);
    // A true result leaves the record with the caller, who has to destroy it; otherwise the octree
    // keeps it.
    if (mVoxels.SetChunkData(record))
      VoxelChunkData::Destroy(record);
    // The base fixture installed the player without terrain; this second call gives it the octree.
    mPlayer->Install(mPhysics.get(), &mVoxels);
  }
  VoxelOctree mVoxels;
};

TEST_F(BuriedTest, APlayerInsideTheGroundIsPushedOutToFreeSpace)
{
  // With the floor gone, only the voxels can hold or push the player.
  mPhysics->World().removeRigidBody(&mFloor);
  // Height 6 lies in cell 3, deep within the solid part.
  mPlayer->SetPosition(Fpt3(16, 16, 6));
  EXPECT_TRUE(mPlayer->IsInsideGround());
  // A single sub-step is enough to notice the player is stuck, find a free spot and set off
  // towards it at the fixed push-out speed.
  Step([](PlayerControls&) {});
  ASSERT_TRUE(mPlayer->mControls.mStuck);
  ASSERT_TRUE(mPlayer->mControls.mFreeSpotFound);
  EXPECT_NEAR(mPlayer->mVelocity.Length(), PlayerMovement::kPushOutSpeed, 1e-3f);
  // The limit of 600 sub-steps, ten seconds, keeps a push-out that never ends from hanging the
  // test.
  for (int i = 0; i < 600 && mPlayer->mControls.mStuck; ++i)
    Step([](PlayerControls&) {});
  EXPECT_FALSE(mPlayer->mControls.mStuck);
  EXPECT_TRUE(mPlayer->mMovement.IsSpaceFree(mPlayer->mPosition));
}

TEST_F(BuriedTest, WaterShareCountsTheOpenSamples)
{
  // Feet at z 24: samples 24..30 are cells 12, 12, 13, 13, 14, 14, 15: four solid, two water, one air.
  mPlayer->SetPosition(Fpt3(16, 16, 24));
  // Solid samples are left out of the count altogether: two water samples out of the three open
  // ones.
  EXPECT_FLOAT_EQ(mPlayer->mMovement.WaterFraction(), 2.0f / 3.0f);
  mPlayer->SetPosition(Fpt3(16, 16, 25));
  // One unit higher the samples fall in cells 12, 13, 13, 14, 14, 15, 15: three solid, two water,
  // two air, so 2 of 4.
  EXPECT_FLOAT_EQ(mPlayer->mMovement.WaterFraction(), 2.0f / 4.0f);
  // Outside the chunk, nothing loaded and no world map: air.
  mPlayer->SetPosition(Fpt3(100, 100, 100));
  EXPECT_EQ(mPlayer->mMovement.WaterFraction(), 0.0f);
  EXPECT_FALSE(mPlayer->IsInsideGround());
}

// Places far outside the world, where the cells around the feet are not cell indices any more.
const Fpt3 kFarPlaces[] = {Fpt3(-1e10f, 0.0f, 1e10f), Fpt3(1e10f, 1e10f, -1e10f), Fpt3(3e9f, -3e9f, 40.0f),
                           Fpt3(0.0f, 0.0f, -2.5e9f)};

TEST_F(BuriedTest, FramesFarOutsideTheWorldEndAndFindNoGround)
{
  mPhysics->World().removeRigidBody(&mFloor);
  // A coordinate of 1e10 does not fit a 32-bit integer even after halving it to cells; 3e9 and
  // -2.5e9 do not fit as world units. Each place must end the sub-step and read as empty air.
  for (const Fpt3& far : kFarPlaces)
  {
    mPlayer->Movement().mHoldTime = MovementState::kInitialHoldTime;
    mPlayer->SetPosition(far);
    Step([](PlayerControls&) {});
    EXPECT_TRUE(mPlayer->mMovement.IsSpaceFree(far)) << far.mX << " " << far.mY << " " << far.mZ;
    EXPECT_FALSE(mPlayer->IsInsideGround());
    EXPECT_EQ(mPlayer->mMovement.WaterFraction(), 0.0f);
  }
}

TEST_F(BuriedTest, CorrectionsOutsideTheWorldOrNotNumbersAreRefused)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The octree's half extent counts cells, and doubling it gives world units.
  const float edge = float(mVoxels.mHalfExtent) * 2.0f;
  struct Case
  {
    Fpt3 mPosition;
    float mYaw;
    bool mTaken;
  };
  // The edge itself is still accepted, while the edge plus kReachMargin is refused. A yaw that is
  // not a number also refuses a position that would be fine by itself.
  const Case cases[] = {
    {kFarPlaces[0], 0.0f, false},
    {kFarPlaces[2], 0.0f, false},
    {Fpt3(nan, 0.0f, 0.0f), 0.0f, false},
    {Fpt3(0.0f, 0.0f, 40.0f), nan, false},
    {Fpt3(edge + VoxelOctree::kReachMargin, 0.0f, 0.0f), 0.0f, false},
    {Fpt3(-edge, edge, 10.0f), 0.0f, true},
    {Fpt3(16.0f, 16.0f, 60.0f), 1.0f, true},
  };
  for (const Case& c : cases)
  {
    // A known starting place for each case, so that a refused correction shows as no movement at
    // all.
    mPlayer->SetPosition(Fpt3(20.0f, 20.0f, 50.0f));
    UserMessages::Motion motion;
    motion.mPosition = c.mPosition;
    motion.mYaw = c.mYaw;
    EXPECT_EQ(mPlayer->ApplyCorrection(motion), c.mTaken) << c.mPosition.mX << " " << c.mPosition.mY;
    const Fpt3 expected = c.mTaken ? c.mPosition : Fpt3(20.0f, 20.0f, 50.0f);
    EXPECT_EQ(mPlayer->mPosition.mX, expected.mX);
    EXPECT_EQ(mPlayer->mPosition.mZ, expected.mZ);
  }
}
} // namespace
