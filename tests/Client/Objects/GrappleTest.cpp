// The grapple line: the winch of the worn slot-6 armor working the player's velocity, the four key
// actions, the release message and the rope quad.

#include "Client/Input/InputManager.h"
#include "Client/Objects/Grapple.h"
#include "Client/Objects/Projectile.h"
#include "Client/Player/Inventory.h"
#include "Shared/Content/ArmorData.h"
#include "Shared/Content/ArmorManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Shared by the winch's data and the expected values, so the speeds worked out in the tests follow
// it.
constexpr float kMaxSpeed = 90.0f;

// Everything the winch needs is set up by hand: two armor types behind the gArmors global, one
// worn piece of each, an attached hook and a callback that keeps the messages. Tests place the
// hook with HookAbove, set the key flags directly or through the input actions, and call Step,
// which runs one Update for a player standing at the origin.
class GrappleTest : public testing::Test
{
protected:
  void SetUp() override
  {
    // The order of adding fixes the type numbers: the winch is 0 and the helmet 1, which Wear and
    // Winch() rely on.
    auto* winch = new ArmorData();
    winch->mName = winch->mEditorName = "winch";
    winch->mSlot = ArmorData::eWinch;
    winch->mWinchMaxLength = 50.0f;
    winch->mWinchMaxSpeed = kMaxSpeed;
    winch->mWinchBrakeTorque = 10000.0f;
    mArmors.AddArmor(winch);
    auto* helmet = new ArmorData();
    helmet->mName = helmet->mEditorName = "helmet";
    mArmors.AddArmor(helmet);
    gArmors = &mArmors;
    // The helmet is listed first, so finding the winch means going past a worn piece that is not
    // one.
    Wear(1, true);
    Wear(0, true);
    mHook.mAttached = true;
    mGrapple.mHook = &mHook;
    mGrapple.mSend = decltype(mGrapple.mSend)(&mSent, [](void* sent, PacketData message) {
      static_cast<std::vector<PacketData>*>(sent)->push_back(std::move(message));
    });
  }
  // The global points at a member, so it is cleared before the fixture's members are destroyed.
  void TearDown() override { gArmors = nullptr; }

  // Appends and does not replace: a test that wants other armor clears mArmorPieces first.
  void Wear(uint32_t type, bool worn)
  {
    ArmorObject armor;
    armor.mTypeID = ObjectID(eArmor, type);
    armor.mEquipped = worn;
    mInventory.mArmorPieces.push_back(armor);
  }
  ArmorData& Winch() { return const_cast<ArmorData&>(*mArmors.GetArmor(0)); }

  // The hook this far straight above the hand of a player standing at the origin.
  void HookAbove(float distance) { mHook.mTransform.mPos = Fpt3(0, 0, Grapple::kHandHeight + distance); }
  static Fpt3 Up() { return Fpt3(0, 0, 1); }

  // Update changes the velocity in place, and the changed copy is returned. The player is not
  // moved by it, so the hook's distance is the same at the next step.
  Fpt3 Step(Fpt3 velocity, float dt = 0.01f)
  {
    mGrapple.Update(mInventory, Fpt3(), velocity, dt);
    return velocity;
  }

  ArmorManager mArmors;
  Inventory mInventory;
  Projectile mHook;
  InputManager mInput; // outlives the grapple, which leaves its actions
  Grapple mGrapple;
  std::vector<PacketData> mSent;
};

TEST_F(GrappleTest, WithoutAWornWinchTheHookIsDroppedAndNothingMoves)
{
  mInventory.mArmorPieces.clear();
  Wear(0, false); // carried, not worn
  Wear(1, true);  // worn, but not a winch
  HookAbove(5);
  // All four flags start set, so the checks below show that dropping the hook resets them too.
  mGrapple.mRetract = mGrapple.mWinchUp = mGrapple.mWinchDown = mGrapple.mTaut = true;
  EXPECT_EQ(Step(Fpt3(1, 2, 3)), Fpt3(1, 2, 3));
  EXPECT_EQ(mGrapple.mHook, nullptr);
  EXPECT_FALSE(mGrapple.mRetract || mGrapple.mWinchUp || mGrapple.mWinchDown || mGrapple.mTaut);
  EXPECT_TRUE(mSent.empty()) << "the server is not told";
}

TEST_F(GrappleTest, AHookBeyondTheWinchsLengthIsDroppedSilently)
{
  // At 20 units the hook is within the fixture's 50, so only the lowered limit of 15 drops it.
  Winch().mWinchMaxLength = 15.0f;
  HookAbove(20);
  mGrapple.mRetract = true;
  EXPECT_EQ(Step(Fpt3()), Fpt3());
  EXPECT_EQ(mGrapple.mHook, nullptr);
  EXPECT_FALSE(mGrapple.mRetract);
  EXPECT_TRUE(mSent.empty());
}

