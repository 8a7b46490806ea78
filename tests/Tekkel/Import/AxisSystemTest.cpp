/*
 * Checks how a file's axes, given as an axis index and a sign for up, front and right, become the
 * matrix that turns row vectors into the tool's axes. One case spells out three systems, one walks
 * through the right-handed ones and looks for mirroring, and one lists combinations IsValid must
 * refuse.
 */
#include "Tekkel/Import/AxisSystem.h"

#include <gtest/gtest.h>

namespace
{
// The tool's own axes: z up, front -y, right +x.
constexpr AxisSystem kToolAxes{2, 1, 1, -1, 0, 1};

Fpt3 Axis(int axis, int sign)
{
  Fpt3 v;
  (axis == 0 ? v.mX : axis == 1 ? v.mY : v.mZ) = float(sign);
  return v;
}
} // namespace

TEST(AxisSystemTest, UpGoesToZFrontToMinusYRightToX)
{
  struct Case
  {
    AxisSystem axes;
    Fpt3 up;
    Fpt3 front;
    Fpt3 right;
  };
  const Case cases[] = {
    {AxisSystem::YUp(), {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
    {kToolAxes, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
    {{2, -1, 0, 1, 1, 1}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases)
  {
    Matrix m = c.axes.ToToolAxes();
    EXPECT_EQ(c.up * m, Fpt3(0, 0, 1));
    EXPECT_EQ(c.front * m, Fpt3(0, -1, 0));
    EXPECT_EQ(c.right * m, Fpt3(1, 0, 0));
    EXPECT_EQ(m.mPos, Fpt3());
  }
  // A file already in the tool's axes must pass through with an exact identity.
  EXPECT_EQ(kToolAxes.ToToolAxes(), Matrix());
}

TEST(AxisSystemTest, EveryRightHandedSystemTurnsWithoutMirroring)
{
  int valid = 0;
  for (int up = 0; up < 3; ++up)
    for (int front = 0; front < 3; ++front)
      for (int upSign : {-1, 1})
        for (int frontSign : {-1, 1})
        {
          if (front == up)
            continue;
          // The axis indices 0, 1 and 2 add up to 3, so this is the one left over: up 2 and front
          // 0 leave 1.
          int coord = 3 - up - front;
          // Right-handed: right x up = front.
          Fpt3 cross = Axis(coord, 1).CrossProduct(Axis(up, upSign));
          // With up +y and front +z, x cross y is +z and the sign is 1. With front -z it has to be
          // -1.
          int coordSign = cross == Axis(front, frontSign) ? 1 : -1;
          AxisSystem axes{up, upSign, front, frontSign, coord, coordSign};
          ASSERT_TRUE(axes.IsValid());
          Matrix m = axes.ToToolAxes();
          // A mirroring matrix would give minus mForward here.
          EXPECT_EQ(m.mRight.CrossProduct(m.mUp), m.mForward) << up << front << upSign << frontSign;
          ++valid;
        }
  // Three up axes, two fronts for each and four sign pairs make 24.
  EXPECT_EQ(valid, 24);
}

TEST(AxisSystemTest, AxesThatRepeatOrSignsOtherThanOneAreNotASystem)
{
  // In turn: front repeats up, right repeats front, a sign of 2, an axis index of 3, a sign of 0.
  // The extra parentheses keep the macro from splitting its argument at the commas inside the
  // braces.
  EXPECT_FALSE((AxisSystem{1, 1, 1, 1, 0, 1}.IsValid()));
  EXPECT_FALSE((AxisSystem{1, 1, 2, 1, 2, 1}.IsValid()));
  EXPECT_FALSE((AxisSystem{1, 2, 2, 1, 0, 1}.IsValid()));
  EXPECT_FALSE((AxisSystem{3, 1, 2, 1, 0, 1}.IsValid()));
  EXPECT_FALSE((AxisSystem{1, 1, 2, 0, 0, 1}.IsValid()));
}
