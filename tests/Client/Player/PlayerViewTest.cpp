// The local player's view as numbers: mouse look, the angle limits, the camera's rows, the field
// of view easing toward aiming and back, and whether the eye is under water.
#include "Client/Player/PlayerView.h"
#include "Client/World/VoxelChunkData.h"
#include "Client/World/VoxelOctree.h"
#include "Support/ChunkFill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
struct LookCase
{
  float mDX, mDY, mSensitivity, mFov;
  bool mFlip;
  float mPitch, mYaw; // after, from pitch 0 and yaw 0
};

class MouseLookTest : public testing::TestWithParam<LookCase>
{
};

TEST_P(MouseLookTest, TurnsByTheScaledDelta)
{
  const LookCase& c = GetParam();
  float pitch = 0.0f, yaw = 0.0f;
  PlayerView::MouseLook(pitch, yaw, c.mDX, c.mDY, c.mSensitivity, c.mFov, c.mFlip);
  EXPECT_NEAR(pitch, c.mPitch, 1e-5f);
  EXPECT_NEAR(yaw, c.mYaw, 1e-5f);
}

// k = 0.0001 x sensitivity x field of view: a field of 45 turns half as fast as 90; moving the
// mouse down looks down (pitch grows) unless the vertical look is flipped.
INSTANTIATE_TEST_SUITE_P(Cases, MouseLookTest,
                         testing::Values(LookCase{100, 0, 1, 90, false, 0, 0.9f},
                                         LookCase{100, 0, 1, 45, false, 0, 0.45f},
                                         LookCase{0, 50, 2, 90, false, 0.9f, 0},
                                         LookCase{0, 50, 2, 90, true, -0.9f, 0},
                                         LookCase{10, 10, 0, 90, false, 0, 0}));

TEST(PlayerViewTest, PitchStopsStraightDownAndYawStaysWithinPi)
{
  float pitch = PlayerView::kPitchLimit, yaw = 0.0f;
  PlayerView::MouseLook(pitch, yaw, 0, 1000, 1, 90, false);
  EXPECT_EQ(pitch, PlayerView::kPitchLimit);
  PlayerView::MouseLook(pitch, yaw, 0, -100000, 1, 90, false);
  EXPECT_EQ(pitch, -PlayerView::kPitchLimit);
  for (int turn = 0; turn < 100; ++turn)
  {
    PlayerView::MouseLook(pitch, yaw, 3000, 0, 1, 90, false);
    ASSERT_LE(std::fabs(yaw), PlayerView::kPi + 1e-5f);
  }
  EXPECT_NEAR(PlayerView::WrapYaw(3 * PlayerView::kTwoPi + 1.0f), 1.0f, 1e-4f);
  EXPECT_NEAR(PlayerView::WrapYaw(-4.0f), -4.0f + PlayerView::kTwoPi, 1e-5f);
  EXPECT_EQ(PlayerView::ClampPitch(7.0f), PlayerView::kPitchLimit);
}

TEST(PlayerViewTest, CameraLooksAlongThePlayersForwardAndDownWithPitch)
{
  const Fpt3 feet(1, 2, 3);
  Matrix level = PlayerView::CameraMatrix(0.0f, 0.0f, feet);
  EXPECT_NEAR(level.mUp.mZ, 1.0f, 1e-6f);
  EXPECT_NEAR(level.mForward.mY, -1.0f, 1e-6f);
  EXPECT_EQ(level.mPos, feet);
  // A quarter turn of yaw turns the player's forward (-y) to +x.
  Matrix turned = PlayerView::CameraMatrix(0.0f, PlayerView::kPitchLimit, feet);
  EXPECT_NEAR(turned.mForward.mX, 1.0f, 1e-6f);
  Matrix down = PlayerView::CameraMatrix(0.5f, 0.0f, feet);
  EXPECT_NEAR(down.mForward.mZ, -std::sin(0.5f), 1e-6f);
  // The eye stands above the feet, whatever the yaw.
  EXPECT_NEAR(PlayerView::EyeMatrix(turned, 1.0f, Fpt3(0, 0, 5.5f)).mPos.mZ, 8.5f, 1e-6f);
}

TEST(PlayerViewTest, AimingNarrowsToFortyFiveAndReleasingWidensBackToTheDefault)
{
  float fov = 90.0f;
  for (int frame = 0; frame < 100; ++frame)
    fov = PlayerView::EaseFieldOfView(fov, 90.0f, true, 0.05f);
  EXPECT_EQ(fov, PlayerView::kAimFieldOfView);
  for (int frame = 0; frame < 100; ++frame)
    fov = PlayerView::EaseFieldOfView(fov, 90.0f, false, 0.05f);
  EXPECT_EQ(fov, 90.0f);
}

// A chunk of cells 0..15 high above the ground, filled by a function of the cell.
class WaterColumn
{
public:
  explicit WaterColumn(std::function<uint32_t(Ipt3)> cell)
      : mTree(nullptr)
  {
    VoxelChunkData* record = VoxelChunkData::Create();
    record->mVoxels.mOrigin = Ipt3(0, 0, 16);
    FillChunkCells(record->mVoxels, cell);
    record->mPosition = record->mVoxels.mOrigin + Ipt3(8, 8, 8);
    if (mTree.SetChunkData(record))
      VoxelChunkData::Destroy(record);
  }
  VoxelOctree mTree;
};

struct WaterCase
{
  uint32_t mEyeCell, mAboveCell;
  float mFeetZ;
  bool mUnder;
};

class UnderWaterTest : public testing::TestWithParam<WaterCase>
{
};

// The eye is 6 above the feet; the eye cell at world z 40..42 (cell 20). Full water below level-2
// water puts the surface 3 units above the cell's bottom; below a solid cell 2 units.
TEST_P(UnderWaterTest, SurfaceMoreThanFourTenthsAboveTheEye)
{
  const WaterCase& c = GetParam();
  WaterColumn column([&](Ipt3 cell) { return cell.mZ == 20 ? c.mEyeCell : cell.mZ == 21 ? c.mAboveCell : 0u; });
  EXPECT_EQ(PlayerView::IsUnderWater(column.mTree, Fpt3(5, 5, c.mFeetZ)), c.mUnder);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnderWaterTest,
                         testing::Values(WaterCase{4, 2, 34, true},   // surface 43, eye 40
                                         WaterCase{4, 2, 36, true},   // surface 43, eye 42
                                         WaterCase{4, 9, 35, true},   // surface 42 over solid, eye 41
                                         WaterCase{4, 9, 36, false},  // surface 42, eye 42
                                         WaterCase{2, 0, 34, true},   // surface 41, eye 40
                                         WaterCase{1, 0, 35, false},  // surface 40.5, eye 41
                                         WaterCase{0, 4, 34, false},  // air at the eye
                                         WaterCase{9, 4, 34, false})); // solid at the eye
} // namespace
