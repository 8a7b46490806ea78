// NPCs walking over the voxel terrain: steering, steps, walls, escaping from solid ground and
// the choice of where to wander.

#include "NPCTestWorld.h"

#include <cmath>

namespace
{
constexpr float kPi = 3.14159265f;

class NPCMovementTest : public NPCTestWorld
{
protected:
  // Solid voxels in the world box between the corners (world units, both included).
  void Fill(Ipt3 low, Ipt3 high)
  {
    // A voxel cell is 2 world units wide, so steps of 2 touch each cell once. Filling x 4 to 5
    // therefore sets a single column of cells.
    for (int32_t x = low.mX; x <= high.mX; x += 2)
      for (int32_t y = low.mY; y <= high.mY; y += 2)
        for (int32_t z = low.mZ; z <= high.mZ; z += 2)
          mVoxels.SetVoxelAt(Ipt3(x, y, z), 5);
  }

  static float AngleBetween(float a, float b)
  {
    // The remainder lies between -pi and pi, so this is the shorter way round: 3.1 and -3.1 are
    // about 0.08 apart and not 6.2.
    return std::fabs(std::remainder(a - b, 2.0f * kPi));
  }
};

TEST_F(NPCMovementTest, SlowsToAStopNearItsDestination)
{
  NPC* wolf = Spawn("wolf", Fpt3(0, 0, 0));
  wolf->mState = NPC::eWander;
  wolf->mDestination = Fpt3(2, 0, 0);
  ASSERT_TRUE(wolf->MoveToDestination(5.0f, 0.3f));
  // Full speed here is 0.3 * 40 = 12. At 2 units from the destination only 4/70 of it is left,
  // about 0.69; at 40 units, below, nothing is taken off.
  EXPECT_NEAR(wolf->mVelocity.Length(), 0.3f * 40.0f * 4.0f / 70.0f, 1e-4f);
  EXPECT_GT(wolf->mVelocity.mX, 0.0f);

  wolf->mDestination = Fpt3(40, 0, 0);
  ASSERT_TRUE(wolf->MoveToDestination(5.0f, 0.3f));
  EXPECT_NEAR(wolf->mVelocity.Length(), 12.0f, 1e-4f);
  wolf->mState = NPC::eAvoid;
  ASSERT_TRUE(wolf->MoveToDestination(0.01f, 1.0f));
  EXPECT_LT(wolf->mVelocity.mX, 0.0f) << "it flees away from the destination";
}

TEST_F(NPCMovementTest, ClimbsAOneCellStepAndAFourCellWallStopsOneAxis)
{
  // The one-cell case must come first, because the voxels stay and the second wall is built over
  // the first. A top of 6 fills the cells at z 0, 2, 4 and 6.
  const struct
  {
    const char* mName;
    int32_t mWallTop; // world z of the wall's highest cell
    Fpt3 mAfter;
  } cases[] = {{"one cell", 0, Fpt3(20, 10, 0)}, {"four cells", 6, Fpt3(0, 10, 0)}};
  for (const auto& c : cases)
  {
    Fill(Ipt3(4, -16, 0), Ipt3(5, 16, c.mWallTop));
    NPC* wolf = Spawn("wolf", Fpt3(0.5f, 0.5f, 0));
    wolf->mVelocity = Fpt3(20, 10, 0);
    // A quarter second at 20 units/s would carry the wolf from x 0.5 to 5.5, through the wall at 4
    // to 5. Only the blocked x part is cleared; y keeps its 10, so the wolf slides along the wall.
    wolf->ResolveCollision(0.25f);
    EXPECT_EQ(wolf->mVelocity, c.mAfter) << c.mName;
    wolf->Kill(true);
  }
}

TEST_F(NPCMovementTest, BuriedNPCsArePushedOutOrStandStill)
{
  NPC* shallow = Spawn("wolf", Fpt3(0.5f, 0.5f, -12.0f));
  shallow->mVelocity = Fpt3(1, 0, 0);
  shallow->ResolveCollision(0.25f);
  EXPECT_NEAR(shallow->mVelocity.Length(), NPC::kUnstickSpeed, 1e-3f);
  EXPECT_GT(shallow->mVelocity.mZ, 0.0f) << "the only free cells are above";

  // At 60 units down no free cell is near enough to push towards, so the velocity it came with is
  // cleared instead of carrying it through solid ground.
  NPC* deep = Spawn("wolf", Fpt3(0.5f, 0.5f, -60.0f));
  deep->mVelocity = Fpt3(1, 0, 0);
  deep->ResolveCollision(0.25f);
  EXPECT_EQ(deep->mVelocity, Fpt3());
}

TEST_F(NPCMovementTest, WandersFifteenToNineteenUnitsNearItsPreferredHeading)
{
  // An NPC that is already wandering turns less than one that starts from idle, which keeps its
  // path fairly straight.
  const struct
  {
    NPC::State mBefore;
    float mSpread; // radians off the wander heading
  } cases[] = {{NPC::eIdle, 1.0f}, {NPC::eWander, 0.5f}};
  for (const auto& c : cases)
    for (int i = 0; i < 10; ++i)
    {
      NPC* wolf = Spawn("wolf", Fpt3(0, 0, 0));
      wolf->mState = c.mBefore;
      // Read before the choice, so the new direction is compared with the heading the choice
      // started from.
      float heading = wolf->mWanderHeading;
      wolf->ChooseWanderTarget();
      EXPECT_EQ(wolf->mState, NPC::eWander);
      Fpt3 d = wolf->mDestination - wolf->Position();
      float distance = std::sqrt(d.mX * d.mX + d.mY * d.mY);
      EXPECT_GE(distance, 15.0f);
      EXPECT_LE(distance, 19.0f);
      // With x passed first, the angle is measured from the +y axis, as the wander heading is.
      EXPECT_LE(AngleBetween(std::atan2(d.mX, d.mY), heading), c.mSpread + 1e-4f);
      EXPECT_GE(wolf->mStateTimer, 1.0f);
      EXPECT_LE(wolf->mStateTimer, 2.0f);
      wolf->Kill(true);
    }
}

TEST_F(NPCMovementTest, FallsToTheGroundAndWalksOnIt)
{
  NPC* wolf = Spawn("wolf", Fpt3(0.5f, 0.5f, 10.0f));
  // The long timer keeps the wolf from choosing a wander target during the 2 simulated seconds, so
  // only falling moves it.
  wolf->mStateTimer = 1e6f;
  for (int i = 0; i < 200; ++i)
    wolf->CalcAI(0.01f);
  EXPECT_NEAR(wolf->Position().mZ, 0.0f, 1.0f);
  EXPECT_EQ(wolf->mVelocity.mZ, 0.0f);
}

TEST_F(NPCMovementTest, RoughnessCountsTheGroundAround)
{
  NPC* wolf = Spawn("wolf", Fpt3(0, 0, 0));
  EXPECT_EQ(wolf->MeasureRoughness(Ipt3(0, 0, 0)), 0);
  // This raises the cells at x 2 and 4, for y from -4 to 4, by one cell on one side only. The flat
  // ground before it counted 0, so the whole 12 comes from this strip.
  Fill(Ipt3(2, -4, 0), Ipt3(5, 4, 0));
  EXPECT_EQ(wolf->MeasureRoughness(Ipt3(0, 0, 0)), 2 * 3 + 2 * 3);
}
} // namespace
