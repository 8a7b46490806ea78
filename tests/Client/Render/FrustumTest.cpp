#include "Client/Render/Frustum.h"

#include <gtest/gtest.h>

namespace
{
constexpr float kPi = 3.14159265f;

// A camera at the origin looking along +z (view = identity), 90 degrees, square, near 1, far 100.
Matrix Projection(float farDistance = 100.0f)
{
  return Matrix::Perspective(kPi / 2.0f, 1.0f, 1.0f, farDistance);
}

Frustum Camera()
{
  Frustum frustum;
  frustum.ConstructFromMatrix(Projection(), Matrix());
  return frustum;
}
} // namespace

TEST(FrustumTest, PlanesAreUnitLengthAndFaceInwards)
{
  Frustum frustum = Camera();
  for (int i = 0; i < Frustum::kPlanes; ++i)
  {
    const Frustum::Plane& p = frustum.GetPlane(i);
    EXPECT_NEAR(p.mA * p.mA + p.mB * p.mB + p.mC * p.mC, 1.0f, 1e-5f) << "plane " << i;
    EXPECT_GT(p.Distance(0, 0, 50), 0.0f) << "plane " << i;
  }
  EXPECT_LT(frustum.GetPlane(1).Distance(0, 0, 101), 0.0f) << "far";
  EXPECT_LT(frustum.GetPlane(2).Distance(-60, 0, 50), 0.0f) << "left";
  EXPECT_LT(frustum.GetPlane(3).Distance(60, 0, 50), 0.0f) << "right";
  EXPECT_LT(frustum.GetPlane(4).Distance(0, 60, 50), 0.0f) << "top";
  EXPECT_LT(frustum.GetPlane(5).Distance(0, -60, 50), 0.0f) << "bottom";
}

TEST(FrustumTest, CubesAndSpheresTouchingAPlaneFromOutsideAreAccepted)
{
  Frustum frustum = Camera();
  // The far plane is z = 100: a cube from 100 to 102 touches it with four corners.
  EXPECT_TRUE(frustum.CheckCube(0, 0, 101, 1));
  EXPECT_FALSE(frustum.CheckCube(0, 0, 101.01f, 1));
  EXPECT_TRUE(frustum.CheckSphere(0, 0, 103, 3));
  EXPECT_FALSE(frustum.CheckSphere(0, 0, 103.01f, 3));
  EXPECT_TRUE(frustum.CheckSphere(0, 0, 50, 0));
}

TEST(FrustumTest, ABoxIsRejectedOnlyWhenItLiesWhollyOutsideOnePlane)
{
  Frustum frustum = Camera();
  // The box reaches the far plane at z = 100 with one face; a little farther it is gone.
  EXPECT_TRUE(frustum.CheckBox(Fpt3(-1, -1, 100), Fpt3(1, 1, 104)));
  EXPECT_FALSE(frustum.CheckBox(Fpt3(-1, -1, 100.01f), Fpt3(1, 1, 104)));
  // Long and thin across the view from far left to far right: the middle is seen.
  EXPECT_TRUE(frustum.CheckBox(Fpt3(-500, -1, 50), Fpt3(500, 1, 51)));
  // Beside the view to the right (x = z there), behind the camera, and below the view.
  EXPECT_FALSE(frustum.CheckBox(Fpt3(61, -1, 50), Fpt3(70, 1, 60)));
  EXPECT_FALSE(frustum.CheckBox(Fpt3(-1, -1, -10), Fpt3(1, 1, -2)));
  EXPECT_FALSE(frustum.CheckBox(Fpt3(-1, -70, 50), Fpt3(1, -61, 60)));
}

TEST(FrustumTest, AFarOverrideOfTheProjectionsOwnFarGivesTheSamePlanes)
{
  Frustum plain = Camera();
  Frustum overridden;
  overridden.Construct(100.0f, Projection(), Matrix());
  for (int i = 0; i < Frustum::kPlanes; ++i)
  {
    EXPECT_NEAR(overridden.GetPlane(i).mA, plain.GetPlane(i).mA, 1e-5f);
    EXPECT_NEAR(overridden.GetPlane(i).mB, plain.GetPlane(i).mB, 1e-5f);
    EXPECT_NEAR(overridden.GetPlane(i).mC, plain.GetPlane(i).mC, 1e-5f);
    EXPECT_NEAR(overridden.GetPlane(i).mD, plain.GetPlane(i).mD, 1e-3f);
  }
}

TEST(FrustumTest, ConstructLeavesTheCallersMatricesAndMovesTheFarPlane)
{
  Matrix projection = Projection();
  Frustum frustum;
  frustum.Construct(20.0f, projection, Matrix());
  EXPECT_EQ(projection, Projection());
  EXPECT_TRUE(frustum.CheckSphere(0, 0, 19, 0.5f));
  EXPECT_FALSE(frustum.CheckSphere(0, 0, 21, 0.5f));
  Matrix moved = Projection();
  Matrix view;
  frustum.ConstructInPlace(20.0f, moved, view);
  EXPECT_EQ(moved, Projection(20.0f));
}

TEST(FrustumTest, TheNearPlaneLetsThroughWhatIsCloserThanTheNearDistance)
{
  // Plane 0 is z >= -w of clip space: with depth from 0 to w it lies at the camera, not at the
  // near distance.
  Frustum frustum = Camera();
  EXPECT_TRUE(frustum.CheckSphere(0, 0, 0.5f, 0.1f));
  EXPECT_FALSE(frustum.CheckSphere(0, 0, -0.5f, 0.1f));
}

TEST(FrustumTest, TheViewMatrixMovesTheVolume)
{
  Matrix camera;
  camera.mPos = Fpt3(0, 0, 1000);
  Frustum frustum;
  frustum.ConstructFromMatrix(Projection(), Matrix::InvertRigid(camera));
  EXPECT_TRUE(frustum.CheckCube(0, 0, 1050, 1));
  EXPECT_FALSE(frustum.CheckCube(0, 0, 50, 1));
}
