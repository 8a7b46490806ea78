/*
 * Pins down the conventions of the vector, matrix and quaternion types, which other code can
 * easily get wrong by a sign or an order. Vectors are rows multiplied from the left, so a matrix
 * row is the image of an axis and in a product the left matrix acts first. Memory layout is
 * checked as well as arithmetic. Exact comparison is used where results must match to the bit, and
 * ExpectNear where rounding can differ.
 */
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Ipt3.h"
#include "Shared/Foundation/Matrix.h"
#include "Shared/Foundation/Quaternion.h"

#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

namespace
{
constexpr float kTolerance = 1e-5f;

// The tolerance is absolute and applies to each component, so it suits values around 1 better than
// large ones.
void ExpectNear(Fpt3 actual, Fpt3 expected, float tolerance = kTolerance)
{
  EXPECT_NEAR(actual.mX, expected.mX, tolerance);
  EXPECT_NEAR(actual.mY, expected.mY, tolerance);
  EXPECT_NEAR(actual.mZ, expected.mZ, tolerance);
}

// Covers all sixteen entries, so a wrong fourth column is caught as well.
void ExpectNear(const Matrix& actual, const Matrix& expected, float tolerance = kTolerance)
{
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      EXPECT_NEAR(actual.Get(row, column), expected.Get(row, column), tolerance) << row << "," << column;
}

Matrix Translation(Fpt3 position)
{
  Matrix m;
  m.mPos = position;
  return m;
}

// A rotation-and-translation matrix with every entry of the 3x3 part in use.
Matrix RigidSample()
{
  Matrix m = Matrix(RotateX{0.3f}) * Matrix(RotateY{-1.1f}) * Matrix(RotateZ{2.0f});
  m.mPos = {5.0f, -7.0f, 11.0f};
  return m;
}
} // namespace

TEST(Fpt3Test, LayoutIsThreePackedFloats)
{
  EXPECT_EQ(sizeof(Fpt3), 12u);
  EXPECT_EQ(offsetof(Fpt3, mZ), 8u);
  EXPECT_EQ(sizeof(Ipt3), 12u);
  EXPECT_EQ(offsetof(Ipt3, mZ), 8u);
  EXPECT_EQ(Ipt3(1, 2, 3) + Ipt3(-1, 1, 0), Ipt3(0, 3, 3));
}