// A hook in flight is kept, unlike one out of range, but the retract request is used up without
// any pull.
TEST_F(GrappleTest, AFlyingHookDoesNotWinch)
{
  mHook.mAttached = false;
  HookAbove(20);
  mGrapple.mRetract = true;
  EXPECT_EQ(Step(Fpt3()), Fpt3());
  EXPECT_EQ(mGrapple.mHook, &mHook);
  EXPECT_FALSE(mGrapple.mRetract);
  EXPECT_FALSE(mGrapple.mPulling);
}

TEST_F(GrappleTest, WinchUpHoldsTheLineAndShortensItButNeverBelowTwo)
{
  HookAbove(20);
  mGrapple.mWinchUp = true;
  Step(Fpt3(), 0.1f);
  EXPECT_TRUE(mGrapple.mTaut);
  // The line was slack, so its length starts from the hook's distance of 20 and loses 15 units a
  // second: 18.5 after a tenth of a second.
  EXPECT_FLOAT_EQ(mGrapple.mLength, 20.0f - 15.0f * 0.1f);

  HookAbove(3);
  // With the line slack again, the length restarts from the new distance of 3 and not from the
  // 18.5 left above. The first step would give 1.5, so the lower limit already holds there.
  mGrapple.mTaut = false;
  for (int frame = 0; frame < 20; ++frame)
  {
    mGrapple.mWinchUp = true;
    Step(Fpt3(), 0.1f);
  }
  EXPECT_EQ(mGrapple.mLength, Grapple::kShortestLength);
}

// Winching up alone would leave 12 - 0.15 = 11.85; the result of 13 shows that down has the last
// word.
TEST_F(GrappleTest, UpAndDownInOneFrameLeaveTheLineOneUnitLongerThanTheHooksDistance)
{
  HookAbove(12);
  mGrapple.mWinchUp = true;
  mGrapple.mWinchDown = true;
  Step(Fpt3());
  EXPECT_FLOAT_EQ(mGrapple.mLength, 13.0f);
}

TEST_F(GrappleTest, ATautLineFollowsWithinFiveAndPullsAtFourTimesTheExcess)
{
  HookAbove(18);
  mGrapple.mTaut = true;
  // The hook is 8 units beyond the line's length. The length is drawn along to 18 - 5 = 13, and
  // the remaining excess of 5 asks for 4 x 5 = 20 units a second.
  mGrapple.mLength = 10.0f;
  const Fpt3 velocity = Step(Fpt3());
  EXPECT_FLOAT_EQ(mGrapple.mLength, 13.0f);
  EXPECT_NEAR(velocity.mZ, 20.0f, 1e-3f);
  EXPECT_TRUE(mGrapple.mPulling);
  // Already approaching at the wanted speed: nothing added.
  EXPECT_EQ(Step(Up() * 20.0f), Up() * 20.0f);
  EXPECT_FALSE(mGrapple.mPulling);
}

TEST_F(GrappleTest, RetractingCloseInWantsAShareOfTheTopSpeedAndBrakes)
{
  HookAbove(5);
  mGrapple.mRetract = true;
  const float dt = 0.01f;
  const Fpt3 velocity = Step(Fpt3(), dt);
  Fpt3 expected = Up() * ((5.0f - 1.0f) / 9.0f * kMaxSpeed); // 40 units a second wanted
  expected.ApplyFriction(4.0f, dt, 15.0f);
  EXPECT_NEAR(velocity.mZ, expected.mZ, 1e-3f);
  EXPECT_FALSE(mGrapple.mTaut);
  EXPECT_TRUE(mGrapple.mPulling);
  const Fpt3 hand(0, 0, Grapple::kHandHeight);
  // The rate is the distance lost over the step divided by dt. Dividing by 0.01 enlarges rounding
  // errors a hundredfold, hence the wider tolerance.
  EXPECT_NEAR(mGrapple.mLineRate, (5.0f - (mHook.Position() - (hand + velocity * dt)).Length()) / dt, 1e-2f);
}

// At 30 units the share (30 - 1) / 9 would exceed one, so the wanted speed stays at the winch's
// maximum, which the player already has.
TEST_F(GrappleTest, AtTheWinchsTopSpeedItAddsNothing)
{
  HookAbove(30);
  mGrapple.mRetract = true;
  EXPECT_EQ(Step(Up() * kMaxSpeed), Up() * kMaxSpeed);
}

// Both zeros are possible divisors: the line rate is a distance over dt, so a zero step must yield
// 0 and not NaN.
TEST_F(GrappleTest, AStepOfZeroOrAWinchWithoutSpeedAddsNothing)
{
  HookAbove(30);
  mGrapple.mRetract = true;
  EXPECT_EQ(Step(Fpt3(), 0.0f), Fpt3());
  EXPECT_EQ(mGrapple.mLineRate, 0.0f);
  Winch().mWinchMaxSpeed = 0.0f;
  mGrapple.mRetract = true;
  EXPECT_EQ(Step(Fpt3(1, 0, 0)), Fpt3(1, 0, 0));
  EXPECT_TRUE(std::isfinite(mGrapple.mLineRate));
}

