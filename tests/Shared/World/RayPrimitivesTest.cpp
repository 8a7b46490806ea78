/*
 * Pins down the results of the ray tests against a box and a triangle, including what they leave
 * in their output arguments on a miss. The box cases run from a table against one fixed box. The
 * triangle cases share a right triangle in the plane z = 0, placed so that u and v equal the x and
 * y of the struck point. Outputs are preset to 7 or 99, so a check can tell a written value from
 * one left alone.
 */
#include "Shared/World/RayPrimitives.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace
{
struct BoxCase
{
  const char* mName;
  Fpt3 mOrigin;
  Fpt3 mDirection;
  bool mHit;
  // Checked on misses too. It is normally the entry distance in units of the direction, so from x
  // = 2 inside the box it is 1 - 2 = -1. For the box behind x = 5 it is the far face, 3 - 5 = -2,
  // and not the entry at -4.
  float mT;
};

const Fpt3 kBoxMin(1.0f, 1.0f, 1.0f);
const Fpt3 kBoxMax(3.0f, 3.0f, 3.0f);
} // namespace

TEST(RayPrimitivesTest, RayBoxIntersectCases)
{
  std::vector<BoxCase> cases = {
    {"from outside along x", {-1.0f, 2.0f, 2.0f}, {1.0f, 0.0f, 0.0f}, true, 2.0f},
    {"scaled direction gives t in its units", {-1.0f, 2.0f, 2.0f}, {4.0f, 0.0f, 0.0f}, true, 0.5f},
    {"origin inside gives negative t", {2.0f, 2.0f, 2.0f}, {1.0f, 0.0f, 0.0f}, true, -1.0f},
    {"box behind the origin", {5.0f, 2.0f, 2.0f}, {1.0f, 0.0f, 0.0f}, false, -2.0f},
    {"passes beside the box", {-1.0f, 5.0f, 2.0f}, {1.0f, 0.0f, 0.0f}, false, -INFINITY},
    {"diagonal through a corner region", {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, true, 1.0f},
  };
  for (const BoxCase& c : cases)
  {
    float t = 99.0f;
    EXPECT_EQ(RayBoxIntersect(c.mOrigin, c.mDirection, kBoxMin, kBoxMax, t), c.mHit) << c.mName;
    EXPECT_FLOAT_EQ(t, c.mT) << c.mName;
  }
}

namespace
{
const Fpt3 kA(0.0f, 0.0f, 0.0f);
const Fpt3 kB(1.0f, 0.0f, 0.0f);
const Fpt3 kC(0.0f, 1.0f, 0.0f);
} // namespace

TEST(RayPrimitivesTest, TriangleHitFromEitherSideGivesTheSamePoint)
{
  float t = 0.0f, u = 0.0f, v = 0.0f;
  bool back = true;
  ASSERT_TRUE(RayTriangleIntersectFacing({0.25f, 0.5f, 2.0f}, {0.0f, 0.0f, -1.0f}, kA, kB, kC, t, u, v, back));
  EXPECT_FLOAT_EQ(t, 2.0f);
  EXPECT_FLOAT_EQ(u, 0.25f);
  EXPECT_FLOAT_EQ(v, 0.5f);
  bool frontBack = back;

  ASSERT_TRUE(RayTriangleIntersectFacing({0.25f, 0.5f, -2.0f}, {0.0f, 0.0f, 1.0f}, kA, kB, kC, t, u, v, back));
  EXPECT_FLOAT_EQ(t, 2.0f);
  EXPECT_FLOAT_EQ(u, 0.25f);
  EXPECT_FLOAT_EQ(v, 0.5f);
  EXPECT_NE(back, frontBack);
  EXPECT_TRUE(back); // the normal (b - a) x (c - a) points along +z, so from below is the back
}

TEST(RayPrimitivesTest, RayInThePlaneOfTheTriangleReportsNothing)
{
  float t = 7.0f, u = 7.0f, v = 7.0f;
  bool back = false;
  EXPECT_FALSE(RayTriangleIntersectFacing({-1.0f, 0.25f, 0.0f}, {1.0f, 0.0f, 0.0f}, kA, kB, kC, t, u, v, back));
  // A parallel ray has to be rejected before any output is written, so all three keep their preset
  // 7.
  EXPECT_EQ(u, 7.0f);
  EXPECT_EQ(v, 7.0f);
  EXPECT_EQ(t, 7.0f);
}

TEST(RayPrimitivesTest, HitBehindTheOriginIsFalseButWritesTUV)
{
  float t = 7.0f, u = 7.0f, v = 7.0f;
  EXPECT_FALSE(RayTriangleIntersect({0.25f, 0.25f, -2.0f}, {0.0f, 0.0f, -1.0f}, kA, kB, kC, t, u, v));
  // The plane is crossed at -2 + 2 = 0, two units behind the origin, so t alone does not tell a
  // hit and the return value must be used.
  EXPECT_FLOAT_EQ(t, -2.0f);
  EXPECT_FLOAT_EQ(u, 0.25f);
  EXPECT_FLOAT_EQ(v, 0.25f);
}

TEST(RayPrimitivesTest, MissesStopAtTheFirstFailingCoordinate)
{
  float t = 7.0f, u = 7.0f, v = 7.0f;
  // u beyond 1: only u is written.
  EXPECT_FALSE(RayTriangleIntersect({1.5f, 0.1f, 1.0f}, {0.0f, 0.0f, -1.0f}, kA, kB, kC, t, u, v));
  EXPECT_FLOAT_EQ(u, 1.5f);
  EXPECT_EQ(v, 7.0f);
  EXPECT_EQ(t, 7.0f);
  // u + v beyond 1: u and v are written, t is not.
  EXPECT_FALSE(RayTriangleIntersect({0.75f, 0.75f, 1.0f}, {0.0f, 0.0f, -1.0f}, kA, kB, kC, t, u, v));
  EXPECT_FLOAT_EQ(u, 0.75f);
  EXPECT_FLOAT_EQ(v, 0.75f);
  EXPECT_EQ(t, 7.0f);
}
