#include "Server/Movement/MovementRules.h"

#include "Server/Engine/GameClock.h"
#include "Server/Movement/MoveAllowance.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Shared/Foundation/GameRules.h"

#include <cmath>

#include <gtest/gtest.h>

namespace
{
// One chunk (cells 0 to 15, world 0 to 31): air with solid ground in cell z 0..1 (world z 0 to
// 3) and water at cell z 2 (world z 4 to 5).
class MovementRulesTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    gGameClock = 100;
    ASSERT_EQ(mTree.SetWorldSize(128), 0);
    ASSERT_EQ(mTree.UpdateRegion(Ipt3(0, 0, 0), Ipt3(31, 31, 31)), 0);
    for (int x = 0; x < 16; ++x)
      for (int y = 0; y < 16; ++y)
      {
        mTree.SetCellVoxel(Ipt3(x, y, 0), 7);
        mTree.SetCellVoxel(Ipt3(x, y, 1), 7);
        mTree.SetCellVoxel(Ipt3(x, y, 2), 3);
      }
  }

  ServerVoxelOctTree mTree;
};

TEST_F(MovementRulesTest, TerrainTestRefusesOnlyAMoveFromFreeSpaceIntoGround)
{
  struct Case
  {
    const char* mName;
    Fpt3 mFrom;
    Fpt3 mTo;
    bool mAllowed;
  };
  // The body is tested 4 units above the feet: feet at z -1 put the body in cell z 1 (ground),
  // feet at z 1 put it in cell z 2 (water), feet at z 3 in cell 3 (air).
  const Case cases[] = {
      {"air to air", Fpt3(5, 5, 3), Fpt3(9, 9, 3.5f), true},
      {"air into ground", Fpt3(5, 5, 3), Fpt3(5, 5, -1), false},
      {"air into water", Fpt3(5, 5, 3), Fpt3(5, 5, 1), true},
      {"stuck in ground, still in ground", Fpt3(5, 5, -2), Fpt3(6, 6, -1), true},
      {"stuck in ground, out to air", Fpt3(5, 5, -2), Fpt3(6, 6, 3), true},
      {"outside the map reads as empty", Fpt3(5, 5, 3), Fpt3(1.0e8f, 0, 0), true},
      {"huge position held at the limit", Fpt3(5, 5, 3), Fpt3(-1.0e30f, 1.0e30f, 0), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MovementRules::IsMoveAllowed(mTree, c.mFrom, c.mTo), c.mAllowed) << c.mName;
}

TEST(MovementRules, NoclipNeedsAnAdminUnlessTheRulesOpenIt)
{
  struct Case
  {
    bool mAdmin;
    bool mUsersNoclip;
    bool mRestricted;
    bool mAllowed;
  };
  const Case cases[] = {{false, false, true, false}, {false, true, true, false}, {false, true, false, true},
                        {false, false, false, false}, {true, false, true, true}};
  for (const Case& c : cases)
  {
    GameRules rules;
    rules.mUsersNoclip = c.mUsersNoclip;
    rules.mUsersNoclipRestricted = c.mRestricted;
    EXPECT_EQ(MovementRules::IsNoclipAllowed(c.mAdmin, rules), c.mAllowed)
        << c.mAdmin << c.mUsersNoclip << c.mRestricted;
  }
}

TEST(MovementRules, SpeedLimitIsTwiceTheFastestRuleSpeed)
{
  GameRules rules;
  rules.mPlayerRunningSpeed = 40;
  rules.mPlayerSprintingSpeed = 70;
  rules.mPlayerBackwardsSpeed = 90;
  rules.mPlayerSideStepSpeed = 30;
  EXPECT_EQ(MovementRules::SpeedLimit(rules), 180.0f);
  EXPECT_EQ(MovementRules::HorizontalLength(Fpt3(3, 4, 1000)), 5.0f);
}

TEST(MoveAllowance, RefillsWithTheClockAndRefusesBursts)
{
  const float limit = 100.0f; // half a second banks 50 units
  MoveAllowance allowance;
  EXPECT_TRUE(allowance.Spend(40.0f, limit, 1000));
  EXPECT_FALSE(allowance.Spend(40.0f, limit, 1000)); // the same instant: 10 units left
  EXPECT_TRUE(allowance.Spend(10.5f, limit, 1000));   // within the slack
  EXPECT_FALSE(allowance.Spend(5.0f, limit, 1000));
  EXPECT_TRUE(allowance.Spend(5.0f, limit, 1100));    // 0.1 s later: 10 units back
  EXPECT_FALSE(allowance.Spend(51.5f, limit, 60000)); // never more than half a second's worth
  EXPECT_TRUE(allowance.Spend(50.0f, limit, 60000));
  EXPECT_FALSE(allowance.Spend(NAN, limit, 70000));
  EXPECT_FALSE(allowance.Spend(INFINITY, limit, 70000));
  // A clock that goes back refills nothing and breaks nothing.
  EXPECT_TRUE(allowance.Spend(20.0f, limit, 100));
  allowance.Reset(limit, 100);
  EXPECT_EQ(allowance.GetUnits(), 50.0f);
}

// An honest client at the fastest rule speed, reporting every 50 ms with jitter (bursts of
// three, then gaps), is never refused.
TEST(MoveAllowance, HonestClientWithJitterIsNeverRefused)
{
  GameRules rules;
  float limit = MovementRules::SpeedLimit(rules);
  float speed = rules.mPlayerSprintingSpeed;
  MoveAllowance allowance;
  int64_t clock = 0;
  for (int i = 0; i < 200; ++i)
  {
    // Arrival times bunch: three reports arrive together every 150 ms.
    if (i % 3 == 0)
      clock += 150;
    EXPECT_TRUE(allowance.Spend(speed * 0.05f, limit, clock)) << i;
  }
}
} // namespace