TEST_F(GrappleTest, TheKeysActOnlyWhileHeldWithNoWindowOpenAndDetachSendsEachFrame)
{
  InputManager& input = mInput;
  mGrapple.BindKeys(input);
  mGrapple.BindKeys(input); // each pair once
  EXPECT_EQ(input.GetAction("Grapple Retract").SubscriberCount(), 1u);
  InputAction& retract = input.GetAction("Grapple Retract");
  InputAction& up = input.GetAction("Grapple Up");
  InputAction& down = input.GetAction("Grapple Down");
  InputAction& detach = input.GetAction("Grapple Detatch");

  // Fire returns true here although the actions change nothing, so the flags, the hook and mSent
  // are what tell whether a key acted.
  input.mGuiModeOpen = true; // a game window is open
  for (InputAction* action : {&retract, &up, &down, &detach})
    EXPECT_TRUE(action->Fire(eInputHeld));
  input.mGuiModeOpen = false;
  for (InputAction* action : {&retract, &up, &down, &detach})
    for (int state : {eInputPress, eInputRepeat, eInputRelease})
      EXPECT_TRUE(action->Fire(state));
  EXPECT_FALSE(mGrapple.mRetract || mGrapple.mWinchUp || mGrapple.mWinchDown);
  EXPECT_EQ(mGrapple.mHook, &mHook);
  EXPECT_TRUE(mSent.empty());

  for (InputAction* action : {&retract, &up, &down})
    action->Fire(eInputHeld);
  EXPECT_TRUE(mGrapple.mRetract && mGrapple.mWinchUp && mGrapple.mWinchDown);
  mGrapple.ClearKeys();
  EXPECT_FALSE(mGrapple.mRetract || mGrapple.mWinchUp || mGrapple.mWinchDown);

  // The message goes out on each held frame, also after the hook has been let go.
  for (int frame = 1; frame <= 3; ++frame)
  {
    detach.Fire(eInputHeld);
    ASSERT_EQ(mSent.size(), size_t(frame));
    EXPECT_EQ(std::vector<uint8_t>(mSent.back().mData.begin(), mSent.back().mData.end()),
              (std::vector<uint8_t>{8, 2}));
  }
  EXPECT_EQ(mGrapple.mHook, nullptr);
}

TEST_F(GrappleTest, TheRopeRepeatsItsTextureEveryEightUnitsFromTheHook)
{
  const Fpt3 start(0, 0, 0);
  const Fpt3 hook(0, 16, 0);
  // The rope runs along y and is seen from along z, so its width lies along x. Corners 0 and 2 are
  // at the start, 1 and 3 at the hook; v is 0 at the hook and -16 / 8 = -2 at the start.
  std::array<SpriteVertex, 4> rope = Grapple::RopeQuad(start, hook, Fpt3(0, 8, 10));
  EXPECT_EQ(rope[0].mV, -2.0f);
  EXPECT_EQ(rope[2].mV, -2.0f);
  EXPECT_EQ(rope[1].mV, 0.0f);
  EXPECT_EQ(rope[3].mV, 0.0f);
  EXPECT_EQ(rope[0].mU, 0.0f);
  EXPECT_EQ(rope[3].mU, 1.0f);
  // A tenth of a unit wide, across the rope and the line of sight.
  const Fpt3 across(rope[2].mX - rope[0].mX, rope[2].mY - rope[0].mY, rope[2].mZ - rope[0].mZ);
  EXPECT_NEAR(across.Length(), 0.1f, 1e-6f);
  EXPECT_NEAR(std::fabs(across.mX), 0.1f, 1e-6f);
  EXPECT_EQ(rope[1].mY, 16.0f);
}

TEST_F(GrappleTest, TheLocalRopeStartsBelowTheCameraAndAnotherPlayersAboveItsFeet)
{
  mHook.mTransform.mPos = Fpt3(0, 40, 0);
  Matrix camera;
  camera.mUp = Fpt3(0, 0, 1);
  mGrapple.UpdateLine(Fpt3(0, 0, 10), &camera);
  // Corners 0 and 2 lie on either side of the rope's start, so their sum is twice its height: 6
  // with a camera, 13 without.
  EXPECT_NEAR(mGrapple.mRope[0].mZ + mGrapple.mRope[2].mZ, 2.0f * (10.0f - 2.0f - 2.0f), 1e-5f);
  mGrapple.UpdateLine(Fpt3(0, 0, 10), nullptr);
  EXPECT_NEAR(mGrapple.mRope[0].mZ + mGrapple.mRope[2].mZ, 2.0f * 13.0f, 1e-5f);
  mGrapple.mHook = nullptr;
  mGrapple.UpdateLine(Fpt3(0, 0, 50), nullptr);
  EXPECT_NEAR(mGrapple.mRope[0].mZ + mGrapple.mRope[2].mZ, 2.0f * 13.0f, 1e-5f) << "no line, nothing rebuilt";
}
} // namespace
