// Other players between the server's states: interpolation at the render time, extrapolation,
// placements by the server, footsteps and the bounded snapshot list.
#include "Client/Players/EntityManager.h"
#include "Shared/Foundation/LerpAngle.h"

#include <gtest/gtest.h>

namespace
{
// Feeds an Entity hand-made snapshots and checks what it shows at a chosen render time. Snapshots
// go in by clock, and Interpolate or Update then works out the position from those around the
// render time. Footsteps and the flashlight follow from that shown state. The render clock and the
// angle blending are checked separately as plain functions.
EntitySnapshot State(int32_t clock, Fpt3 position, Fpt3 velocity, bool ownMovement = true)
{
  EntitySnapshot snapshot;
  snapshot.mClock = clock;
  snapshot.mPosition = position;
  snapshot.mVelocity = velocity;
  snapshot.mOwnMovement = ownMovement;
  return snapshot;
}

struct RenderCase
{
  int32_t mRenderTime;
  float mX;
  size_t mSnapshotsLeft;
};

class EntityInterpolationTest : public testing::TestWithParam<RenderCase>
{
};

// A mover at 10 units a second, sent at 1000 and 1100.
TEST_P(EntityInterpolationTest, ShowsThePlaceAtTheRenderTime)
{
  Entity entity(1, "Bea", 0);
  entity.AddSnapshot(State(1000, Fpt3(0, 0, 0), Fpt3(10, 0, 0)));
  entity.AddSnapshot(State(1100, Fpt3(1, 0, 0), Fpt3(10, 0, 0)));
  entity.Interpolate(GetParam().mRenderTime);
  EXPECT_NEAR(entity.Position().mX, GetParam().mX, 1e-4f);
  EXPECT_EQ(entity.mSnapshots.size(), GetParam().mSnapshotsLeft);
}

// 1050 lies halfway between the two. 1150 is 50 ms past the last, so 1 + 10 x 0.05 = 1.5 and the
// older snapshot is dropped. 900 runs backwards from the first: 0 - 10 x 0.1 = -1.
INSTANTIATE_TEST_SUITE_P(RenderTimes, EntityInterpolationTest,
                         testing::Values(RenderCase{1050, 0.5f, 2}, RenderCase{1000, 0.0f, 2},
                                         RenderCase{1150, 1.5f, 1}, RenderCase{900, -1.0f, 2}));

TEST(Entity, PlacementByTheServerIsNotSlidTowards)
{
  Entity entity(1, "Bea", 0);
  entity.AddSnapshot(State(1000, Fpt3(0, 0, 0), Fpt3()));
  entity.AddSnapshot(State(1100, Fpt3(500, 0, 0), Fpt3(), false));
  // Sliding would show x = 450 here; a placement holds the old position until its own clock is
  // reached.
  entity.Interpolate(1090);
  EXPECT_EQ(entity.Position(), Fpt3(0, 0, 0));
  entity.Interpolate(1101);
  EXPECT_EQ(entity.Position(), Fpt3(500, 0, 0));
}

TEST(Entity, SnapshotsOfOneClockShowTheNewer)
{
  Entity entity(1, "Bea", 0);
  entity.AddSnapshot(State(1000, Fpt3(0, 0, 0), Fpt3()));
  // With equal clocks the time between the two is zero, so there is no fraction to blend by.
  entity.AddSnapshot(State(1000, Fpt3(3, 0, 0), Fpt3()));
  entity.Interpolate(1000);
  EXPECT_EQ(entity.Position(), Fpt3(3, 0, 0));
}

TEST(Entity, SnapshotListIsBounded)
{
  Entity entity(1, "Bea", 0);
  for (int32_t clock = 0; clock < 1000; ++clock)
    entity.AddSnapshot(State(clock * 10, Fpt3(), Fpt3()));
  // A render time before every snapshot means none is dropped as outdated, so the bound alone
  // limits the list. The newest, 999 x 10 = 9990, must survive.
  entity.Interpolate(-100000);
  EXPECT_EQ(entity.mSnapshots.size(), Entity::kMaxSnapshots);
  EXPECT_EQ(entity.mSnapshots.back().mClock, 9990);
}

TEST(Entity, FootstepsOnlyWhileMovingOnTheGround)
{
  Entity entity(1, "Bea", 0);
  entity.AddSnapshot(State(0, Fpt3(), Fpt3(5, 0, 0)));
  entity.Update(0.1f, 0);
  EXPECT_TRUE(entity.FootstepsAudible());
  entity.mSnapshots.clear();
  entity.AddSnapshot(State(0, Fpt3(), Fpt3(0.5f, 0.5f, 0)));
  entity.Update(0.1f, 0);
  EXPECT_FALSE(entity.FootstepsAudible()) << "standing";
  EntitySnapshot falling = State(0, Fpt3(), Fpt3(5, 0, 0));
  falling.mOnGround = false;
  entity.mSnapshots = {falling};
  // Time off the ground adds up over updates: 0.15 s is still heard, 0.15 + 0.1 = 0.25 s is not.
  entity.Update(0.15f, 0);
  EXPECT_TRUE(entity.FootstepsAudible());
  entity.Update(0.1f, 0);
  EXPECT_FALSE(entity.FootstepsAudible()) << "0.25 s in the air";
}

TEST(Entity, RenderTimeIsHalfAPingAndAHundredMillisecondsBehind)
{
  // The second argument is subtracted whole: 5000 - 40 - 100 = 4860.
  EXPECT_EQ(EntityManager::RenderTime(5000, 40), 4860);
  // 10 - 140 falls 130 below the minimum, which wraps to INT32_MAX - 129.
  EXPECT_EQ(EntityManager::RenderTime(INT32_MIN + 10, 40), INT32_MAX - 129) << "the clock wraps";
}

struct AngleCase
{
  float mA;
  float mB;
  float mT;
  float mExpected;
};

class LerpAngleTest : public testing::TestWithParam<AngleCase>
{
};

TEST_P(LerpAngleTest, TakesTheShortWay)
{
  EXPECT_NEAR(LerpAngle(GetParam().mA, GetParam().mB, GetParam().mT), GetParam().mExpected, 1e-3f);
}

// From 6.0 to 0.2 the short way crosses the full turn: 0.2 + 6.2832 - 6.0 = 0.4832, and half of it
// added to 6.0 gives 6.2416. Equal angles of 7.0 come back as 7.0 - 6.2832 = 0.7168, so results
// are brought into one turn.
INSTANTIATE_TEST_SUITE_P(Angles, LerpAngleTest,
                         testing::Values(AngleCase{6.0f, 0.2f, 0.5f, 6.2416f}, AngleCase{0.2f, 6.0f, 0.5f, 6.2416f},
                                         AngleCase{1.0f, 2.0f, 0.5f, 1.5f}, AngleCase{-1.0f, 1.0f, 0.5f, 6.2831855f},
                                         AngleCase{7.0f, 7.0f, 0.5f, 0.7168147f}));
} // namespace