TEST(Fpt3Test, TruncateCoordinateIsDefinedForEveryFloat)
{
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const struct
  {
    float mValue;
    // Out of range values end at plus or minus 1000000000, which fits an int32_t, while NaN and
    // both infinities give 0. A bare cast of such values would be undefined. Others are cut
    // towards zero: -1.9 gives -1.
    int32_t mUnit;
  } cases[] = {
    {1.9f, 1}, {-1.9f, -1}, {0.0f, 0}, {-0.5f, 0}, {1.0e9f, 1000000000}, {3.0e9f, 1000000000},
    {-3.0e38f, -1000000000}, {kInf, 0}, {-kInf, 0},
    {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TruncateCoordinate(c.mValue), c.mUnit) << c.mValue;
}

TEST(Fpt3Test, ScalerIsTheSquaredLengthAndNormalizeReturnsTheInverseLength)
{
  Fpt3 v(3.0f, 4.0f, 0.0f);
  EXPECT_EQ(v.Scaler(), 25.0f);
  // The length is sqrt(9 + 16) = 5, and the call returns 1 / 5, not 5.
  EXPECT_FLOAT_EQ(v.Normalize(), 0.2f);
  ExpectNear(v, {0.6f, 0.8f, 0.0f});
}

TEST(Fpt3Test, ZeroVectorNormalizesToZero)
{
  Fpt3 v;
  float inverse = v.Normalize();
  EXPECT_EQ(v, Fpt3());
  // With no length to divide by, the returned inverse is a large finite number and the vector
  // stays zero instead of turning into NaN.
  EXPECT_FLOAT_EQ(inverse, 1e8f);
}

TEST(Fpt3Test, ArithmeticAndCrossProduct)
{
  Fpt3 a(1.0f, 2.0f, 3.0f);
  Fpt3 b(-2.0f, 0.5f, 4.0f);
  EXPECT_EQ(a + b, Fpt3(-1.0f, 2.5f, 7.0f));
  EXPECT_EQ(a - b, Fpt3(3.0f, 1.5f, -1.0f));
  EXPECT_EQ(-a, Fpt3(-1.0f, -2.0f, -3.0f));
  // Multiplying two vectors works by component; it is not a dot product.
  EXPECT_EQ(a * b, Fpt3(-2.0f, 1.0f, 12.0f));
  EXPECT_EQ(a * 2.0f, Fpt3(2.0f, 4.0f, 6.0f));
  EXPECT_EQ(Fpt3(1, 0, 0).CrossProduct(Fpt3(0, 1, 0)), Fpt3(0, 0, 1));
  EXPECT_EQ(a.CrossProduct(b), Fpt3(2.0f * 4.0f - 3.0f * 0.5f, 3.0f * -2.0f - 1.0f * 4.0f, 1.0f * 0.5f - 2.0f * -2.0f));
}

TEST(Fpt3Test, ClampLengthShortensOnlyLongerVectors)
{
  Fpt3 longer(3.0f, 4.0f, 0.0f);
  longer.ClampLength(1.0f);
  ExpectNear(longer, {0.6f, 0.8f, 0.0f});
  Fpt3 shorter(3.0f, 4.0f, 0.0f);
  shorter.ClampLength(10.0f);
  EXPECT_EQ(shorter, Fpt3(3.0f, 4.0f, 0.0f));
}

struct DampingCase
{
  const char* name;
  Fpt3 start;
  bool friction;
  // The speed matters only for friction, so the drag rows leave it at 0.
  float k, dt, speed;
  Fpt3 expected;
};

TEST(Fpt3Test, DragAndFrictionSlowDownAndNeverReverse)
{
  // Drag grows with the square of the length: 10 - 0.01 * 10 * 10 = 9. Friction loses a fixed
  // amount above the given speed, 10 - 1 * 4 * 0.5 = 8, and one in proportion to the length below
  // it, 2 - 0.5 * 2 = 1. Where the loss exceeds the length, the vector must become zero and not
  // turn round.
  const DampingCase cases[] = {
    {"quadratic drag", {10.0f, 0.0f, 0.0f}, false, 0.01f, 1.0f, 0.0f, {9.0f, 0.0f, 0.0f}},
    {"drag overshoot stops", {1.0f, -1.0f, 0.0f}, false, 10.0f, 1.0f, 0.0f, {0.0f, 0.0f, 0.0f}},
    {"friction above speed is constant", {10.0f, 0.0f, 0.0f}, true, 1.0f, 0.5f, 4.0f, {8.0f, 0.0f, 0.0f}},
    {"friction below speed is proportional", {2.0f, 0.0f, 0.0f}, true, 0.5f, 1.0f, 4.0f, {1.0f, 0.0f, 0.0f}},
    {"friction overshoot stops", {0.0f, 3.0f, -4.0f}, true, 10.0f, 1.0f, 1.0f, {0.0f, 0.0f, 0.0f}},
  };
  for (const DampingCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    Fpt3 v = c.start;
    if (c.friction)
      v.ApplyFriction(c.k, c.dt, c.speed);
    else
      v.ApplyDrag(c.k, c.dt);
    ExpectNear(v, c.expected);
  }
}

TEST(Fpt3Test, TimesMatrixIgnoresThePosition)
{
  Matrix m = Translation({10.0f, 10.0f, 10.0f});
  // A vector times a matrix is treated as a direction; only the 3x3 part acts on it.
  EXPECT_EQ(Fpt3(1.0f, 2.0f, 3.0f) * m, Fpt3(1.0f, 2.0f, 3.0f));
  Fpt3 v(1.0f, 0.0f, 0.0f);
  v.Rotate(Matrix(RotateZ{std::numbers::pi_v<float> / 2}));
  ExpectNear(v, {0.0f, 1.0f, 0.0f});
}

TEST(MatrixTest, LayoutPutsTheRowsAtSixteenByteSteps)
{
  EXPECT_EQ(sizeof(Matrix), 64u);
  // Each row is a 12-byte vector followed by its fourth-column float, which gives the steps of 16.
  EXPECT_EQ(offsetof(Matrix, mUp), 16u);
  EXPECT_EQ(offsetof(Matrix, mForward), 32u);
  EXPECT_EQ(offsetof(Matrix, mPos), 48u);
  Matrix identity;
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      EXPECT_EQ(identity.Get(row, column), row == column ? 1.0f : 0.0f);
}

TEST(MatrixTest, RotationConstructorsFollowTheRowConvention)
{
  float a = 0.7f;
  float c = std::cos(a);
  float s = std::sin(a);
  // Row by row, with the sine signs for row vectors. In z the first row (c, s, 0) is where the x
  // axis goes; swapping the signs would give the opposite turn.
  const float x[16] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
  const float y[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
  const float z[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(Matrix(RotateX{a}), Matrix::FromFloats(x));
  EXPECT_EQ(Matrix(RotateY{a}), Matrix::FromFloats(y));
  EXPECT_EQ(Matrix(RotateZ{a}), Matrix::FromFloats(z));
}

TEST(MatrixTest, RotateMethodsSetTheBasisAndKeepThePosition)
{
  Matrix m = Translation({5.0f, 0.0f, 0.0f});
  // The scale must be gone after RotateZ, which replaces the basis instead of multiplying it.
  m.ScaleBasis(3.0f);
  m.RotateZ(1.0f);
  EXPECT_EQ(m.mPos, Fpt3(5.0f, 0.0f, 0.0f));
  Matrix expected(RotateZ{1.0f});
  expected.mPos = {5.0f, 0.0f, 0.0f};
  EXPECT_EQ(m, expected);
  EXPECT_EQ(Matrix(RotateZ{1.0f}).mPos, Fpt3());
}

TEST(MatrixTest, ProductAppliesTheLeftMatrixFirst)
{
  // The point moves to (1, 0, 0) first and is then turned a quarter about z to (0, 1, 0). In the
  // other order the turn has no position to act on, so the result stays at (1, 0, 0).
  Matrix moveThenTurn = Translation({1.0f, 0.0f, 0.0f}) * Matrix(RotateZ{std::numbers::pi_v<float> / 2});
  ExpectNear(moveThenTurn.mPos, {0.0f, 1.0f, 0.0f});
  Matrix turnThenMove = Matrix(RotateZ{std::numbers::pi_v<float> / 2}) * Translation({1.0f, 0.0f, 0.0f});
  ExpectNear(turnThenMove.mPos, {1.0f, 0.0f, 0.0f});
}

TEST(MatrixTest, ScaleBasisLeavesPositionAndFourthColumn)
{
  Matrix m = RigidSample();
  Matrix scaled = m;
  scaled.ScaleBasis(2.0f);
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      EXPECT_EQ(scaled.Get(row, column), row < 3 && column < 3 ? 2.0f * m.Get(row, column) : m.Get(row, column));
}

TEST(MatrixTest, RigidInverseUndoesTheTransform)
{
  Matrix m = RigidSample();
  ExpectNear(Matrix::InvertRigid(m) * m, Matrix());
  // Both orders are checked, since a translation inverted without the rotation would not cancel.
  ExpectNear(m * Matrix::InvertRigid(m), Matrix());
}

TEST(MatrixTest, GeneralInverseMatchesAndRefusesSingularMatrices)
{
  Matrix m = RigidSample();
  // The scale and the fourth-column entry take the matrix outside what InvertRigid can handle, so
  // Invert must do the full calculation.
  m.ScaleBasis(0.5f);
  m.Set(0, 3, 0.25f);
  Matrix inverse = m;
  ASSERT_TRUE(inverse.Invert());
  ExpectNear(m * inverse, Matrix(), 1e-4f);

  Matrix rigid = RigidSample();
  Matrix general = rigid;
  ASSERT_TRUE(general.Invert());
  ExpectNear(general, Matrix::InvertRigid(rigid), 1e-4f);

  float zeros[16] = {};
  Matrix zero = Matrix::FromFloats(zeros);
  EXPECT_FALSE(zero.Invert());
  // A failed Invert must leave the matrix as it was.
  EXPECT_EQ(zero, Matrix::FromFloats(zeros));
}

TEST(MatrixTest, LookAtDirBuildsTheBasisFromCrossProducts)
{
  Matrix m = Translation({1.0f, 2.0f, 3.0f});
  // The direction has length 5 and must be normalized. mUp is not the vector passed in but its
  // cross product with forward, (0, 0, 1) x (0, 1, 0) = (-1, 0, 0), and mRight is forward x mUp =
  // (0, -1, 0).
  m.LookAtDir({0.0f, 0.0f, 5.0f}, {0.0f, 1.0f, 0.0f});
  ExpectNear(m.mForward, {0.0f, 0.0f, 1.0f});
  ExpectNear(m.mUp, {-1.0f, 0.0f, 0.0f});
  ExpectNear(m.mRight, {0.0f, -1.0f, 0.0f});
  EXPECT_EQ(m.mPos, Fpt3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(m.mPosW, 1.0f);
}

TEST(MatrixTest, PerspectiveIsLeftHanded)
{
  Matrix p = Matrix::Perspective(std::numbers::pi_v<float> / 2, 2.0f, 1.0f, 101.0f);
  // A 90 degree view gives 1 for y and, with aspect 2, 0.5 for x. Depth runs from 0 to 1: z = 1
  // gives 1.01 - 1.01 = 0, and z = 101 gives (102.01 - 1.01) / 101 = 1.
  float expected[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 101.0f / 100.0f, 1, 0, 0, -101.0f / 100.0f, 0};
  ExpectNear(p, Matrix::FromFloats(expected));
}

TEST(QuaternionTest, HamiltonProductOfUnitAxes)
{
  Quaternion i(0, 1, 0, 0);
  Quaternion j(0, 0, 1, 0);
  Quaternion k(0, 0, 0, 1);
  EXPECT_EQ(i * j, k);
  // Swapping the factors flips the sign, so the order of a product matters.
  EXPECT_EQ(j * i, Quaternion(0, 0, 0, -1));
  EXPECT_EQ(i * i, Quaternion(-1, 0, 0, 0));
}

TEST(QuaternionTest, MatrixRoundTripGivesTheQuaternionOrItsNegative)
{
  const float h = std::sqrt(0.5f);
  // W comes first. In the half turns W is 0, so the other components cannot be found by dividing
  // by it, and FromMatrix has to start from the largest axis.
  const Quaternion cases[] = {
    {1, 0, 0, 0},          // trace branch
    {0, 1, 0, 0},          // 180 degrees about x: x branch
    {0, 0, 1, 0},          // y branch
    {0, 0, 0, 1},          // z branch
    {h, h, 0, 0},          // 90 degrees about x
    {0.5f, -0.5f, 0.5f, 0.5f},
    {0.1f, 0.7f, -0.1f, std::sqrt(1.0f - 0.51f)},
  };
  for (const Quaternion& q : cases)
  {
    Quaternion back = Quaternion::FromMatrix(Matrix::FromQuaternion(q));
    // A quaternion and its negative describe the same rotation, so a negative dot product means
    // the signs have to be flipped before comparing.
    float sign = (back.mW * q.mW + back.mX * q.mX + back.mY * q.mY + back.mZ * q.mZ) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(back.mW * sign, q.mW, kTolerance);
    EXPECT_NEAR(back.mX * sign, q.mX, kTolerance);
    EXPECT_NEAR(back.mY * sign, q.mY, kTolerance);
    EXPECT_NEAR(back.mZ * sign, q.mZ, kTolerance);
  }
}

TEST(QuaternionTest, FromScaledMatrixKeepsTheSignsOfTheFirstBranch)
{
  Matrix m(RotateX{160.0f * std::numbers::pi_v<float> / 180.0f});
  // The scale is not removed, so the result is not a unit quaternion. With the x branch, the root
  // is sqrt(1 + 2 + 3.75877) = 2.59976; X is half of it, 1.29988, and W is 1.36808 / (2 * 2.59976)
  // = 0.26312.
  m.ScaleBasis(2.0f);
  Quaternion q = Quaternion::FromMatrix(m);
  EXPECT_NEAR(q.mX, 1.29988f, 1e-4f);
  EXPECT_NEAR(q.mW, 0.26312f, 1e-4f);
  EXPECT_NEAR(q.mY, 0.0f, 1e-6f);
  EXPECT_NEAR(q.mZ, 0.0f, 1e-6f);
}