namespace
{
TEST(Entity, FlashlightShinesFromTheHeadAlongTheView)
{
  Entity entity(1, "Bea", 0);
  EntitySnapshot state;
  state.mPosition = Fpt3(10, 20, 30);
  // A quarter turn faces +x, so the light sits 1 ahead of the position, 10 + 1 = 11, and 5 above
  // it, 30 + 5 = 35.
  state.mYaw = 1.5707964f;
  entity.AddSnapshot(state);
  entity.Update(0.016f, 0);
  entity.SetFlashlight(true);
  EXPECT_TRUE(entity.mLight.IsEnabled());
  EXPECT_EQ(entity.mLight.mLightType, Light::eSpotLight);
  EXPECT_NEAR(entity.mLight.mPosition.mX, 11.0f, 1e-4f);
  EXPECT_NEAR(entity.mLight.mPosition.mY, 20.0f, 1e-4f);
  EXPECT_NEAR(entity.mLight.mPosition.mZ, 35.0f, 1e-4f);
  // Works out to 1 / 101, about 0.0099.
  EXPECT_NEAR(entity.mLight.mAttenuationMin, 1.0f / (100.0f * 100.0f * 0.01f + 1.0f), 1e-6f);
  entity.SetFlashlight(false);
  EXPECT_FALSE(entity.mLight.IsEnabled());
}
} // namespace
